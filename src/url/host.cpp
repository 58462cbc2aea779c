#include "url/host.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/text.h"
#include "url/idna.h"

namespace tulvo::url::detail {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

constexpr bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) {
    return true;
  }
  const auto in = [c](std::string_view chars) { return chars.find(c) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return in(" \"<>`");
    case EncodeSet::kQuery:
      return in(" \"#<>");
    case EncodeSet::kSpecialQuery:
      return in(" \"#<>'");
    case EncodeSet::kPath:
      return in(" \"#<>?^`{}");
    case EncodeSet::kUserinfo:
      return in(" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

using SetTable = std::array<bool, 256>;

constexpr SetTable make_table(EncodeSet set) {
  SetTable table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<std::size_t>(c)] = in_set(static_cast<unsigned char>(c), set);
  }
  return table;
}

constexpr std::array<SetTable, 6> kTables = {
    make_table(EncodeSet::kC0Control), make_table(EncodeSet::kFragment),
    make_table(EncodeSet::kQuery),     make_table(EncodeSet::kSpecialQuery),
    make_table(EncodeSet::kPath),      make_table(EncodeSet::kUserinfo)};

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// Code points that no host may hold.
bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Those and what a domain may not hold besides: C0 controls, "%" and DEL.
bool is_forbidden_domain_code_point(char c) {
  const auto u = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(dot + 1);
  }
}

// One part of an IPv4 address: decimal, octal with a leading "0", or hexadecimal after "0x".
// Values beyond what any address holds saturate, which keeps them too large.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) {
    return std::nullopt;
  }
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = hex_digit_value(c);
    if (digit < 0 || digit >= radix) {
      return std::nullopt;
    }
    value = std::min<std::uint64_t>(value * static_cast<std::uint64_t>(radix) + digit,
                                    std::uint64_t{1} << 40);
  }
  return value;
}

// True when the last label (ignoring one empty label at the end) is a number, which makes the
// whole host an IPv4 address.
bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) {
      return false;
    }
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) {
    return true;
  }
  return parse_ipv4_number(last).has_value();
}

Expected<std::string, ParseError> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) {
    parts.pop_back();
  }
  if (parts.size() > 4) {
    return std::unexpected(kInvalidIpv4);
  }
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) {
      return std::unexpected(kInvalidIpv4);
    }
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) {
      return std::unexpected(kInvalidIpv4);
    }
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) {
    return std::unexpected(kInvalidIpv4);
  }
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) {
      out += '.';
    }
  }
  return out;
}

using Ipv6Pieces = std::array<std::uint16_t, 8>;

// Reads the text between "[" and "]" into the eight 16-bit pieces of an IPv6 address: groups
// of up to four hexadecimal digits separated by ":", at most one "::" standing for a run of
// zero pieces, and optionally a dotted IPv4 address in place of the last two pieces.
class Ipv6Reader {
 public:
  explicit Ipv6Reader(std::string_view input) : input_(input) {}

  // The pieces, or none when the text is no IPv6 address.
  std::optional<Ipv6Pieces> read() {
    if (!read_pieces())
      return std::nullopt;
    if (compress_) {
      move_pieces_after_compression();
    } else if (piece_ != 8) {
      return std::nullopt;
    }
    return address_;
  }

 private:
  bool eof() const { return p_ >= input_.size(); }
  char at(std::size_t i) const { return i < input_.size() ? input_[i] : '\0'; }

  // The pieces from the start: a leading "::", then hexadecimal pieces, each but the last
  // followed by ":", the "::" of the compression at most once, and at the end perhaps an IPv4
  // tail.
  bool read_pieces() {
    if (at(p_) == ':') {
      if (at(p_ + 1) != ':')
        return false;
      p_ += 2;
      compress_ = ++piece_;
    }
    while (!eof()) {
      if (piece_ == 8)
        return false;
      if (input_[p_] == ':') {
        if (compress_)
          return false;
        ++p_;
        compress_ = ++piece_;
        continue;
      }
      const std::size_t start = p_;
      const unsigned value = read_hex_digits();
      if (!eof() && input_[p_] == '.') {
        // The digits were the first number of an IPv4 tail: read it again as that.
        if (p_ == start)
          return false;
        p_ = start;
        return read_ipv4_tail();
      }
      if (!eof() && input_[p_] == ':') {
        ++p_;
        if (eof())
          return false;
      } else if (!eof()) {
        return false;
      }
      address_[piece_] = static_cast<std::uint16_t>(value);
      ++piece_;
    }
    return true;
  }

