/*
 * Reads JSON by pulling tokens on demand, from a whole text in memory or from a ByteSource read in
 * chunks into one reused buffer. Callers peek the next byte past whitespace, then read or skip a
 * string, number or literal, and walk arrays and objects with next_element, next_key, read_colon
 * and the end_ methods. begin_..end_ holds the bytes in hand and cur_ is the reading place. line_
 * and column_ give the position of begin_: fill_buffer advances them, and error() extends them to
 * cur_, counting a peeked byte. A failed stream read is kept in read_error_ and no further read is
 * tried.
 */
#include "json/reader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <span>
#include <system_error>

#include "base/text.h"
#include "json/describe.h"

// The reader is our own: the messages and the positions of its failures are part of the
// interface (error.h), and no packaged JSON library gives these texts.
namespace tulvo::json {

namespace {

// Outside the 0 to 255 range that peek_char otherwise returns, so it cannot be taken for a byte.
constexpr int kEnd = -1;  // peek_char at the end of the input

// Size of each read from a ByteSource; a text given whole is read in place and never copied.
constexpr std::size_t kChunk = 16 * 1024;

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

bool is_space(int c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// The bytes that end a run of plain string content.
bool ends_run(unsigned char c) {
  // Bytes from 0x80 up stay in the run; when decoded text is kept, their UTF-8 form is judged only
  // at the closing quote.
  return c == '"' || c == '\\' || c < 0x20;
}

// The character that a one-letter escape stands for; 0 for 'u' and for the letters that JSON
// does not define.
char simple_escape(unsigned char letter) {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return static_cast<char>(letter);
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

Number floating(double value) {
  Number n;
  n.kind = Number::Kind::floating;
  n.float_value = value;
  return n;
}

}  // namespace

std::string Error::full_text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string Number::describe() const {
  switch (kind) {
    case Kind::unsigned_integer:
      return describe_integer(unsigned_value);
    case Kind::negative_integer:
      return describe_integer(negative_value);
    case Kind::floating:
      break;
  }
  return describe_float(float_value);
}

Reader::Reader(std::string_view text)
    : begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()) {}

Reader::Reader(ByteSource& source) : source_(&source) {}

// ---------------------------------------------------------------------------------------------
// Bytes and positions

bool Reader::fill_buffer() {
  // Both states stick: after the end or a read error no more reads are tried, so every later peek
  // sees the same outcome.
  if (at_end_ || read_error_)
    return false;
  // A text reader has all its bytes from the start, so running out of them is the end.
  if (source_ == nullptr) {
    at_end_ = true;
    return false;
  }
  // The bytes in hand are all taken: carry their lines and columns forward.
  const std::string_view done(begin_, static_cast<std::size_t>(end_ - begin_));
  // Example: done "ab\ncd" adds one line and sets column_ to 2, the bytes after the last newline;
  // without a newline the whole span adds to the column.
  if (const std::size_t last = done.rfind('\n'); last != std::string_view::npos) {
    line_ += static_cast<std::uint64_t>(std::count(done.begin(), done.end(), '\n'));
    column_ = done.size() - last - 1;
  } else {
    column_ += done.size();
  }
  if (storage_.empty())
    storage_.resize(kChunk);
  // The window is emptied before the read so that, when the read fails or finds the end, error()
  // counts nothing more. The buffer is overwritten, so no pointer into the earlier bytes stays
  // valid.
  begin_ = cur_ = end_ = storage_.data();
  auto got = source_->read(std::span<char>(storage_.data(), storage_.size()));
  if (!got) {
    read_error_ = std::move(got.error());
    return false;
  }
  if (*got == 0) {
    at_end_ = true;
    return false;
  }
  end_ = begin_ + *got;
  return true;
}

Error Reader::error(std::string message) const {
  // Everything taken, and the byte looked at when there is one.
  const char* upto = cur_ + (peeked_ && cur_ < end_ ? 1 : 0);
  const std::string_view seen(begin_, static_cast<std::size_t>(upto - begin_));
  Error e{std::move(message), line_, column_, std::nullopt};
  if (const std::size_t last = seen.rfind('\n'); last != std::string_view::npos) {
    e.line += static_cast<std::uint64_t>(std::count(seen.begin(), seen.end(), '\n'));
    e.column = seen.size() - last - 1;
  } else {
    e.column += seen.size();
  }
  return e;
}

Error Reader::take_read_error() const {
  // Only meaningful once read_error_ is set; the position covers every byte in hand before the
  // failed read.
  Error e = error(read_error_->text);
  e.read_error = read_error_;
  return e;
}

Error Reader::eof_or_read_error(std::string message) const {
  // Running out of bytes has two causes: a stream failure is reported as itself, otherwise
  // `message` names what was cut short.
  return read_error_ ? take_read_error() : error(std::move(message));
}

std::optional<unsigned char> Reader::peek_byte() {
  // The byte is not consumed, but peeked_ makes it count toward an error's column.
  if (cur_ == end_ && !fill_buffer())
    return std::nullopt;
  peeked_ = true;
  return static_cast<unsigned char>(*cur_);
}

std::optional<unsigned char> Reader::next_byte() {
  auto c = peek_byte();
  if (c)
    take();
  return c;
}

Parsed<int> Reader::peek_char() {
  if (auto c = peek_byte())
    return *c;
  if (read_error_)
    return std::unexpected(take_read_error());
  // The end is a value here, not a failure: each caller decides whether the end is allowed at that
  // point.
  return kEnd;
}

// Takes digits up to the first other byte, which stays peeked. Each digit is appended to `text`
// when given, and the count is returned, 0 when none.
Parsed<std::size_t> Reader::take_digits(std::string* text) {
  std::size_t count = 0;
  for (;;) {
    auto c = peek_char();
    if (!c)
      return std::unexpected(c.error());
    if (!is_digit(*c))
      return count;
    take();
    if (text)
      *text += static_cast<char>(*c);
    ++count;
  }
}

void Reader::take() {
  ++cur_;
  peeked_ = false;
}

Parsed<std::optional<char>> Reader::peek_after_whitespace() {
  for (;;) {
    // Whitespace is taken by moving cur_ directly, so it counts toward positions like any taken
    // byte.
    while (cur_ < end_ && is_space(static_cast<unsigned char>(*cur_)))
      ++cur_;
    if (cur_ < end_) {
      peeked_ = true;
      return *cur_;
    }
    peeked_ = false;
    if (!fill_buffer()) {
      if (read_error_)
        return std::unexpected(take_read_error());
      return std::nullopt;
    }
  }
}

// The end of input becomes a failure with `eof_message`; a read error keeps the stream's own text.
Parsed<char> Reader::peek_or_fail(std::string_view eof_message) {
  auto peek = peek_after_whitespace();
  if (!peek)
    return std::unexpected(peek.error());
  if (!*peek)
    return std::unexpected(error(std::string(eof_message)));
  return **peek;
}

Parsed<char> Reader::peek_value() {
  return peek_or_fail("EOF while parsing a value");
}

// ---------------------------------------------------------------------------------------------
// Strings

Parsed<std::uint16_t> Reader::read_hex_escape() {
  // Each digit is judged as it is read: the failure stands at the first byte that is not a
  // hexadecimal digit, even when the text ends soon after it.
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    auto c = next_byte();
    if (!c)
      return std::unexpected(eof_or_read_error("EOF while parsing a string"));
    // hex_digit_value is negative for a byte that is not a hex digit. next_byte already took that
    // byte, so the error position includes it.
    const int digit = hex_digit_value(static_cast<char>(*c));
    if (digit < 0)
      return std::unexpected(error("invalid escape"));
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

// After a backslash. With `out`, the escaped character is appended and a "\u" escape must
// name a character (a surrogate pair included); without it, only the escape's form is checked.
Parsed<void> Reader::scan_escape(std::string* out) {
  auto c = next_byte();
  if (!c)
    return std::unexpected(eof_or_read_error("EOF while parsing a string"));
  if (const char simple = simple_escape(*c)) {
    if (out)
      *out += simple;
    return {};
  }
  if (*c != 'u')
    return std::unexpected(error("invalid escape"));
  auto first = read_hex_escape();
  if (!first)
    return std::unexpected(first.error());
  // Without `out` only the four digits are checked; whether the value is a surrogate is not
  // judged.
  if (!out)
    return {};
  const std::uint16_t n = *first;
  if (n >= 0xDC00 && n <= 0xDFFF)
    return std::unexpected(error("lone leading surrogate in hex escape"));
  // A code point outside the surrogate range is appended as UTF-8 at once.
  if (n < 0xD800 || n > 0xDBFF) {
    append_utf8(*out, n);
    return {};
  }
  // A leading surrogate: a trailing one must follow as another "\u" escape.
  for (const unsigned char expected : {'\\', 'u'}) {
    auto next = next_byte();
    if (!next)
      return std::unexpected(eof_or_read_error("EOF while parsing a string"));
    if (*next != expected)
      return std::unexpected(error("unexpected end of hex escape"));
  }
  auto second = read_hex_escape();
  if (!second)
    return std::unexpected(second.error());
  const std::uint16_t n2 = *second;
  if (n2 < 0xDC00 || n2 > 0xDFFF)
    return std::unexpected(error("lone leading surrogate in hex escape"));
  append_utf8(*out, 0x10000 + ((static_cast<char32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)));
  return {};
}

// After the opening quote. With `out`, the decoded text is appended and must be valid UTF-8
// (checked at the closing quote); without it, the string is only checked for its escapes and
// control characters.
Parsed<void> Reader::scan_string(std::string* out) {
  // Only the part this call appends is checked at the close, so text already in `out` is not
  // judged.
  const std::size_t start = out ? out->size() : 0;
  for (;;) {
    const char* run = cur_;
    while (cur_ < end_ && !ends_run(static_cast<unsigned char>(*cur_)))
      ++cur_;
    // Each run is appended before any refill, since fill_buffer overwrites the bytes it came from.
    if (out)
      out->append(run, static_cast<std::size_t>(cur_ - run));
    if (cur_ == end_) {
      peeked_ = false;
      if (!fill_buffer())
        return std::unexpected(eof_or_read_error("EOF while parsing a string"));
      continue;
    }
    const auto c = static_cast<unsigned char>(*cur_);
    take();
    if (c == '"') {
      // Raw bytes and decoded escapes are checked together, so an invalid byte sequence is
      // reported at the closing quote.
      if (out && !is_valid_utf8(std::string_view(*out).substr(start))) {
        return std::unexpected(error("invalid unicode code point"));
      }
      return {};
    }
    if (c == '\\') {
      auto escaped = scan_escape(out);
      if (!escaped)
        return escaped;
      continue;
    }
    // Any other byte ending a run is a control below 0x20; it was taken, so the position includes
    // it.
    return std::unexpected(
        error("control character (\\u0000-\\u001F) found while parsing a string"));
  }
}

Parsed<void> Reader::read_string_into(std::string& out) {
  // The caller has peeked the opening quote.
  take();  // the opening quote
  return scan_string(&out);
}

Parsed<std::string> Reader::read_string() {
  std::string out;
  auto done = read_string_into(out);
  if (!done)
    return std::unexpected(done.error());
  return out;
}

Parsed<void> Reader::skip_string() {
  take();
  return scan_string(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Numbers

Parsed<Number> Reader::read_number() {
  auto sign = peek_char();
  if (!sign)
    return std::unexpected(sign.error());
  // Only '-' is taken. A '+' is left for parse_number_after_sign, which refuses it as an invalid
  // number.
  const bool positive = *sign != '-';
  if (!positive)
    take();
  return parse_number_after_sign(positive);
}

Parsed<Number> Reader::parse_number_after_sign(bool positive) {
  auto first = next_byte();
  if (!first)
    return std::unexpected(eof_or_read_error("EOF while parsing a value"));
  std::uint64_t significand = 0;
  // A leading 0 stands alone: "01" is refused, while "0.5" and "0e1" go on below.
  if (*first == '0') {
    auto c = peek_char();
    if (!c)
      return std::unexpected(c.error());
    if (is_digit(*c))
      return std::unexpected(error("invalid number"));
  } else if (is_digit(*first)) {
    significand = *first - '0';
    for (;;) {
      auto c = peek_char();
      if (!c)
        return std::unexpected(c.error());
      if (!is_digit(*c))
        break;
      const auto digit = static_cast<std::uint64_t>(*c - '0');
      constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
      // kMax / 10 is 1844674407370955161 and kMax % 10 is 5, so the digit that would pass
      // 18446744073709551615 is caught before it is taken. parse_float then reads it and the rest
      // as text.
      if (significand > kMax / 10 || (significand == kMax / 10 && digit > kMax % 10)) {
        return parse_float(positive, significand, true);
      }
      take();
      significand = significand * 10 + digit;
    }
  } else {
    return std::unexpected(error("invalid number"));
  }
  auto c = peek_char();
  if (!c)
    return std::unexpected(c.error());
  if (*c == '.' || *c == 'e' || *c == 'E')
    return parse_float(positive, significand, false);
  Number n;
  if (positive) {
    n.kind = Number::Kind::unsigned_integer;
    n.unsigned_value = significand;
  } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
    // -0 and integers below the signed range are floating point.
    n = floating(-static_cast<double>(significand));
  } else {
    n.kind = Number::Kind::negative_integer;
    // The subtraction wraps in unsigned arithmetic, so 2^63 becomes the int64 minimum with no
    // signed overflow.
    n.negative_value = static_cast<std::int64_t>(0 - significand);
  }
  return n;
}

// The integer digits read so far are `significand`; the reading place shows a digit (when the
// integer outgrew 64 bits), '.', 'e' or 'E'.
Parsed<Number> Reader::parse_float(bool positive, std::uint64_t significand,
                                   bool integer_overflow) {
  // Member buffer reused per number, cleared first: the mantissa digits as decimal text, the point
  // left out.
  std::string& text = number_text_;
  text.clear();
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, significand).ptr);
  if (integer_overflow) {
    if (auto more = take_digits(&text); !more)
      return std::unexpected(more.error());
  }
  // Digits before the point; each fraction digit appended after them lowers the scale by one.
  const auto integer_digits = static_cast<std::int64_t>(text.size());
  auto c = peek_char();
  if (!c)
    return std::unexpected(c.error());
  if (*c == '.') {
    take();
    auto fraction = take_digits(&text);
    if (!fraction)
      return std::unexpected(fraction.error());
    // A point needs a digit after it. take_digits already peeked the byte after the point, so the
    // error covers that byte.
    if (*fraction == 0) {
      auto after = peek_char();  // the byte after the point, already looked at
      if (!after)
        return std::unexpected(after.error());
      return std::unexpected(
          error(*after == kEnd ? "EOF while parsing a value" : "invalid number"));
    }
  }
  // Whether the mantissa is nonzero decides below between out of range and zero.
  const bool nonzero = text.find_first_not_of('0') != std::string::npos;
  std::int64_t exponent = 0;
  auto e = peek_char();
  if (!e)
    return std::unexpected(e.error());
  if (*e == 'e' || *e == 'E') {
    take();
    bool positive_exponent = true;
    auto s = peek_char();
    if (!s)
      return std::unexpected(s.error());
    if (*s == '+' || *s == '-') {
      take();
      positive_exponent = *s == '+';
    }
    auto first = next_byte();
    if (!first)
      return std::unexpected(eof_or_read_error("EOF while parsing a value"));
    if (!is_digit(*first))
      return std::unexpected(error("invalid number"));
    std::int64_t value = *first - '0';
    for (;;) {
      auto d = peek_char();
      if (!d)
        return std::unexpected(d.error());
      if (!is_digit(*d))
        break;
      take();
      value = value * 10 + (*d - '0');
      // Checked at every digit, so value stays below INT_MAX * 10 + 10, well within int64.
      if (value > INT_MAX) {
        // An exponent beyond 32 bits: infinity is refused, zero is zero.
        if (nonzero && positive_exponent)
          return std::unexpected(error("number out of range"));
        // The rest of the exponent digits are consumed, so reading goes on after the number.
        if (auto rest = take_digits(nullptr); !rest)
          return std::unexpected(rest.error());
        return floating(positive ? 0.0 : -0.0);
      }
    }
    exponent = positive_exponent ? value : -value;
  }
  // Mantissa digits as one integer, scaled by the exponent.
  const std::int64_t scale = exponent - (static_cast<std::int64_t>(text.size()) - integer_digits);
  // Example: "12.5e3" leaves text "125", integer_digits 2 and exponent 3, so the scale is 2 and
  // from_chars reads "125e2", which is 12500.
  text += 'e';
  text.append(digits, std::to_chars(digits, digits + sizeof digits, scale).ptr);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Too large for a double is refused; too small is zero. The magnitude's order decides.
    const auto first_nonzero =
        static_cast<std::int64_t>(text.find_first_not_of('0'));  // below the 'e' when nonzero
    // Example: "1e400" has first_nonzero 0 and magnitude 1 + 400 = 401, so it is refused; "1e-400"
    // gives -399 and becomes zero.
    const std::int64_t magnitude = integer_digits - first_nonzero + exponent;
    if (nonzero && magnitude > 0)
      return std::unexpected(error("number out of range"));
    value = 0.0;
  } else if (std::isinf(value)) {
    return std::unexpected(error("number out of range"));
  }
  // The sign is applied last, so a negative value that underflowed comes out as -0.0.
  return floating(positive ? value : -value);
}

Parsed<void> Reader::skip_number() {
  // At '-' or a digit: only the number's form is checked, and a number cut short is an
  // invalid number.
  auto sign = peek_char();
  if (!sign)
    return std::unexpected(sign.error());
  if (*sign == '-')
    take();
  auto first = next_byte();
  // A stream failure is reported as itself; the end of input right after a sign falls to "invalid
  // number" below.
  if (!first && read_error_)
    return std::unexpected(take_read_error());
  if (first && *first == '0') {
    auto c = peek_char();
    if (!c)
      return std::unexpected(c.error());
    if (is_digit(*c))
      return std::unexpected(error("invalid number"));
  } else if (first && is_digit(*first)) {
    if (auto rest = take_digits(nullptr); !rest)
      return std::unexpected(rest.error());
  } else {
    return std::unexpected(error("invalid number"));
  }
  auto c = peek_char();
  if (!c)
    return std::unexpected(c.error());
  if (*c == '.') {
    take();
    auto fraction = take_digits(nullptr);
    if (!fraction)
      return std::unexpected(fraction.error());
    if (*fraction == 0)
      return std::unexpected(error("invalid number"));
  }
  auto e = peek_char();
  if (!e)
    return std::unexpected(e.error());
  if (*e == 'e' || *e == 'E') {
    take();
    auto s = peek_char();
    if (!s)
      return std::unexpected(s.error());
    if (*s == '+' || *s == '-')
      take();
    auto d = next_byte();
    if (!d && read_error_)
      return std::unexpected(take_read_error());
    if (!d || !is_digit(*d))
      return std::unexpected(error("invalid number"));
    if (auto rest = take_digits(nullptr); !rest)
      return std::unexpected(rest.error());
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Literals and skipped values

Parsed<bool> Reader::read_literal() {
  // The caller has peeked 'n', 't' or 'f'. The rest of the word must follow byte by byte, and the
  // first mismatch fails at its own position.
  const unsigned char first = next_byte().value_or(0);  // 'n', 't' or 'f', already seen
  const std::string_view rest = first == 'n' ? "ull" : first == 't' ? "rue" : "alse";
  for (const char expected : rest) {
    auto c = next_byte();
    if (!c)
      return std::unexpected(eof_or_read_error("EOF while parsing a value"));
    if (*c != static_cast<unsigned char>(expected)) {
      return std::unexpected(error("expected ident"));
    }
  }
  // Only "true" gives true; "null" and "false" both give false, so callers tell null apart by the
  // peeked byte.
  return first == 't';
}

Parsed<void> Reader::skip_value() {
  // The open arrays and objects, innermost last: no recursion, so any depth is read.
  std::string open;
  for (;;) {
    auto peek = peek_value();
    if (!peek)
      return std::unexpected(peek.error());
    // Set only when this value opened an array or an object.
    char frame = 0;
    switch (*peek) {
      case 'n':
      case 't':
      case 'f': {
        auto literal = read_literal();
        if (!literal)
          return std::unexpected(literal.error());
        break;
      }
      case '"': {
        auto string = skip_string();
        if (!string)
          return string;
        break;
      }
      case '[':
      case '{':
        frame = *peek;
        take();
        break;
      default: {
        if (*peek != '-' && !is_digit(static_cast<unsigned char>(*peek)))
          return std::unexpected(error("expected value"));
        auto number = skip_number();
        if (!number)
          return number;
        break;
      }
    }
    // accept_comma is false just inside an opening byte, where no comma may come yet, and true
    // after a value.
    bool accept_comma;
    if (frame != 0) {
      accept_comma = false;
    } else if (!open.empty()) {
      frame = open.back();
      open.pop_back();
      accept_comma = true;
    } else {
      // A scalar outside any array or object ends the skip.
      return {};
    }
    // After a value, or just inside an opening byte: a comma, or closing bytes.
    for (;;) {
      auto next =
          peek_or_fail(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (!next)
        return std::unexpected(next.error());
      if (*next == ',' && accept_comma) {
        take();
        break;
      }
      if ((*next == ']' && frame == '[') || (*next == '}' && frame == '{')) {
        take();
        // A close either ends the outermost frame or returns to the enclosing one, which then
        // wants a comma or its own close.
        if (open.empty())
          return {};
        frame = open.back();
        open.pop_back();
        accept_comma = true;
        continue;
      }
      if (accept_comma) {
        return std::unexpected(error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
      }
      // Just inside an opening byte, anything but its close starts the first member, read below
      // and on the next turn.
      break;
    }
    if (frame == '{') {
      auto key = peek_or_fail("EOF while parsing an object");
      if (!key)
        return std::unexpected(key.error());
      if (*key != '"')
        return std::unexpected(error("key must be a string"));
      auto skipped = skip_string();
      if (!skipped)
        return skipped;
      auto colon = read_colon();
      if (!colon)
        return colon;
    }
    // The frame goes back on the stack while its next value is read.
    open.push_back(frame);
  }
}

Error Reader::invalid_type(std::string_view expected) {
  // The offending value is consumed in order to describe it: a scalar whole, an array or object
  // only by its peeked opening byte. The position is after the scalar, or at the bracket.
  auto peek = peek_value();
  if (!peek)
    return peek.error();
  std::string kind;
  switch (*peek) {
    case 'n':
    case 't':
    case 'f': {
      auto literal = read_literal();
      if (!literal)
        return literal.error();
      // read_literal gives false for null as well, so the peeked byte decides.
      kind = *peek == 'n' ? std::string(kNullDescription) : describe_bool(*literal);
      break;
    }
    case '"': {
      auto text = read_string();
      if (!text)
        return text.error();
      kind = describe_string(*text);
      break;
    }
    case '[':
      kind = kSequenceDescription;
      break;
    case '{':
      kind = kMapDescription;
      break;
    default: {
      if (*peek != '-' && !is_digit(static_cast<unsigned char>(*peek)))
        return error("expected value");
      auto number = read_number();
      if (!number)
        return number.error();
      kind = number->describe();
      break;
    }
  }
  return error(invalid_type_message(kind, expected));
}

// ---------------------------------------------------------------------------------------------
// Arrays and objects

Parsed<bool> Reader::next_element(bool& first) {
  // `first` is the caller's flag, true before the first element. A ']' ends the list and is left
  // untaken; "[1,]" fails at the ']' with "trailing comma".
  auto peek = peek_or_fail("EOF while parsing a list");
  if (!peek)
    return std::unexpected(peek.error());
  if (*peek == ']')
    return false;
  // The first element needs no comma; a stray leading comma fails when the element is read as a
  // value.
  if (first) {
    first = false;
    return true;
  }
  if (*peek != ',')
    return std::unexpected(error("expected `,` or `]`"));
  take();
  auto next = peek_value();
  if (!next)
    return std::unexpected(next.error());
  if (*next == ']')
    return std::unexpected(error("trailing comma"));
  return true;
}

Parsed<std::optional<std::string>> Reader::next_key(bool& first) {
  auto peek = peek_or_fail("EOF while parsing an object");
  if (!peek)
    return std::unexpected(peek.error());
  if (*peek == '}')
    return std::nullopt;
  if (first) {
    first = false;
  } else if (*peek == ',') {
    take();
    // After a comma a key must come; peek_value makes the end of input "EOF while parsing a
    // value".
    peek = peek_value();
    if (!peek)
      return std::unexpected(peek.error());
    if (*peek == '}')
      return std::unexpected(error("trailing comma"));
  } else {
    return std::unexpected(error("expected `,` or `}`"));
  }
  if (*peek != '"')
    return std::unexpected(error("key must be a string"));
  auto key = read_string();
  if (!key)
    return std::unexpected(key.error());
  // The reader is left before the colon, which read_colon takes.
  return std::optional<std::string>(std::move(*key));
}

Parsed<void> Reader::read_colon() {
  auto peek = peek_or_fail("EOF while parsing an object");
  if (!peek)
    return std::unexpected(peek.error());
  if (*peek != ':')
    return std::unexpected(error("expected `:`"));
  take();
  return {};
}

Parsed<void> Reader::end_array() {
  auto peek = peek_or_fail("EOF while parsing a list");
  if (!peek)
    return std::unexpected(peek.error());
  if (*peek == ']') {
    take();
    return {};
  }
  // Anything but ']' means more elements than expected. A comma followed by ']' is named a
  // trailing comma; everything else is "trailing characters".
  if (*peek == ',') {
    take();
    auto next = peek_after_whitespace();
    if (!next)
      return std::unexpected(next.error());
    if (*next && **next == ']')
      return std::unexpected(error("trailing comma"));
  }
  return std::unexpected(error("trailing characters"));
}

Parsed<void> Reader::end_object() {
  auto peek = peek_or_fail("EOF while parsing an object");
  if (!peek)
    return std::unexpected(peek.error());
  if (*peek == '}') {
    take();
    return {};
  }
  // A ',' where '}' was due is named a trailing comma; any other byte is "trailing characters".
  return std::unexpected(error(*peek == ',' ? "trailing comma" : "trailing characters"));
}

void Reader::end_after_failure(char closing) {
  // A read error here is dropped: the failure already found is the one reported.
  auto peek = peek_after_whitespace();
  if (!peek || !*peek)
    return;
  if (**peek == closing) {
    take();
  } else if (closing == ']' && **peek == ',') {
    take();
    (void)peek_after_whitespace();
  }
}

Error Reader::fail_in_array(std::string message) {
  end_after_failure(']');
  return error(std::move(message));
}

Error Reader::fail_in_object(std::string message) {
  end_after_failure('}');
  return error(std::move(message));
}

Parsed<void> Reader::end_of_document() {
  auto peek = peek_after_whitespace();
  if (!peek)
    return std::unexpected(peek.error());
  // Only whitespace may follow the document's value.
  if (*peek)
    return std::unexpected(error("trailing characters"));
  return {};
}

}  // namespace tulvo::json
