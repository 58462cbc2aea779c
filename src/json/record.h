#pragma once

// Records read from JSON by one set of rules, from either of two inputs: a Reader walking the
// text (failures are json::Error, positioned where reading stopped) or a Value already parsed
// (failures are the message alone, as a parsed value has no positions). The rules and their
// texts are written once, below; the inputs differ only in how they step through an object or
// an array, which the small classes in `detail` give.
//
//   struct Bundle { std::string url; std::uint64_t size = 0; };
//   constexpr json::RecordForm<2> kBundleForm{
//       "struct Bundle", "struct Bundle with 2 elements", {{{"url"}, {"size"}}}};
//
//   json::Parsed<Bundle> b = json::read_record<Bundle>(
//       reader, kBundleForm, [](json::Reader& in, Bundle& bundle, std::size_t field) {
//         return field == 0 ? json::store(json::read_text(in), bundle.url)
//                           : json::store(json::read_u64(in), bundle.size);
//       });
//   json::Decoded<Bundle> c = json::read_record<Bundle>(
//       value, kBundleForm, [](const json::Value& in, Bundle& bundle, std::size_t field) {
//         ...the same with the readers of a Value...
//       });
//
// The rules:
//   - Object form. The members are visited in the input's order: a Reader's in the order of
//     the text, a Value's in ascending byte order of their keys (each key once, the text's last
//     value kept). A key is compared byte for byte with the field keys. A field's value is read
//     by `read_field(input, record, field_index)`; any other key is skipped with its value,
//     whatever its kind and depth, and may repeat. A field key given a second time fails at
//     once with "duplicate field `{}`", before its value is read. At the closing brace the
//     first required field, in declaration order, that was not read fails with
//     "missing field `{}`"; an optional one keeps the record's default.
//   - Array form: one element per field, in declaration order. An array that closes after k
//     elements, k below the number of fields, fails with "invalid length {k}, expected {the
//     length text}"; an element's own failure comes first. After the last field the array must
//     close. A Reader, which does not know the length ahead, fails at the next element with its
//     own "trailing characters" ("trailing comma" for a comma before the bracket); a Value fails
//     with "invalid length {n}, expected fewer elements in array", n its whole length.
//   - Any other value fails with "invalid type: {}, expected {}", its description and the
//     record's expectation text.
//   - The first failure ends the reading. A Reader's failures found inside an array or an
//     object read on to its closing bracket when that stands next (Reader::fail_in_array).
//
// Field readers of both inputs: read_text ("a string"), read_optional_text (null gives none),
// read_list ("a sequence"); of a Reader also read_u64 ("u64"). Each fails with
// "invalid type: {}, expected {}" naming what it expects; read_u64 with "invalid value: ..."
// for a negative integer.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/describe.h"
#include "json/error.h"
#include "json/reader.h"
#include "json/value.h"

namespace tulvo::json {

// A reading from a parsed Value: the value read, or the failure's message.
template <class T>
using Decoded = Expected<T, std::string>;

// What the field readers expect, as their failures name it.
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectSequence = "a sequence";
inline constexpr std::string_view kExpectU64 = "u64";
// What a Value's array form with too many elements is told.
inline constexpr std::string_view kExpectFewerElements = "fewer elements in array";

enum class Presence { required, optional };

struct Field {
  std::string_view key;
  Presence presence = Presence::required;
};

// The fixed texts and the fields of one record.
template <std::size_t N>
struct RecordForm {
  // Where a value of another kind stands: "struct TulvoBundle".
  std::string_view expected;
  // The array form's length: "struct TulvoBundle with 3 elements".
  std::string_view length_text;
  // In declaration order, which is the order of the array form.
  std::array<Field, N> fields;

