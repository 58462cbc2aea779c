#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "platform/file.h"
#include "platform/unique_handle.h"

// Reading ZIP archives: a thin layer over libzip that reads the archive from a file we opened
// ourselves, decodes entry names, and reads stored and deflated entries with their CRC-32
// tested. Its error texts are English and reach the user inside the installation's messages:
//   "invalid Zip archive: {}"           the archive or an entry's data cannot be read
//   "unsupported Zip archive: {}"       an entry that this reader will not read
//   "Invalid checksum"                  an entry whose contents do not match their CRC-32
// and an error of the file below is that error's own text ("... (os error N)").
namespace tulvo::zip {

// The open archive: its file, libzip's handle and what was learnt while opening it.
struct ArchiveState;

// The most bytes of one entry that `ZipEntry::read_all` holds in memory. An entry that says
// it is larger is refused before anything is read; one whose data runs past its declared size
// is refused as soon as it does. This keeps a ZIP bomb, or a wrong size in the directory, from
// exhausting memory or reading without end.
inline constexpr std::uint64_t kMaxEntrySize = std::uint64_t{2} << 30;  // 2 GiB

// The name of an entry as stored: UTF-8 when the entry's language-encoding flag (general-purpose
// bit 11) is set, each invalid sequence replaced by U+FFFD; code page 437 otherwise.
std::string decode_entry_name(std::string_view raw, bool utf8_flag);

// Code page 437 to UTF-8. Bytes below 0x80 are ASCII.
std::string cp437_to_utf8(std::string_view bytes);

// libzip's handle of an open entry, which this header names only as a pointer.
struct ZipFileTraits {
  using Value = void*;  // zip_file_t*
  static constexpr Value invalid() { return nullptr; }
  static constexpr bool valid(Value file) { return file != nullptr; }
  static void close(Value file);
};

// One entry opened for reading; valid while its archive is. Not copyable.
class ZipEntry {
 public:
  ZipEntry(ZipEntry&& other) noexcept = default;
  ZipEntry& operator=(ZipEntry&& other) noexcept = default;

  // The decoded name (see decode_entry_name).
  const std::string& name() const { return name_; }
  // A directory entry: its name ends in "/" or "\".
  bool is_directory() const;
  // The decompressed size that the central directory declares.
  std::uint64_t declared_size() const { return declared_size_; }

  // The whole decompressed contents, their CRC-32 tested ("Invalid checksum"). An entry
  // declaring more than `max_size` bytes, or whose data does not end at its declared size, is
  // refused. Call once.
  Result<std::string> read_all(std::uint64_t max_size = kMaxEntrySize);
  // The same into `contents`, which is replaced; what it has allocated already is used again,
  // so that a caller reading entry after entry into one buffer allocates little.
  Result<void> read_all_into(std::string& contents, std::uint64_t max_size = kMaxEntrySize);

 private:
  friend class ZipArchive;
  ZipEntry(std::string name, std::uint64_t declared_size, void* file, ArchiveState* archive)
      : name_(std::move(name)), declared_size_(declared_size), file_(file), archive_(archive) {}

  std::string name_;
  std::uint64_t declared_size_ = 0;
  platform::UniqueHandle<ZipFileTraits> file_;
  ArchiveState* archive_ = nullptr;
};

// An archive whose central directory has been read. Closes its file when it goes away.
class ZipArchive {
 public:
  // Reads the central directory of the archive in `file`, which is read from its start.
  static Result<ZipArchive> open(std::unique_ptr<platform::InputFile> file);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  std::size_t entry_count() const { return entry_count_; }

  // Opens the entry at `index` (central-directory order). Encrypted entries and entries
  // compressed with any method but stored or deflated are refused here, directory entries
  // included.
  Result<ZipEntry> open_entry(std::size_t index);
  // The decoded name of the entry at `index`, as open_entry gives it, without opening it.
  Result<std::string> entry_name(std::size_t index);

 private:
  ZipArchive(std::unique_ptr<ArchiveState> state, std::size_t entry_count);

  std::unique_ptr<ArchiveState> state_;
  std::size_t entry_count_ = 0;
};

}  // namespace tulvo::zip
