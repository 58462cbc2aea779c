/*
 * Turns JSON text into Value trees and back. read_at_depth walks the Reader one token at a time
 * and recurses for each array element and object member with the depth one higher; parse_document
 * then requires that only whitespace follows the value. write_value walks a Value the other way,
 * making Writer calls whose output to_json collects into a string. Whole numbers sit in the
 * variant as uint64 when not negative and as int64 when negative, so the numeric accessors, the
 * writer and describe each pick the alternative that holds the number.
 */
#include "json/value.h"

#include "json/describe.h"
#include "json/writer.h"

namespace tulvo::json {

// The cases follow the order of data_'s alternatives: index 2 (uint64) and index 3 (int64) both
// report integer, and the last alternative, Object, falls to default.
Value::Kind Value::kind() const {
  switch (data_.index()) {
    case 0:
      return Kind::null;
    case 1:
      return Kind::boolean;
    case 2:
    case 3:
      return Kind::integer;
    case 4:
      return Kind::floating;
    case 5:
      return Kind::string;
    case 6:
      return Kind::array;
    default:
      return Kind::object;
  }
}

std::optional<std::int64_t> Value::as_int64() const {
  if (const auto* n = std::get_if<std::int64_t>(&data_))
    return *n;
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) {
    // A non-negative whole number is stored as uint64, so it converts only up to INT64_MAX; 2^63,
    // for example, gives none.
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(*u);
    }
  }
  return std::nullopt;
}

// Negative integers live in the int64 alternative, so -1 gives none here, while 5, stored
// unsigned, gives 5.
std::optional<std::uint64_t> Value::as_uint64() const {
  if (const auto* u = std::get_if<std::uint64_t>(&data_))
    return *u;
  return std::nullopt;
}

