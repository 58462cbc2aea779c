#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "url/parse_error.h"

// Host parsing and serialization of web addresses, and the percent-encoding they share with the
// address parser.
namespace tulvo::url::detail {

// The ASCII bytes that a percent-encode set leaves as they are; every other byte (controls,
// bytes of non-ASCII characters) is always encoded.
enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// Appends the bytes of UTF-8 text, each byte of the set written as "%XX".
void percent_encode(std::string& out, std::string_view text, EncodeSet set);

// "%XX" sequences with two hexadecimal digits turned into their byte; all else as it is.
std::string percent_decode(std::string_view text);

// The host of an address, serialized: a domain, a dotted IPv4 address, "[...]" around an IPv6
// address, or an opaque host of a non-special scheme.
Expected<std::string, ParseError> parse_host(std::string_view input, bool is_special);

}  // namespace tulvo::url::detail