  // The index of the field with the key, or N for another key.
  constexpr std::size_t index_of(std::string_view key) const {
    const auto found = std::find_if(fields.begin(), fields.end(),
                                    [key](const Field& field) { return field.key == key; });
    return static_cast<std::size_t>(found - fields.begin());
  }
};

// Puts what a nested reading gave into `out`, or passes its failure on.
template <class T, class E>
Expected<void, E> store(Expected<T, E> read, T& out) {
  if (!read)
    return std::unexpected(std::move(read.error()));
  out = std::move(*read);
  return {};
}

// --- Field readers. Those of a Reader read the value where it stands (whitespace first).

Parsed<std::string> read_text(Reader& in);
Decoded<std::string> read_text(const Value& in);
// Null gives none; a string its text.
Parsed<std::optional<std::string>> read_optional_text(Reader& in);
Decoded<std::optional<std::string>> read_optional_text(const Value& in);
// An unsigned 64-bit integer, written without sign, fraction or exponent. A negative integer
// fails with "invalid value: integer `{}`, expected u64"; -0, fractions, exponents and integers
// beyond the 64-bit ranges are floating point: "invalid type: floating point `{}`, ...".
Parsed<std::uint64_t> read_u64(Reader& in);

namespace detail {

// The members of an object, read from a Reader after its opening brace.
class ReaderMembers {
 public:
  using Error = json::Error;
  explicit ReaderMembers(Reader& reader) : reader_(reader) {}
  Parsed<std::optional<std::string>> next_key() { return reader_.next_key(first_); }
  // After the key, before the value: the colon.
  Parsed<void> begin_value() { return reader_.read_colon(); }
  Parsed<void> skip_value() { return reader_.skip_value(); }
  Reader& value() { return reader_; }
  Error fail(std::string message) { return reader_.fail_in_object(std::move(message)); }
  Parsed<void> end() { return reader_.end_object(); }

 private:
  Reader& reader_;
  bool first_ = true;
};

// The members of a parsed object.
class ValueMembers {
 public:
  using Error = std::string;
  explicit ValueMembers(const Value::Object& object) : next_(object.begin()), end_(object.end()) {}
  Decoded<std::optional<std::string_view>> next_key() {
    if (next_ == end_)
      return std::nullopt;
    current_ = next_++;
    return std::optional<std::string_view>(current_->first);
  }
  Decoded<void> begin_value() { return {}; }
  Decoded<void> skip_value() { return {}; }
  const Value& value() const { return current_->second; }
  Error fail(std::string message) const { return message; }
  Decoded<void> end() const { return {}; }

 private:
  Value::Object::const_iterator next_;
  Value::Object::const_iterator end_;
  Value::Object::const_iterator current_;
};

// The elements of an array, read from a Reader after its opening bracket.
class ReaderElements {
 public:
  using Error = json::Error;
  explicit ReaderElements(Reader& reader) : reader_(reader) {}
  // Whether another element follows; it is then read from value().
  Parsed<bool> next() { return reader_.next_element(first_); }
  Reader& value() { return reader_; }
  Error fail(std::string message) { return reader_.fail_in_array(std::move(message)); }
  Parsed<void> end() { return reader_.end_array(); }

 private:
  Reader& reader_;
  bool first_ = true;
};

// The elements of a parsed array.
class ValueElements {
 public:
  using Error = std::string;
  explicit ValueElements(std::span<const Value> elements) : elements_(elements) {}
  Decoded<bool> next() {
    if (taken_ == elements_.size())
      return false;
    current_ = &elements_[taken_++];
    return true;
  }
  const Value& value() const { return *current_; }
  Error fail(std::string message) const { return message; }
  // Elements left over: the array is longer than the record.
  Decoded<void> end() const {
    if (taken_ < elements_.size())
      return std::unexpected(invalid_length_message(elements_.size(), kExpectFewerElements));
    return {};
  }

 private:
  std::span<const Value> elements_;
  std::size_t taken_ = 0;
  const Value* current_ = nullptr;
};

template <class Record, class Members, std::size_t N, class ReadField>
Expected<Record, typename Members::Error> read_members(Members members, const RecordForm<N>& form,
                                                       ReadField& read_field) {
  Record record;
  std::array<bool, N> seen{};
  for (;;) {
    auto key = members.next_key();
    if (!key)
      return std::unexpected(std::move(key.error()));
    if (!*key)
      break;
    const std::size_t index = form.index_of(**key);
    if (index < N && seen[index])
      return std::unexpected(members.fail(duplicate_field_message(form.fields[index].key)));
    if (auto begun = members.begin_value(); !begun)
      return std::unexpected(std::move(begun.error()));
    auto value = index == N ? members.skip_value() : read_field(members.value(), record, index);
    if (!value)
      return std::unexpected(std::move(value.error()));
    if (index < N)
      seen[index] = true;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i] && form.fields[i].presence == Presence::required)
      return std::unexpected(members.fail(missing_field_message(form.fields[i].key)));
  }
  if (auto end = members.end(); !end)
    return std::unexpected(std::move(end.error()));
  return record;
}

