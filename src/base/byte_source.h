#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/expected.h"

namespace tulvo {

// A failed read from a byte stream: the reader's own text, and whether it was a time-out.
struct ReadError {
  std::string text;
  bool timed_out = false;
};

// A stream of bytes that a reader pulls from as it needs them, such as the body of a
// download while it arrives.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads up to `buffer.size()` bytes into `buffer`; gives the number read, 0 at the end of
  // the stream, or the read error.
  virtual Expected<std::size_t, ReadError> read(std::span<char> buffer) = 0;
};

}  // namespace tulvo
