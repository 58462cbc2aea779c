#pragma once

#include <string>
#include <string_view>

#include "platform/sha256.h"

// Digest texts: SHA-256 digests written as 64 lower-case hexadecimal digits, and their
// comparison with the digests of a manifest or a state file.
namespace tulvo::install {

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);
// A digest as 64 lower-case hexadecimal digits.
std::string digest_hex(const platform::Sha256Digest& digest);

// Whether a digest text from a manifest or a state file matches a computed one: same length,
// equal once the ASCII letters A to Z of both are taken as lower case.
bool digest_matches(std::string_view expected, std::string_view actual);

}  // namespace tulvo::install