  // Up to four hexadecimal digits, as many as stand there.
  unsigned read_hex_digits() {
    unsigned value = 0;
    for (std::size_t length = 0; length < 4 && !eof() && hex_digit_value(input_[p_]) >= 0;
         ++length) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(input_[p_]));
      ++p_;
    }
    return value;
  }

  // Four decimal numbers separated by "." to the end of the text, filling two pieces.
  bool read_ipv4_tail() {
    if (piece_ > 6)
      return false;
    int numbers_seen = 0;
    while (!eof()) {
      if (numbers_seen > 0) {
        if (input_[p_] != '.' || numbers_seen >= 4)
          return false;
        ++p_;
      }
      const std::optional<unsigned> number = read_ipv4_number();
      if (!number)
        return false;
      address_[piece_] = static_cast<std::uint16_t>(address_[piece_] * 0x100 + *number);
      ++numbers_seen;
      if (numbers_seen == 2 || numbers_seen == 4)
        ++piece_;
    }
    return numbers_seen == 4;
  }

  // One number of the IPv4 tail: decimal digits without a leading zero, at most 255.
  std::optional<unsigned> read_ipv4_number() {
    if (eof() || !is_ascii_digit(input_[p_]))
      return std::nullopt;
    std::optional<unsigned> number;
    while (!eof() && is_ascii_digit(input_[p_])) {
      const unsigned digit = static_cast<unsigned>(input_[p_] - '0');
      if (!number) {
        number = digit;
      } else if (*number == 0) {
        return std::nullopt;
      } else {
        number = *number * 10 + digit;
      }
      if (*number > 255)
        return std::nullopt;
      ++p_;
    }
    return number;
  }

  // The pieces read after "::" move to the end of the address; the run between them and the
  // pieces before "::" is zero.
  void move_pieces_after_compression() {
    std::size_t swaps = piece_ - *compress_;
    std::size_t piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address_[piece], address_[*compress_ + swaps - 1]);
      --piece;
      --swaps;
    }
  }

  std::string_view input_;
  std::size_t p_ = 0;  // the position in the text
  Ipv6Pieces address_{};
  std::size_t piece_ = 0;                // the next piece to fill
  std::optional<std::size_t> compress_;  // the piece at which "::" stands
};

// A run of zero pieces: where it starts and how many pieces it holds.
struct ZeroRun {
  std::size_t start = 0;
  std::size_t length = 0;
};

// The first longest run of two or more zero pieces, which the serialization writes as "::".
std::optional<ZeroRun> longest_zero_run(const Ipv6Pieces& address) {
  // A single zero piece is written as it is: a run must be longer than one.
  ZeroRun longest{0, 1};
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) {
      ++j;
    }
    if (j - i > longest.length)
      longest = ZeroRun{i, j - i};
    i = j;
  }
  if (longest.length == 1)
    return std::nullopt;
  return longest;
}

// A piece in lower-case hexadecimal without leading zeros.
void append_hex_piece(std::string& out, unsigned piece) {
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = "0123456789abcdef"[piece & 0xF];
    piece >>= 4;
  } while (piece != 0);
  while (n > 0) {
    out += buffer[--n];
  }
}

// "[...]" around the pieces separated by ":", the longest run of zero pieces compressed.
std::string serialize_ipv6(const Ipv6Pieces& address) {
  const std::optional<ZeroRun> compressed = longest_zero_run(address);
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (compressed && i == compressed->start) {
      out += i == 0 ? "::" : ":";
      i += compressed->length - 1;
      continue;
    }
    append_hex_piece(out, address[i]);
    if (i != 7) {
      out += ':';
    }
  }
  out += ']';
  return out;
}

Expected<std::string, ParseError> parse_ipv6(std::string_view input) {
  const std::optional<Ipv6Pieces> address = Ipv6Reader(input).read();
  if (!address)
    return std::unexpected(kInvalidIpv6);
  return serialize_ipv6(*address);
}

// Only a domain with a non-ASCII character goes through UTS #46; an ASCII one, "xn--" labels
// included, is taken as written in lower case.
bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

void percent_encode(std::string& out, std::string_view text, EncodeSet set) {
  const SetTable& table = kTables[static_cast<std::size_t>(set)];
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (table[u]) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
        hex_digit_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

Expected<std::string, ParseError> parse_host(std::string_view input, bool is_special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') {
      return std::unexpected(kInvalidIpv6);
    }
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!is_special) {
    if (std::any_of(input.begin(), input.end(), is_forbidden_host_code_point)) {
      return std::unexpected(kInvalidDomainCharacter);
    }
    std::string out;
    percent_encode(out, input, EncodeSet::kC0Control);
    return out;
  }
  const std::string domain = lossy_utf8(percent_decode(input));
  std::string ascii;
  if (!is_ascii(domain)) {
    auto converted = uts46_to_ascii(domain);
    if (!converted) {
      return std::unexpected(kInvalidDomain);
    }
    ascii = std::move(*converted);
  } else {
    ascii = ascii_lowercase(domain);
  }
  if (ascii.empty()) {
    return std::unexpected(kEmptyHost);
  }
  if (std::any_of(ascii.begin(), ascii.end(), is_forbidden_domain_code_point)) {
    return std::unexpected(kInvalidDomainCharacter);
  }
  if (ends_in_a_number(ascii)) {
    return parse_ipv4(ascii);
  }
  return ascii;
}

}  // namespace tulvo::url::detail