// Whole numbers above 2^53 may be rounded by the conversion to double.
std::optional<double> Value::as_double() const {
  if (const auto* u = std::get_if<std::uint64_t>(&data_))
    return static_cast<double>(*u);
  if (const auto* n = std::get_if<std::int64_t>(&data_))
    return static_cast<double>(*n);
  if (const auto* d = std::get_if<double>(&data_))
    return *d;
  return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
  const auto* object = std::get_if<Object>(&data_);
  if (object == nullptr)
    return nullptr;
  // Object's comparator is std::less<>, so the string_view key is looked up without building a
  // std::string.
  const auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

namespace {

Parsed<Value> read_at_depth(Reader& reader, int depth) {
  auto peek = reader.peek_value();
  if (!peek)
    return std::unexpected(peek.error());
  // The depth counts the enclosing arrays and objects: the top value is read at 0 and each element
  // or member one deeper. With kMaxValueDepth 128, the 128th nested bracket opens at depth 127,
  // and the 129th, at depth 128, is refused.
  const char c = *peek;
  // Refused where the array or object begins, before the stack runs out.
  if ((c == '[' || c == '{') && depth >= kMaxValueDepth)
    return std::unexpected(reader.error("recursion limit exceeded"));
  switch (c) {
    case 'n':
    case 't':
    case 'f': {
      auto literal = reader.read_literal();
      if (!literal)
        return std::unexpected(literal.error());
      // read_literal reads the whole word, null included; a null needs no payload, so a default
      // Value is made, while for 't' and 'f' the literal's result goes to the Value constructor.
      if (c == 'n')
        return Value();
      return Value(*literal);
    }
    case '"': {
      auto text = reader.read_string();
      if (!text)
        return std::unexpected(text.error());
      return Value(std::move(*text));
    }
    case '[': {
      // take consumes the bracket that peek_value only looked at.
      reader.take();
      Value::Array elements;
      bool first = true;
      for (;;) {
        auto more = reader.next_element(first);
        if (!more)
          return std::unexpected(more.error());
        if (!*more)
          break;
        auto element = read_at_depth(reader, depth + 1);
        if (!element)
          return element;
        elements.push_back(std::move(*element));
      }
      auto end = reader.end_array();
      if (!end)
        return std::unexpected(end.error());
      return Value(std::move(elements));
    }
    case '{': {
      reader.take();
      Value::Object members;
      bool first = true;
      for (;;) {
        auto key = reader.next_key(first);
        if (!key)
          return std::unexpected(key.error());
        if (!*key)
          break;
        auto colon = reader.read_colon();
        if (!colon)
          return std::unexpected(colon.error());
        auto member = read_at_depth(reader, depth + 1);
        if (!member)
          return member;
        // A repeated key keeps its last value.
        members.insert_or_assign(std::move(**key), std::move(*member));
      }
      auto end = reader.end_object();
      if (!end)
        return std::unexpected(end.error());
      return Value(std::move(members));
    }
    default:
      break;
  }
  // Only '-' or a digit can start a number; any other byte, and any number kind not listed below,
  // ends in "expected value".
  if (c == '-' || (c >= '0' && c <= '9')) {
    auto number = reader.read_number();
    if (!number)
      return std::unexpected(number.error());
    switch (number->kind) {
      case Number::Kind::unsigned_integer:
        return Value(number->unsigned_value);
      case Number::Kind::negative_integer:
        return Value(number->negative_value);
      case Number::Kind::floating:
        return Value(number->float_value);
    }
  }
  return std::unexpected(reader.error("expected value"));
}

Parsed<Value> parse_document(Reader& reader) {
  auto value = read_value(reader);
  if (!value)
    return value;
  // read_value stops right after the value; this call makes anything other than whitespace after
  // it an error.
  auto end = reader.end_of_document();
  if (!end)
    return std::unexpected(end.error());
  return value;
}

void write_value(Writer& writer, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      writer.null();
      return;
    case Value::Kind::boolean:
      writer.boolean(value.as_bool());
      return;
    case Value::Kind::integer:
      // A non-negative integer is held as uint64 and written from it; otherwise it is negative, so
      // as_int64 has a value. Value(-5), for example, fails as_uint64 and is written as -5.
      if (auto u = value.as_uint64()) {
        writer.number(*u);
      } else {
        writer.number(*value.as_int64());
      }
      return;
    case Value::Kind::floating:
      // A double that is not finite comes out as null, by Writer::number.
      writer.number(*value.as_double());
      return;
    case Value::Kind::string:
      writer.string(value.as_string());
      return;
    case Value::Kind::array:
      writer.begin_array();
      for (const Value& element : value.as_array())
        write_value(writer, element);
      writer.end_array();
      return;
    case Value::Kind::object:
      writer.begin_object();
      // Members come out in the map's ascending byte order, not in the order of the parsed text.
      for (const auto& [key, member] : value.as_object()) {
        writer.key(key);
        write_value(writer, member);
      }
      writer.end_object();
      return;
  }
}

}  // namespace

// Nesting is counted from the value the reader stands at.
Parsed<Value> read_value(Reader& reader) {
  return read_at_depth(reader, 0);
}

Parsed<Value> parse_value(std::string_view text) {
  Reader reader(text);
  return parse_document(reader);
}

Parsed<Value> parse_value(ByteSource& source) {
  Reader reader(source);
  return parse_document(reader);
}

std::string describe(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      return std::string(kNullDescription);
    case Value::Kind::boolean:
      return describe_bool(value.as_bool());
    case Value::Kind::integer:
      // The same split as in write_value: uint64 first, and what fails it is negative.
      if (auto u = value.as_uint64())
        return describe_integer(*u);
      return describe_integer(*value.as_int64());
    case Value::Kind::floating:
      return describe_float(*value.as_double());
    case Value::Kind::string:
      return describe_string(value.as_string());
    case Value::Kind::array:
      return std::string(kSequenceDescription);
    case Value::Kind::object:
      // Object leaves the switch for the return below it, which also covers any Kind value outside
      // the enumerators.
      break;
  }
  return std::string(kMapDescription);
}

std::string to_json(const Value& value) {
  std::string out;
  // The default indent of 0 makes the result compact.
  Writer writer(out);
  write_value(writer, value);
  return out;
}

}  // namespace tulvo::json
