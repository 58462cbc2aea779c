#pragma once

// Writes JSON into a text, appending to it. Compact by default (no space, no line break);
// with an indent width, each member and element on its own line ("[]" and "{}" when empty).
//
//   std::string out;
//   json::Writer w(out);
//   w.begin_object();
//   w.key("version");  w.string("0.1.0");
//   w.key("path");     w.string_or_null(path);   // std::optional<std::string>
//   w.key("list");     w.begin_array(); w.boolean(true); w.null(); w.end_array();
//   w.end_object();    // out == {"version":"0.1.0","path":null,"list":[true,null]}
//
// Commas are put in by the writer. Strings must be valid UTF-8; they are escaped as
// append_string says. Writing never fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo::json {

// Appends the text as a JSON string between double quotes: the quotation mark and the
// backslash get a backslash before them; U+0008, U+0009, U+000A, U+000C and U+000D are
// written "\b", "\t", "\n", "\f", "\r"; every other character below U+0020 as "\u00" and two
// lower-case hexadecimal digits; everything else, "/" and non-ASCII included, unchanged.
void append_string(std::string& out, std::string_view text);

class Writer {
 public:
  // `indent` 0 writes compact JSON; a positive width writes the indented layout.
  explicit Writer(std::string& out, int indent = 0) : out_(out), indent_(indent) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next member of the object being written; its value follows.
  void key(std::string_view name);

  void string(std::string_view text);
  void string_or_null(const std::optional<std::string>& text);
  void boolean(bool value);
  void null();
  void number(std::int64_t value);
  void number(std::uint64_t value);
  void number(int value) { number(static_cast<std::int64_t>(value)); }
  // Written as format_float (describe.h) gives it; a value that is not finite as null.
  void number(double value);

  std::string& out() { return out_; }

 private:
  void before_value();
  void new_line();
  void open(char bracket);
  void close(char bracket);
  template <class Integer>
  void integer(Integer value);

  struct Level {
    bool has_value = false;
  };

  std::string& out_;
  int indent_;
  bool after_key_ = false;
  std::vector<Level> levels_;
};

}  // namespace tulvo::json
