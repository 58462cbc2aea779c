#pragma once

#include <string_view>

// The reasons for which a text is not a web address, shared by the address parser and its host
// parsing.
namespace tulvo::url {

// Why a text is not an address: one of the parser's reasons below.
class ParseError {
 public:
  // Only from a constant text, which the error keeps a view of.
  consteval explicit ParseError(std::string_view reason) : reason_(reason) {}

  // The reason exactly as it reaches the user, such as "empty host".
  constexpr std::string_view reason() const { return reason_; }

  friend constexpr bool operator==(const ParseError&, const ParseError&) = default;

 private:
  std::string_view reason_;
};

// The failure reasons of the parser.
inline constexpr ParseError kEmptyHost{"empty host"};
inline constexpr ParseError kInvalidDomain{"invalid international domain name"};
inline constexpr ParseError kInvalidPort{"invalid port number"};
inline constexpr ParseError kInvalidIpv4{"invalid IPv4 address"};
inline constexpr ParseError kInvalidIpv6{"invalid IPv6 address"};
inline constexpr ParseError kInvalidDomainCharacter{"invalid domain character"};
inline constexpr ParseError kRelativeWithoutBase{"relative URL without a base"};
inline constexpr ParseError kRelativeWithOpaqueBase{"relative URL with a cannot-be-a-base base"};

}  // namespace tulvo::url
