#include "zip/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "base/text.h"

namespace tulvo::zip {

namespace {

constexpr char kPasswordRequired[] = "unsupported Zip archive: Password required to decrypt file";
constexpr char kMethodNotSupported[] = "unsupported Zip archive: Compression method not supported";
constexpr char kInvalidChecksum[] = "Invalid checksum";

constexpr std::uint16_t kUtf8Flag = 0x0800;  // general-purpose bit 11

// An archive open for reading. Reading only: discarded, with nothing to write back, which frees
// its source too.
using UniqueArchive = platform::UniquePointer<zip_t, zip_discard>;

// A source of archive bytes until an archive opened on it takes it over.
using UniqueSource = platform::UniquePointer<zip_source_t, zip_source_free>;

// libzip's record of a failure, set up and torn down with its owner.
class ZipError {
 public:
  ZipError() { zip_error_init(&error_); }
  ~ZipError() { zip_error_fini(&error_); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;

  zip_error_t* get() { return &error_; }

 private:
  zip_error_t error_;
};

std::uint16_t le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    static_cast<std::uint8_t>(b[at + 1]) << 8);
}
std::uint32_t le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(le16(b, at)) | static_cast<std::uint32_t>(le16(b, at + 2))
                                                       << 16;
}
std::uint64_t le64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(le32(b, at)) | static_cast<std::uint64_t>(le32(b, at + 4))
                                                       << 32;
}

// Up to `length` bytes at `offset`; fewer at the end of the file.
platform::OsResult<std::string> read_at(platform::InputFile& file, std::uint64_t offset,
                                        std::size_t length) {
  if (auto sought = file.seek(offset); !sought)
    return std::unexpected(sought.error());
  std::string bytes(length, '\0');
  std::size_t filled = 0;
  while (filled < length) {
    auto got = file.read(std::span<char>(bytes.data() + filled, length - filled));
    if (!got)
      return std::unexpected(got.error());
    if (*got == 0)
      break;
    filled += *got;
  }
  bytes.resize(filled);
  return bytes;
}

// An entry's name as the central directory stores it, with its general-purpose flags. libzip
// gives neither the flags nor the stored bytes of every name (it turns a NUL byte into a space),
// so we read them ourselves.
struct StoredName {
  std::uint16_t flags;
  std::string raw;
};

// Bits of a byte of the file that libzip is shown cleared.
struct HiddenBits {
  std::uint64_t offset;
  std::uint8_t bits;
};

// Our own reading of the central directory. Some of it libzip must not see, because it would
// read a name otherwise than the entry's flag says:
// - a name or comment flagged as UTF-8 (general-purpose bit 11) that is not valid UTF-8 makes
//   libzip refuse the whole archive; we read such a name with U+FFFD in place of the invalid
//   sequences instead, so libzip is shown the entry with the flag cleared;
// - an Info-ZIP Unicode Path extra field makes libzip give the name stored there in place of
//   the entry's own; libzip is shown the field under another, unknown id.
struct StoredDirectory {
  std::vector<StoredName> names;   // by index
  std::vector<HiddenBits> hidden;  // by offset
};

constexpr std::uint16_t kUnicodePathField = 0x7075;

// Reads the central directory `cd` (at `cd_offset` in the file), or gives none when it does not
// hold `count` well-formed entries.
std::optional<StoredDirectory> walk_central_directory(std::string_view cd, std::uint64_t cd_offset,
                                                      std::uint64_t count) {
  StoredDirectory directory;
  std::size_t at = 0;
  for (std::uint64_t index = 0; index < count; ++index) {
    if (cd.size() - at < 46 || le32(cd, at) != 0x02014b50)
      return std::nullopt;
    const std::uint16_t flags = le16(cd, at + 8);
    const std::size_t name_length = le16(cd, at + 28);
    const std::size_t extra_length = le16(cd, at + 30);
    const std::size_t comment_length = le16(cd, at + 32);
    const std::size_t length = 46 + name_length + extra_length + comment_length;
    if (cd.size() - at < length)
      return std::nullopt;
    const std::string_view name = cd.substr(at + 46, name_length);
    const std::size_t extra_at = at + 46 + name_length;
    const std::string_view extra = cd.substr(extra_at, extra_length);
    const std::string_view comment = cd.substr(extra_at + extra_length, comment_length);
    directory.names.push_back({flags, std::string(name)});
    if ((flags & kUtf8Flag) != 0 && (!is_valid_utf8(name) || !is_valid_utf8(comment))) {
      directory.hidden.push_back({cd_offset + at + 9, static_cast<std::uint8_t>(kUtf8Flag >> 8)});
    }
    for (std::size_t field = 0; extra.size() - field >= 4;) {
      if (le16(extra, field) == kUnicodePathField) {
        // The low byte of the id: 0x7075 becomes 0x7000, which libzip does not know.
        directory.hidden.push_back({cd_offset + extra_at + field, kUnicodePathField & 0xFF});
      }
      field += 4 + std::size_t{le16(extra, field + 2)};
      if (field > extra.size())
        break;
    }
    at += length;
  }
  return directory;
}

