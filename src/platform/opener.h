#pragma once

#include <string_view>

#include "platform/os_error.h"

namespace tulvo::platform {

// Hands a text, unchanged and as one item, to the system's default handler for it (a URI to
// the handler of its scheme); no part of the text is ever read as a command. Tests replace it
// with a fake.
class Opener {
 public:
  virtual ~Opener() = default;

  // Returns once the handler has been asked; the reason when that cannot be done.
  virtual OsResult<void> open(std::string_view text) const = 0;
};

// The system's opener.
const Opener& system_opener();

}  // namespace tulvo::platform
