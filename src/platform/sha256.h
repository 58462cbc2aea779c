#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tulvo::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest (FIPS 180-4) of the bytes, in one pass over them.
Sha256Digest sha256(std::string_view data);

}  // namespace tulvo::platform