// Finds the end-of-central-directory record (the last one that describes a well-formed
// directory, ZIP64 included) and reads its directory. Anything malformed yields an empty
// reading: libzip then judges the archive itself.
platform::OsResult<StoredDirectory> read_stored_directory(platform::InputFile& file,
                                                          std::uint64_t size) {
  constexpr std::size_t kEndRecord = 22;
  const std::size_t tail_length =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecord + 0xFFFF));
  const std::uint64_t tail_offset = size - tail_length;
  auto tail = read_at(file, tail_offset, tail_length);
  if (!tail)
    return std::unexpected(tail.error());
  if (tail->size() < kEndRecord)
    return {};

  for (std::size_t at = tail->size() - kEndRecord + 1; at-- > 0;) {
    if (le32(*tail, at) != 0x06054b50)
      continue;
    std::uint64_t count = le16(*tail, at + 10);
    std::uint64_t cd_size = le32(*tail, at + 12);
    std::uint64_t cd_offset = le32(*tail, at + 16);
    if (count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) {
      const std::uint64_t end_offset = tail_offset + at;
      if (end_offset < 20)
        continue;
      auto locator = read_at(file, end_offset - 20, 20);
      if (!locator)
        return std::unexpected(locator.error());
      if (locator->size() < 20 || le32(*locator, 0) != 0x07064b50)
        continue;
      auto record = read_at(file, le64(*locator, 8), 56);
      if (!record)
        return std::unexpected(record.error());
      if (record->size() < 56 || le32(*record, 0) != 0x06064b50)
        continue;
      count = le64(*record, 32);
      cd_size = le64(*record, 40);
      cd_offset = le64(*record, 48);
    }
    if (cd_offset > size || cd_size > size - cd_offset)
      continue;
    auto cd = read_at(file, cd_offset, static_cast<std::size_t>(cd_size));
    if (!cd)
      return std::unexpected(cd.error());
    if (auto found = walk_central_directory(*cd, cd_offset, count))
      return *std::move(found);
  }
  return {};
}

bool has_non_ascii(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
}

}  // namespace

// The archive file as libzip sees it: a seekable source that reads through our own file, so
// that an error of the file keeps its own text.
struct ArchiveState {
  explicit ArchiveState(std::unique_ptr<platform::InputFile> input) : file(std::move(input)) {}
  ArchiveState(const ArchiveState&) = delete;
  ArchiveState& operator=(const ArchiveState&) = delete;

