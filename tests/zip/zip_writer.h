#pragma once

// Real ZIP archives made in tests: byte by byte where a test needs a field that no archiver
// writes on request (a flag, a method, a wrong CRC or size), and with libzip otherwise.

#include <zip.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tulvo::testing {

inline constexpr std::uint16_t kZipStored = 0;
inline constexpr std::uint16_t kZipDeflated = 8;
inline constexpr std::uint16_t kZipBzip2 = 12;
inline constexpr std::uint16_t kZipLzma = 14;
inline constexpr std::uint16_t kZipFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kZipFlagUtf8 = 0x0800;

inline std::uint32_t crc32_of(std::string_view data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : data)
    crc = table[(crc ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// A file for `libzip_archive`.
struct ZipFile {
  std::string name{};
  std::string data{};
  std::int32_t method = ZIP_CM_DEFLATE;
  std::uint16_t encryption = ZIP_EM_NONE;  // with the password "secret"
};

// An archive written by libzip into memory. Throws when libzip refuses (say, an encryption
// method it was built without); tests turn that into a skip.
inline std::string libzip_archive(const std::vector<ZipFile>& files) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr)
    throw std::runtime_error("zip_open_from_source failed");
  for (const ZipFile& file : files) {
    zip_source_t* source = zip_source_buffer(archive, file.data.data(), file.data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, file.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0 ||
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), file.method, 0) != 0 ||
        (file.encryption != ZIP_EM_NONE &&
         zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), file.encryption,
                                 "secret") != 0)) {
      std::string text = zip_strerror(archive);
      zip_discard(archive);
      zip_source_free(buffer);
      throw std::runtime_error(text);
    }
  }
  if (zip_close(archive) != 0) {
    std::string text = zip_strerror(archive);
    zip_discard(archive);
    zip_source_free(buffer);
    throw std::runtime_error(text);
  }
  std::string bytes;
  zip_stat_t stat;
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(stat.size);
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

// The raw deflate stream of `data`, as libzip's deflater makes it.
inline std::string deflate(std::string_view data) {
  const std::string bytes = libzip_archive({ZipFile{"x", std::string(data)}});
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_stat_t stat;
  zip_stat_index(archive, 0, 0, &stat);
  std::string compressed(stat.comp_size, '\0');
  zip_file_t* file = zip_fopen_index(archive, 0, ZIP_FL_COMPRESSED);
  const zip_int64_t got = zip_fread(file, compressed.data(), compressed.size());
  compressed.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  zip_fclose(file);
  zip_discard(archive);
  zip_error_fini(&error);
  return compressed;
}

// An Info-ZIP Unicode Path extra field: `utf8` given as the name of the entry named `raw`.
inline std::string unicode_path_field(std::string_view raw, std::string_view utf8) {
  std::string field;
  const auto put16 = [&](std::uint32_t v) {
    field.push_back(static_cast<char>(v & 0xFF));
    field.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  put16(0x7075);
  put16(static_cast<std::uint32_t>(5 + utf8.size()));
  field.push_back(1);  // version
  const std::uint32_t crc = crc32_of(raw);
  put16(crc & 0xFFFF);
  put16(crc >> 16);
  field += utf8;
  return field;
}

// One entry of `raw_archive`, written field by field.
struct RawEntry {
  std::string name{};  // the stored bytes of the name
  std::string data{};  // the contents before compression
  std::uint16_t method = kZipStored;
  std::uint16_t flags = 0;
  std::optional<std::uint32_t> crc{};            // default: CRC-32 of `data`
  std::optional<std::uint32_t> declared_size{};  // default: the size of `data`
  // Bytes stored in place of the compressed data (for methods this writer does not compress).
  std::optional<std::string> stored_bytes{};
  std::string extra{};  // the extra field, in the local header and the central directory
};

// An archive with local headers, central directory and end record, as the entries say. Only
// "deflated" entries are compressed; every other method stores `data` as is.
inline std::string raw_archive(const std::vector<RawEntry>& entries) {
  const auto put16 = [](std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  const auto put32 = [&](std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
  };
  std::string out;
  std::string directory;
  for (const RawEntry& entry : entries) {
    const std::string body = entry.stored_bytes             ? *entry.stored_bytes
                             : entry.method == kZipDeflated ? deflate(entry.data)
                                                            : entry.data;
    const std::uint32_t crc = entry.crc.value_or(crc32_of(entry.data));
    const auto size = entry.declared_size.value_or(static_cast<std::uint32_t>(entry.data.size()));
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto common = [&](std::string& header) {
      put16(header, 20);  // version needed
      put16(header, entry.flags);
      put16(header, entry.method);
      put16(header, 0);     // time
      put16(header, 0x21);  // date: 1980-01-01
      put32(header, crc);
      put32(header, static_cast<std::uint32_t>(body.size()));
      put32(header, size);
      put16(header, static_cast<std::uint32_t>(entry.name.size()));
      put16(header, static_cast<std::uint32_t>(entry.extra.size()));
    };
    put32(out, 0x04034b50);
    common(out);
    out += entry.name;
    out += entry.extra;
    out += body;

    put32(directory, 0x02014b50);
    put16(directory, 20);  // version made by
    common(directory);
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += entry.name;
    directory += entry.extra;
  }
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

}  // namespace tulvo::testing
