#pragma once

#include <expected>
#include <string>
#include <utility>

#include "base/expected.h"

namespace tulvo {

// The error of every fallible operation of the core: a text for the user (Russian for the
// program's own messages), which may end with ": " and the text of the error that caused it.
struct ErrorMessage {
  std::string text;

  friend bool operator==(const ErrorMessage&, const ErrorMessage&) = default;
};

// The outcome of a fallible operation of the core; it cannot be dropped unseen.
template <class T>
using Result = Expected<T, ErrorMessage>;

// Shorthand for returning an error: `return fail(fill("... {}", cause));`.
inline std::unexpected<ErrorMessage> fail(std::string text) {
  return std::unexpected(ErrorMessage{std::move(text)});
}

}  // namespace tulvo
