#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_source.h"

namespace tulvo::testing {

// Delivers a text in chunks of at most `chunk` bytes; then, when a failure is given, fails
// with it instead of reporting the end.
class ChunkedSource : public ByteSource {
 public:
  ChunkedSource(std::string_view text, std::size_t chunk,
                std::optional<ReadError> failure = std::nullopt)
      : text_(text), chunk_(chunk), failure_(std::move(failure)) {}

  Expected<std::size_t, ReadError> read(std::span<char> buffer) override {
    const std::size_t n = std::min({chunk_, buffer.size(), text_.size() - offset_});
    if (n == 0 && failure_)
      return std::unexpected(*failure_);
    std::memcpy(buffer.data(), text_.data() + offset_, n);
    offset_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t chunk_;
  std::optional<ReadError> failure_;
  std::size_t offset_ = 0;
};

}  // namespace tulvo::testing