  std::unique_ptr<platform::InputFile> file;
  std::uint64_t size = 0;
  std::uint64_t position = 0;                  // where libzip reads next
  std::optional<std::uint64_t> file_position;  // where the file stands, when known
  ZipError error;
  std::optional<platform::OsError> file_error;  // the last failure of the file itself
  StoredDirectory directory;                    // what libzip is not shown
  // Last, so that it goes first: closing it may still call back into the members above.
  UniqueArchive archive;

  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    return static_cast<ArchiveState*>(self)->handle(data, length, cmd);
  }

  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        position = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return read(static_cast<char*>(data), length);
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, error.get());
        if (stat == nullptr)
          return -1;
        zip_stat_init(stat);
        stat->size = size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(error.get(), data, length);
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t target =
            zip_source_seek_compute_offset(position, size, data, length, error.get());
        if (target < 0)
          return -1;
        position = static_cast<std::uint64_t>(target);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(position);
      case ZIP_SOURCE_ACCEPT_EMPTY:
        return 0;  // an empty file is no archive
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
            ZIP_SOURCE_ACCEPT_EMPTY, static_cast<zip_source_cmd_t>(-1));
      default:
        zip_error_set(error.get(), ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_int64_t file_failed(platform::OsError cause) {
    zip_error_set(error.get(), ZIP_ER_READ, cause.code());
    file_error = std::move(cause);
    file_position.reset();
    return -1;
  }

  zip_int64_t read(char* buffer, zip_uint64_t length) {
    if (position >= size)
      return 0;
    length = std::min<zip_uint64_t>(length, size - position);
    if (file_position != position) {
      if (auto sought = file->seek(position); !sought)
        return file_failed(sought.error());
      file_position = position;
    }
    zip_uint64_t filled = 0;
    while (filled < length) {
      auto got =
          file->read(std::span<char>(buffer + filled, static_cast<std::size_t>(length - filled)));
      if (!got)
        return file_failed(got.error());
      if (*got == 0)
        break;
      filled += *got;
    }
    const auto first = std::lower_bound(
        directory.hidden.begin(), directory.hidden.end(), position,
        [](const HiddenBits& hidden, std::uint64_t offset) { return hidden.offset < offset; });
    for (auto it = first; it != directory.hidden.end() && it->offset < position + filled; ++it) {
      buffer[it->offset - position] &= static_cast<char>(~it->bits);
    }
    position += filled;
    *file_position += filled;
    return static_cast<zip_int64_t>(filled);
  }

  // The text of a failure that libzip reported in `failure`.
  std::string describe(zip_error_t* failure) {
    if (file_error) {
      std::string text = file_error->text();
      file_error.reset();
      return text;
    }
    switch (zip_error_code_zip(failure)) {
      case ZIP_ER_CRC:
        return kInvalidChecksum;
      case ZIP_ER_COMPNOTSUPP:
        return kMethodNotSupported;
      case ZIP_ER_ENCRNOTSUPP:
      case ZIP_ER_NOPASSWD:
      case ZIP_ER_WRONGPASSWD:
        return kPasswordRequired;
      default:
        return fill("invalid Zip archive: {}", {zip_error_strerror(failure)});
    }
  }

  // The decoded name of the entry that libzip names `libzip_raw`: from our own reading of the
  // directory when it names the same entry. Otherwise (libzip chose another end record)
  // libzip's strict decoding tells the flag: it gives a non-ASCII name unchanged only when the
  // name is flagged as UTF-8, and converted from code page 437 otherwise.
  std::string decoded_name(std::size_t index, std::string_view libzip_raw) {
    if (index < directory.names.size()) {
      const StoredName& stored = directory.names[index];
      if (std::ranges::equal(stored.raw, libzip_raw, [](char ours, char theirs) {
            return ours == theirs || (ours == '\0' && theirs == ' ');
          })) {
        return decode_entry_name(stored.raw, (stored.flags & kUtf8Flag) != 0);
      }
    }
    if (!has_non_ascii(libzip_raw))
      return std::string(libzip_raw);  // both readings agree
    const char* strict = zip_get_name(archive.get(), index, ZIP_FL_ENC_STRICT);
    return decode_entry_name(libzip_raw, strict != nullptr && libzip_raw == strict);
  }
};

