#pragma once

// Helpers shared by the fuzz harnesses: a byte stream that hands its text out in uneven
// pieces, and the failure of an invariant.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_source.h"
#include "json/error.h"

namespace tulvo::fuzz {

// Ends the run (libFuzzer keeps the input as a crash) when an invariant does not hold.
[[noreturn]] inline void violated(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "INVARIANT VIOLATED: %.*s\n%.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void check(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds)
    violated(what, detail);
}

// The text in pieces of 1 to `max_piece` bytes, their sizes drawn from `seed`: a reader over it
// meets the end of its buffer in every place that a real download could put it.
class PiecewiseSource : public ByteSource {
 public:
  PiecewiseSource(std::string_view text, std::uint64_t seed, std::size_t max_piece)
      : text_(text), state_(seed | 1), max_piece_(std::max<std::size_t>(max_piece, 1)) {}
  // The same, failing with a read error once the first `length` bytes were handed out.
  PiecewiseSource(std::string_view text, std::uint64_t seed, std::size_t max_piece,
                  std::size_t length)
      : PiecewiseSource(text.substr(0, length), seed, max_piece) {
    fails_ = true;
  }

  Expected<std::size_t, ReadError> read(std::span<char> buffer) override {
    state_ ^= state_ << 13;  // xorshift64
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    const std::size_t piece = 1 + static_cast<std::size_t>(state_ % max_piece_);
    const std::size_t n = std::min({piece, buffer.size(), text_.size() - offset_});
    if (n == 0 && fails_)
      return std::unexpected(ReadError{"connection reset", false});
    std::memcpy(buffer.data(), text_.data() + offset_, n);
    offset_ += n;
    return n;
  }

 private:
  std::string_view text_;
  std::uint64_t state_;
  std::size_t max_piece_;
  std::size_t offset_ = 0;
  bool fails_ = false;
};

// FNV-1a of the input: the piece sizes follow the input, so a crash replays the same way.
inline std::uint64_t input_hash(std::string_view data) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : data)
    hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
  return hash;
}

inline std::string describe_error(const json::Error& error) {
  return error.full_text();
}

inline bool same_error(const json::Error& a, const json::Error& b) {
  return a.message == b.message && a.line == b.line && a.column == b.column &&
         a.is_read_error() == b.is_read_error();
}

// Two readings of the same text agree: both give equal values, or the same error at the
// same place.
template <class T>
void check_same(const json::Parsed<T>& buffer, const json::Parsed<T>& stream,
                std::string_view what) {
  if (buffer.has_value() != stream.has_value()) {
    violated(what, buffer ? "buffer read it, stream failed: " + describe_error(stream.error())
                          : "stream read it, buffer failed: " + describe_error(buffer.error()));
  }
  if (buffer) {
    check(*buffer == *stream, what, "different values");
  } else if (!same_error(buffer.error(), stream.error())) {
    violated(what, "buffer: " + describe_error(buffer.error()) +
                       "\nstream: " + describe_error(stream.error()));
  }
}

// A reading of a stream that failed part way agrees with the reading of the whole buffer: it
// fails with the stream's read error, or with the buffer's own message found before the stream
// failed. A failure found inside an array or an object looks one byte on for the closing byte;
// when the stream fails there, that byte is not counted, so the place may be a byte earlier.
template <class T>
void check_failed_stream(const json::Parsed<T>& buffer, const json::Parsed<T>& stream,
                         std::string_view what) {
  check(!stream.has_value(), what, "a stream that failed read as a whole document");
  if (stream.error().is_read_error())
    return;
  const json::Error& got = stream.error();
  const bool agrees =
      !buffer.has_value() && buffer.error().message == got.message &&
      buffer.error().line == got.line &&
      (buffer.error().column == got.column || buffer.error().column == got.column + 1);
  check(
      agrees, what,
      "stream: " + describe_error(got) +
          (buffer ? std::string("\nbuffer: read") : "\nbuffer: " + describe_error(buffer.error())));
}

}  // namespace tulvo::fuzz