template <class Record, class Elements, std::size_t N, class ReadField>
Expected<Record, typename Elements::Error> read_elements(Elements elements,
                                                         const RecordForm<N>& form,
                                                         ReadField& read_field) {
  Record record;
  for (std::size_t i = 0; i < N; ++i) {
    auto more = elements.next();
    if (!more)
      return std::unexpected(std::move(more.error()));
    if (!*more)
      return std::unexpected(elements.fail(invalid_length_message(i, form.length_text)));
    if (auto field = read_field(elements.value(), record, i); !field)
      return std::unexpected(std::move(field.error()));
  }
  if (auto end = elements.end(); !end)
    return std::unexpected(std::move(end.error()));
  return record;
}

// The value type of what `read_element` gives for an element of the input `In`.
template <class ReadElement, class In>
using ElementOf = typename std::invoke_result_t<ReadElement&, In>::value_type;

// Every element read by `read_element(input)`, which gives the element's value.
template <class Elements, class ReadElement>
auto read_all_elements(Elements elements, ReadElement& read_element)
    -> Expected<std::vector<ElementOf<ReadElement, decltype(elements.value())>>,
                typename Elements::Error> {
  std::vector<ElementOf<ReadElement, decltype(elements.value())>> list;
  for (;;) {
    auto more = elements.next();
    if (!more)
      return std::unexpected(std::move(more.error()));
    if (!*more)
      break;
    auto element = read_element(elements.value());
    if (!element)
      return std::unexpected(std::move(element.error()));
    list.push_back(std::move(*element));
  }
  if (auto end = elements.end(); !end)
    return std::unexpected(std::move(end.error()));
  return list;
}

}  // namespace detail

// --- Records from a Reader, where the record's value stands (whitespace first).

template <class Record, std::size_t N, class ReadField>
Parsed<Record> read_record(Reader& reader, const RecordForm<N>& form, ReadField&& read_field) {
  auto peek = reader.peek_value();
  if (!peek)
    return std::unexpected(std::move(peek.error()));
  if (*peek == '{') {
    reader.take();
    return detail::read_members<Record>(detail::ReaderMembers(reader), form, read_field);
  }
  if (*peek == '[') {
    reader.take();
    return detail::read_elements<Record>(detail::ReaderElements(reader), form, read_field);
  }
  return std::unexpected(reader.invalid_type(form.expected));
}

// --- Records from a parsed Value: an object or an array, by the form that it has.

template <class Record, std::size_t N, class ReadField>
Decoded<Record> read_record_object(const Value::Object& object, const RecordForm<N>& form,
                                   ReadField&& read_field) {
  return detail::read_members<Record>(detail::ValueMembers(object), form, read_field);
}

template <class Record, std::size_t N, class ReadField>
Decoded<Record> read_record_array(std::span<const Value> elements, const RecordForm<N>& form,
                                  ReadField&& read_field) {
  return detail::read_elements<Record>(detail::ValueElements(elements), form, read_field);
}

template <class Record, std::size_t N, class ReadField>
Decoded<Record> read_record(const Value& value, const RecordForm<N>& form, ReadField&& read_field) {
  if (value.is_object())
    return read_record_object<Record>(value.as_object(), form, read_field);
  if (value.is_array())
    return read_record_array<Record>(value.as_array(), form, read_field);
  return std::unexpected(invalid_type_message(describe(value), form.expected));
}

// --- Lists: a JSON array whose elements `read_element(input)` reads in order, each giving
// its value (a Parsed<T> from a Reader, a Decoded<T> from a Value). Anything but an array
// fails with "invalid type: {}, expected a sequence".

template <class ReadElement>
auto read_list(Reader& reader, ReadElement&& read_element)
    -> Parsed<std::vector<detail::ElementOf<ReadElement, Reader&>>> {
  auto peek = reader.peek_value();
  if (!peek)
    return std::unexpected(std::move(peek.error()));
  if (*peek != '[')
    return std::unexpected(reader.invalid_type(kExpectSequence));
  reader.take();
  return detail::read_all_elements(detail::ReaderElements(reader), read_element);
}

template <class ReadElement>
auto read_list(const Value& value, ReadElement&& read_element)
    -> Decoded<std::vector<detail::ElementOf<ReadElement, const Value&>>> {
  if (!value.is_array())
    return std::unexpected(invalid_type_message(describe(value), kExpectSequence));
  return detail::read_all_elements(detail::ValueElements(value.as_array()), read_element);
}

}  // namespace tulvo::json