ZipArchive::ZipArchive(std::unique_ptr<ArchiveState> state, std::size_t entry_count)
    : state_(std::move(state)), entry_count_(entry_count) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::open(std::unique_ptr<platform::InputFile> file) {
  auto state = std::make_unique<ArchiveState>(std::move(file));
  auto size = state->file->size();
  if (!size)
    return fail(size.error().text());
  state->size = *size;
  auto directory = read_stored_directory(*state->file, state->size);
  if (!directory)
    return fail(directory.error().text());
  state->directory = *std::move(directory);
  state->file_position.reset();

  ZipError error;
  UniqueSource source(
      zip_source_function_create(&ArchiveState::callback, state.get(), error.get()));
  UniqueArchive archive(source ? zip_open_from_source(source.get(), ZIP_RDONLY, error.get())
                               : nullptr);
  if (!archive) {
    // While the directory is read, "No such file" can only mean a record that the directory
    // promised and does not hold (such as ZIP64 sizes); say what that is.
    if (zip_error_code_zip(error.get()) == ZIP_ER_NOENT)
      zip_error_set(error.get(), ZIP_ER_INCONS, 0);
    return fail(state->describe(error.get()));
  }
  (void)source.release();  // the archive has taken it over
  state->archive = std::move(archive);
  const zip_int64_t count = zip_get_num_entries(state->archive.get(), 0);
  return ZipArchive(std::move(state), static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
}

Result<ZipEntry> ZipArchive::open_entry(std::size_t index) {
  ArchiveState& state = *state_;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(state.archive.get(), index, 0, &stat) != 0) {
    return fail(state.describe(zip_get_error(state.archive.get())));
  }
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
    return fail(kPasswordRequired);
  }
  if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 && stat.comp_method != ZIP_CM_STORE &&
      stat.comp_method != ZIP_CM_DEFLATE) {
    return fail(kMethodNotSupported);
  }
  auto name = entry_name(index);
  if (!name)
    return std::unexpected(name.error());

  zip_file_t* file = zip_fopen_index(state.archive.get(), index, 0);
  if (file == nullptr)
    return fail(state.describe(zip_get_error(state.archive.get())));
  const std::uint64_t size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
  return ZipEntry(*std::move(name), size, file, &state);
}

Result<std::string> ZipArchive::entry_name(std::size_t index) {
  const char* raw = zip_get_name(state_->archive.get(), index, ZIP_FL_ENC_RAW);
  if (raw == nullptr)
    return fail(state_->describe(zip_get_error(state_->archive.get())));
  return state_->decoded_name(index, raw);
}

void ZipFileTraits::close(Value file) {
  (void)zip_fclose(static_cast<zip_file_t*>(file));
}

bool ZipEntry::is_directory() const {
  return !name_.empty() && (name_.back() == '/' || name_.back() == '\\');
}

Result<std::string> ZipEntry::read_all(std::uint64_t max_size) {
  std::string contents;
  if (auto read = read_all_into(contents, max_size); !read)
    return std::unexpected(read.error());
  return contents;
}

Result<void> ZipEntry::read_all_into(std::string& contents, std::uint64_t max_size) {
  contents.clear();
  if (declared_size_ > max_size) {
    return fail(fill("unsupported Zip archive: Entry of {} bytes exceeds the limit of {} bytes",
                     {std::to_string(declared_size_), std::to_string(max_size)}));
  }
  auto* file = static_cast<zip_file_t*>(file_.get());
  const auto failure = [&] { return fail(archive_->describe(zip_file_get_error(file))); };

  // The data is read straight into place, in steps that double the amount held so far, up to
  // the declared size: memory follows the data actually present, so a small archive that
  // declares a huge entry cannot make us allocate what it does not hold. The data must end
  // exactly at the declared size; the last, empty read is what makes libzip test the CRC-32.
  constexpr std::size_t kFirstStep = std::size_t{1} << 20;
  const auto declared = static_cast<std::size_t>(declared_size_);
  bool read_failed = false;
  bool ended = false;
  try {
    while (!read_failed && !ended && contents.size() < declared) {
      const std::size_t start = contents.size();
      const std::size_t step = std::min(declared - start, std::max(start, kFirstStep));
      contents.resize_and_overwrite(start + step, [&](char* buffer, std::size_t length) {
        std::size_t filled = start;
        while (filled < length) {
          const zip_int64_t got = zip_fread(file, buffer + filled, length - filled);
          if (got < 0) {
            read_failed = true;
            break;
          }
          if (got == 0) {
            ended = true;
            break;
          }
          filled += static_cast<std::size_t>(got);
        }
        return filled;
      });
    }
  } catch (const std::bad_alloc&) {
    return fail(fill("unsupported Zip archive: Entry of {} bytes cannot be held in memory",
                     {std::to_string(declared_size_)}));
  }
  if (read_failed)
    return failure();
  if (contents.size() < declared_size_) {
    return fail("invalid Zip archive: Entry data is shorter than its declared size");
  }
  char probe;
  const zip_int64_t beyond = zip_fread(file, &probe, 1);
  if (beyond < 0)
    return failure();
  if (beyond > 0)
    return fail("invalid Zip archive: Entry data is longer than its declared size");
  return {};
}

}  // namespace tulvo::zip
