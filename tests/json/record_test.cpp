#include "json/record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo::json {
namespace {

// A record with each kind of field: a required text, an optional text and a list.
struct Person {
  std::string name;
  std::optional<std::string> nick;
  std::vector<std::string> tags;
};

constexpr RecordForm<3> kPersonForm{"struct Person",
                                    "struct Person with 3 elements",
                                    {{{"name"}, {"nick", Presence::optional}, {"tags"}}}};

template <class In, class Result>
Result read_person(In& in) {
  return read_record<Person>(in, kPersonForm, [](In& field_in, Person& person, std::size_t field) {
    switch (field) {
      case 0:
        return store(read_text(field_in), person.name);
      case 1:
        return store(read_optional_text(field_in), person.nick);
      default:
        return store(read_list(field_in, [](In& tag) { return read_text(tag); }), person.tags);
    }
  });
}

std::string show(const Person& person) {
  std::string out = "ok " + person.name + " " + person.nick.value_or("(none)");
  for (const std::string& tag : person.tags)
    out += " " + tag;
  return out;
}

// Read from the text by a Reader, the whole document: the person or the failure's full text.
std::string from_reader(std::string_view text) {
  Reader reader(text);
  auto person = read_person<Reader, Parsed<Person>>(reader);
  if (person) {
    if (auto end = reader.end_of_document(); !end)
      return end.error().full_text();
  }
  return person ? show(*person) : person.error().full_text();
}

// Read from the Value parsed from the text: the person or the failure's message.
std::string from_value(std::string_view text) {
  auto value = parse_value(text);
  if (!value)
    return "unparsed: " + value.error().full_text();
  const Value& parsed = *value;
  auto person = read_person<const Value, Decoded<Person>>(parsed);
  return person ? show(*person) : person.error();
}

struct Case {
  const char* json;
  const char* from_reader;
  const char* from_value;
};

// Both inputs follow the same rules with the same texts; a Reader adds the position. Where
// they part (member order, repeated keys, surplus elements), the case says why.
TEST(RecordTest, BothInputsFollowTheSameRules) {
  const Case cases[] = {
      {R"({"name":"a","nick":"b","tags":["x","y"]})", "ok a b x y", "ok a b x y"},
      {R"({"tags":[],"other":{"name":1},"name":"a","more":[null]})", "ok a (none)", "ok a (none)"},
      {R"({"name":"a","nick":null,"tags":[]})", "ok a (none)", "ok a (none)"},
      {R"(["a",null,["x"]])", "ok a (none) x", "ok a (none) x"},
      {R"(["a","b",[]])", "ok a b", "ok a b"},
      // A required field missing; an optional one never is.
      {R"({"tags":[]})", "missing field `name` at line 1 column 11", "missing field `name`"},
      {R"({"name":"a"})", "missing field `tags` at line 1 column 12", "missing field `tags`"},
      {R"({"Name":"a","tags":[]})", "missing field `name` at line 1 column 22",
       "missing field `name`"},
      // Too few elements; an element's own failure comes first.
      {R"([])", "invalid length 0, expected struct Person with 3 elements at line 1 column 2",
       "invalid length 0, expected struct Person with 3 elements"},
      {R"(["a",null])",
       "invalid length 2, expected struct Person with 3 elements at line 1 column 10",
       "invalid length 2, expected struct Person with 3 elements"},
      {R"(["a",5])", "invalid type: integer `5`, expected a string at line 1 column 7",
       "invalid type: integer `5`, expected a string"},
      // Values of the wrong kind, for the record, a field and an element of a list.
      {R"(12.5)", "invalid type: floating point `12.5`, expected struct Person at line 1 column 4",
       "invalid type: floating point `12.5`, expected struct Person"},
      {R"("p")", "invalid type: string \"p\", expected struct Person at line 1 column 3",
       "invalid type: string \"p\", expected struct Person"},
      {R"({"name":null,"tags":[]})", "invalid type: null, expected a string at line 1 column 12",
       "invalid type: null, expected a string"},
      {R"({"name":"a","nick":true,"tags":[]})",
       "invalid type: boolean `true`, expected a string at line 1 column 23",
       "invalid type: boolean `true`, expected a string"},
      {R"({"name":"a","tags":{}})", "invalid type: map, expected a sequence at line 1 column 20",
       "invalid type: map, expected a sequence"},
      {R"({"name":"a","tags":["x",[]]})",
       "invalid type: sequence, expected a string at line 1 column 25",
       "invalid type: sequence, expected a string"},
      // A Reader visits members in the text's order, a Value in the byte order of the keys.
      {R"({"tags":5,"name":7})",
       "invalid type: integer `5`, expected a sequence at line 1 column 10",
       "invalid type: integer `7`, expected a string"},
      // A parsed Value keeps the last of repeated keys; a Reader sees the repetition.
      {R"({"name":"a","name":"b","tags":[]})", "duplicate field `name` at line 1 column 19",
       "ok b (none)"},
      // Surplus elements: a Reader finds the next element, a Value counts them all.
      {R"(["a",null,[],1,2])", "trailing characters at line 1 column 14",
       "invalid length 5, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(from_reader(c.json), c.from_reader) << c.json;
    EXPECT_EQ(from_value(c.json), c.from_value) << c.json;
  }
}

// An optional text of a Reader reads null as none, and a misspelt null as malformed JSON.
TEST(RecordTest, OptionalTextOfAReader) {
  EXPECT_EQ(from_reader(R"(["a",null,[]])"), "ok a (none)");
  EXPECT_EQ(from_reader(R"(["a",nul,[]])"), "expected ident at line 1 column 9");
  EXPECT_EQ(from_reader(R"(["a",nope,[]])"), "expected ident at line 1 column 7");
}

}  // namespace
}  // namespace tulvo::json
