/*
 * Turns SHA-256 digests into lowercase hexadecimal text, and compares two digest texts ignoring
 * ASCII case, so an expected digest written in capitals still matches the computed one.
 */
#include "install/digest.h"

#include "base/text.h"

namespace tulvo::install {

std::string digest_hex(const platform::Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    // High half of the byte first, so 0xA7 becomes "a7"; each byte gives exactly two characters.
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

std::string sha256_hex(std::string_view data) {
  return digest_hex(platform::sha256(data));
}

bool digest_matches(std::string_view expected, std::string_view actual) {
  return equal_ignoring_ascii_case(expected, actual);
}

}  // namespace tulvo::install
