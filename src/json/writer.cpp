/*
 * Writes JSON text straight into a caller's string. Each value call first runs before_value, which
 * adds the comma and, when indenting, the line break and spaces that the current nesting needs.
 * levels_ holds one entry per open array or object and remembers whether it has a value yet.
 * after_key_ marks that a key was just written, so its value gets no separator. Every begin needs
 * its matching end, and inside an object each value needs a key before it.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "json/describe.h"

namespace tulvo::json {

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Reserves room for the text and its two quotes; escapes may still make the string grow.
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Bytes that need no escape are not copied one at a time: the run since the last escape is
    // appended in one piece when an escape or the end is reached.
    if (byte >= 0x20 && byte != '"' && byte != '\\')
      continue;
    out.append(text, run_start, i - run_start);
    run_start = i + 1;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(text, run_start, text.size() - run_start);
  out += '"';
}

void Writer::new_line() {
  out_ += '\n';
  // The indent is the width times the number of open levels, so a value at depth 2 with indent 2
  // gets four spaces.
  out_.append(levels_.size() * static_cast<std::size_t>(indent_), ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // A top-level value takes no comma and no line break.
  if (levels_.empty())
    return;
  Level& level = levels_.back();
  if (level.has_value)
    out_ += ',';
  level.has_value = true;
  if (indent_ > 0)
    new_line();
}

void Writer::open(char bracket) {
  before_value();
  out_ += bracket;
  levels_.push_back({});
}

void Writer::close(char bracket) {
  // The level is popped before the line break, so the closing bracket lines up with the line that
  // opened it; an empty container gets no break and stays [] or {}.
  const bool had_value = levels_.back().has_value;
  levels_.pop_back();
  if (indent_ > 0 && had_value)
    new_line();
  out_ += bracket;
}

void Writer::begin_object() {
  open('{');
}

void Writer::end_object() {
  close('}');
}

void Writer::begin_array() {
  open('[');
}

void Writer::end_array() {
  close(']');
}

void Writer::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  // Setting after_key_ makes the value's before_value skip the comma and the line break.
  out_ += indent_ > 0 ? ": " : ":";
  after_key_ = true;
}

void Writer::string(std::string_view text) {
  before_value();
  append_string(out_, text);
}

void Writer::string_or_null(const std::optional<std::string>& text) {
  if (text) {
    string(*text);
  } else {
    null();
  }
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

template <class Integer>
void Writer::integer(Integer value) {
  before_value();
  // 24 characters hold the longest 64-bit integer text, the 20 characters of INT64_MIN or
  // UINT64_MAX, so to_chars always has room.
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void Writer::number(std::int64_t value) {
  integer(value);
}

void Writer::number(std::uint64_t value) {
  integer(value);
}

void Writer::number(double value) {
  before_value();
  // JSON has no NaN or infinity, so these are written as null.
  if (!std::isfinite(value)) {
    out_ += "null";
  } else {
    append_float(out_, value);
  }
}

}  // namespace tulvo::json
