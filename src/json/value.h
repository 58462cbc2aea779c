#pragma once

// A parsed JSON value, as the shell hands the page's arguments to the dispatcher.
//
//   json::Parsed<json::Value> v = json::parse_value(R"({"args":[],"steamUri":""})");
//   if (v && v->is_object()) {
//     for (const auto& [key, value] : v->as_object()) ...  // keys in ascending byte order
//     if (const json::Value* args = v->find("args"); args && args->is_array()) ...
//   }
//   std::string what = json::describe(*v);   // "map", "integer `5`", "string \"x\"", ...
//
// In an object each key occurs once: when the text repeats a key, its last value is kept.
// A number written without fraction or exponent that fits a signed or unsigned 64-bit
// integer is whole (is_integer); every other number is floating point (is_float).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/byte_source.h"
#include "json/error.h"
#include "json/reader.h"

namespace tulvo::json {

class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value, std::less<>>;  // ascending byte order

  enum class Kind { null, boolean, integer, floating, string, array, object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  // Whole numbers of any integer type.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T n) {
    if constexpr (std::is_signed_v<T>) {
      if (n < 0) {
        data_ = static_cast<std::int64_t>(n);
        return;
      }
    }
    data_ = static_cast<std::uint64_t>(n);
  }
  Value(double d) : data_(d) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Kind kind() const;
  bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
  bool is_bool() const { return std::holds_alternative<bool>(data_); }
  bool is_integer() const {
    return std::holds_alternative<std::uint64_t>(data_) ||
           std::holds_alternative<std::int64_t>(data_);
  }
  bool is_float() const { return std::holds_alternative<double>(data_); }
  bool is_number() const { return is_integer() || is_float(); }
  bool is_string() const { return std::holds_alternative<std::string>(data_); }
  bool is_array() const { return std::holds_alternative<Array>(data_); }
  bool is_object() const { return std::holds_alternative<Object>(data_); }

  // Each accessor requires its kind (checked with the is_ functions above).
  bool as_bool() const { return std::get<bool>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }
  // A whole number within the type's range, else none (also for other kinds).
  std::optional<std::int64_t> as_int64() const;
  std::optional<std::uint64_t> as_uint64() const;
  // Any number as a double; none for other kinds.
  std::optional<double> as_double() const;

  // The member of an object with the key; nullptr when absent or not an object.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  // Whole numbers: std::uint64_t when not negative, std::int64_t when negative.
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array,
               Object>
      data_;
};

// Nesting of arrays and objects deeper than this fails with "recursion limit exceeded".
inline constexpr int kMaxValueDepth = 128;

// One JSON value read from the reader where it stands (whitespace before it skipped).
Parsed<Value> read_value(Reader& reader);

// A whole JSON document: one value, then only whitespace ("trailing characters").
Parsed<Value> parse_value(std::string_view text);
Parsed<Value> parse_value(ByteSource& source);

// The value's description in reading errors: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"...\"" (describe.h), "sequence", "map".
std::string describe(const Value& value);

// The value as compact JSON (writer.h).
std::string to_json(const Value& value);

}  // namespace tulvo::json
