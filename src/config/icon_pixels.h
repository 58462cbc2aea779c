#pragma once

#include <array>
#include <cstdint>

// The product icon as the window's default icon: 32 x 32 pixels, RGBA with 8 bits a channel,
// rows from top to bottom. tools/make_icon.py writes these bytes and icons/icon.ico from one
// drawing; a test decodes the icon file and compares, so the two cannot drift apart.
namespace tulvo::config {

inline constexpr std::uint32_t kIconWidth = 32;
inline constexpr std::uint32_t kIconHeight = 32;
inline constexpr std::size_t kIconPixelBytes = std::size_t{kIconWidth} * kIconHeight * 4;

extern const std::array<std::uint8_t, kIconPixelBytes> kIconPixels;

}  // namespace tulvo::config
