/*
 * Reads the product's .ico file from disk and checks, byte by byte, that it holds exactly one 32
 * by 32, 32-bit image stored as PNG right after the directory. It then decodes that PNG into RGBA
 * with libpng and requires the pixels to equal kIconPixels, the window icon compiled into the
 * program.
 */
#include <png.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "config/icon_pixels.h"
#include "gtest/gtest.h"

namespace tulvo::config {
namespace {

// Little-endian 16-bit read; the bytes are promoted to int before shifting, so the high byte keeps
// its bits.
std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}
// Little-endian 32-bit read built from two 16-bit halves, low half first.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return le16(b, at) | (le16(b, at + 2) << 16);
}
// Big-endian, the order PNG uses for its integers. The first byte is widened to uint32 so that a
// 24-place shift stays unsigned.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

TEST(ProductIcon, IcoHoldsOne32x32PngImageWithTheWindowIconPixels) {
  std::ifstream in(TULVO_ICON_FILE, std::ios::binary);
  ASSERT_TRUE(in) << TULVO_ICON_FILE;
  std::vector<std::uint8_t> ico((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // 22 bytes are the 6-byte directory header plus one 16-byte entry.
  ASSERT_GE(ico.size(), 22u);

  // Icon directory: reserved, type 1 (icon), one image.
  EXPECT_EQ(le16(ico, 0), 0u);
  EXPECT_EQ(le16(ico, 2), 1u);
  ASSERT_EQ(le16(ico, 4), 1u);
  // Its entry: 32 x 32, no palette, one plane, 32 bits a pixel, the image right after.
  EXPECT_EQ(ico[6], 32);
  EXPECT_EQ(ico[7], 32);
  EXPECT_EQ(ico[8], 0);
  EXPECT_EQ(le16(ico, 10), 1u);
  EXPECT_EQ(le16(ico, 12), 32u);
  std::uint32_t size = le32(ico, 14);
  std::uint32_t offset = le32(ico, 18);
  // The image must start right after that one entry (6 + 16 = 22) and run to the end of the file.
  ASSERT_EQ(offset, 22u);
  ASSERT_EQ(std::size_t{offset} + size, ico.size());

  std::vector<std::uint8_t> png(ico.begin() + offset, ico.end());
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), png.begin()));
  // IHDR: 32 x 32, 8 bits a channel, RGBA: 32 bits a pixel.
  EXPECT_EQ(be32(png, 16), kIconWidth);
  EXPECT_EQ(be32(png, 20), kIconHeight);
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 6);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
  image.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE gives the buffer size for the requested RGBA format, here 32*32*4 bytes.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng use the packed row width.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  ASSERT_EQ(pixels.size(), kIconPixelBytes);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), kIconPixels.begin()))
      << "icons/icon.ico and the window icon pixels differ; run tools/make_icon.py";
}

}  // namespace
}  // namespace tulvo::config
