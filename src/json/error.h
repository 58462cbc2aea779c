#pragma once

// The failure of a JSON reading: a message and the position at which reading stopped.
//
//   json::Parsed<Value> v = json::parse_value(text);
//   if (!v) return fail(fill("Failed to read JSON: {}", {v.error().full_text()}));
//   if (v.error().timed_out()) ...   // the byte stream's own read error, a time-out
//
// Positions: the line counted from 1, the column counting the bytes of that line read so far,
// the byte at which the failure showed included (0 before any byte of a line). A byte that
// the reader looked at to decide what comes next counts as read.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/byte_source.h"
#include "base/expected.h"

namespace tulvo::json {

struct Error {
  // The reading failure's message, such as "expected value"; for a failed read of the
  // stream, the read error's own text.
  std::string message;
  std::uint64_t line = 1;
  std::uint64_t column = 0;
  // Set when reading the byte stream itself failed (`message` then holds its text).
  std::optional<ReadError> read_error;

  bool is_read_error() const { return read_error.has_value(); }
  bool timed_out() const { return read_error.has_value() && read_error->timed_out; }

  // The message followed by " at line {} column {}".
  std::string full_text() const;
};

template <class T>
using Parsed = Expected<T, Error>;

}  // namespace tulvo::json
