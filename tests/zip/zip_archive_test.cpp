/*
 * Tests for ZipArchive that build archive bytes in memory, then write them to a temporary folder
 * and open them through the real file system. The bytes come from libzip, or from raw_archive when
 * a test needs a flag, method, CRC or size that libzip will not write. Each test then checks entry
 * names, the directory test, the contents or the exact error text. Errors are compared as whole
 * strings, so any change to ZipArchive's wording breaks these tests. Entries are reached by index
 * in the order they were written.
 */
#include "zip/zip_archive.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "zip/zip_writer.h"

namespace tulvo::zip {
namespace {

using testing::kZipBzip2;
using testing::kZipDeflated;
using testing::kZipFlagEncrypted;
using testing::kZipFlagUtf8;
using testing::kZipLzma;
using testing::kZipStored;
using testing::RawEntry;
using testing::TempDir;

class ZipArchiveTest : public ::testing::Test {
 protected:
  // Opens `bytes` written to a file of the temporary folder.
  Result<ZipArchive> open_bytes(const std::string& bytes) {
    // Every call reuses the name "archive.zip", so a second call in the same test overwrites the
    // file written by the first.
    dir_.write("archive.zip", bytes);
    return open_path(dir_.path("archive.zip"));
  }
  Result<ZipArchive> open_path(const platform::Path& path) {
    auto file = platform::system_file_system().open_for_reading(path);
    // EXPECT rather than ASSERT, because googletest's ASSERT macros only compile in functions that
    // return void.
    EXPECT_TRUE(file.has_value()) << file.error().text();
    return ZipArchive::open(*std::move(file));
  }

  // googletest builds a new fixture for each test, so each test gets its own temporary folder.
  TempDir dir_;
};

TEST_F(ZipArchiveTest, ReadsStoredAndDeflatedEntriesOfALibzipArchive) {
  // The 300,000 bytes compress to far fewer, so declared_size below must report the uncompressed
  // length, not the stored length.
  const std::string big(300'000, 'z');
  auto archive = open_bytes(testing::libzip_archive({
      {"stored.txt", "plain bytes", ZIP_CM_STORE},
      {"deep/deflated.bin", big, ZIP_CM_DEFLATE},
      {"empty", "", ZIP_CM_DEFLATE},
  }));
  ASSERT_TRUE(archive) << archive.error().text;
  ASSERT_EQ(archive->entry_count(), 3u);

  // The order matches the list given to libzip, because open_entry counts entries in directory
  // order.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"stored.txt", "plain bytes"}, {"deep/deflated.bin", big}, {"empty", ""}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto entry = archive->open_entry(i);
    ASSERT_TRUE(entry) << entry.error().text;
    EXPECT_EQ(entry->name(), expected[i].first);
    EXPECT_FALSE(entry->is_directory());
    EXPECT_EQ(entry->declared_size(), expected[i].second.size());
    auto contents = entry->read_all();
    ASSERT_TRUE(contents) << contents.error().text;
    EXPECT_EQ(*contents, expected[i].second);
  }
}

// Flag bit 0x0800 alone picks the decoding: UTF-8 with U+FFFD for bad sequences, or code page 437
// without the flag.
TEST_F(ZipArchiveTest, DecodesNamesByTheirUtf8Flag) {
  struct Case {
    std::string raw;
    std::uint16_t flags;
    std::string decoded;
    std::string extra{};
  };
  const std::vector<Case> cases = {
      {"plain/name.txt", 0, "plain/name.txt"},
      {"plain/name.txt", kZipFlagUtf8, "plain/name.txt"},
      // Code page 437: the upper half mapped, control bytes of the lower half kept.
      {"a\x80\x01.txt", 0, "a\u00C7\x01.txt"},
      {"\xE1\xFF\xB0", 0, "\u00DF\u00A0\u2591"},
      // UTF-8 bytes without the flag are code page 437 all the same.
      {"\xC3\xA4.txt", 0, "\u251C\u00F1.txt"},
      {"\xC3\xA4.txt", kZipFlagUtf8, "\u00E4.txt"},
      // Invalid UTF-8 under the flag: each invalid sequence becomes U+FFFD.
      {"a\xFF.txt", kZipFlagUtf8, "a\uFFFD.txt"},
      {"\xC3(\xE2\x82", kZipFlagUtf8, "\uFFFD(\uFFFD"},
      {"ok-\xF0\x9F\x98\x80", kZipFlagUtf8, "ok-\U0001F600"},
      // A Unicode Path extra field changes nothing: the flag alone decides.
      {"caf\x82.txt", 0, "caf\u00E9.txt",
       testing::unicode_path_field("caf\x82.txt", "other-\xC3\xA9.txt")},
      {"flag\xC3\xA4", kZipFlagUtf8, "flag\u00E4",
       testing::unicode_path_field("flag\xC3\xA4", "other")},
      {"dir/file", 0, "dir/file", testing::unicode_path_field("dir/file", "dir/")},
      {"bad\xFF", kZipFlagUtf8, "bad\uFFFD", testing::unicode_path_field("bad\xFF", "other")},
      // A NUL byte stays in the name (the file system refuses it later).
      {std::string("nul\0.txt", 8), 0, std::string("nul\0.txt", 8)},
      {std::string("nul\0\xC3\xA4", 6), kZipFlagUtf8, std::string("nul\0\u00E4", 6)},
  };
  std::vector<RawEntry> entries;
  for (const Case& c : cases)
    entries.push_back({.name = c.raw, .data = "x", .flags = c.flags, .extra = c.extra});
  auto archive = open_bytes(testing::raw_archive(entries));
  ASSERT_TRUE(archive) << archive.error().text;
  ASSERT_EQ(archive->entry_count(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto entry = archive->open_entry(i);
    ASSERT_TRUE(entry) << entry.error().text;
    // For example, "\xC3\xA4.txt" without the flag decodes byte by byte to U+251C and U+00F1,
    // while with the flag the same two bytes decode to U+00E4.
    EXPECT_EQ(entry->name(), cases[i].decoded) << "entry " << i;
    // The flag is cleared only in what libzip is shown; the data still reads.
    auto contents = entry->read_all();
    ASSERT_TRUE(contents) << contents.error().text;
    EXPECT_EQ(*contents, "x");
  }
}

// The last character alone decides. "dir.\\x" holds a backslash in the middle and is a file, while
// "../" counts as a directory even though it names a parent folder.
TEST_F(ZipArchiveTest, TellsDirectoryEntriesByTheirLastCharacter) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"dir/", true},  {"dir\\", true},     {"dir/sub/", true}, {"../", true},
      {"file", false}, {"dir/file", false}, {"dir.\\x", false},
  };
  std::vector<RawEntry> entries;
  for (const auto& [name, directory] : cases)
    entries.push_back({.name = name});
  auto archive = open_bytes(testing::raw_archive(entries));
  ASSERT_TRUE(archive) << archive.error().text;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto entry = archive->open_entry(i);
    ASSERT_TRUE(entry) << entry.error().text;
    EXPECT_EQ(entry->is_directory(), cases[i].second) << cases[i].first;
  }
}

// Two texts are expected. "Not a zip archive" appears when no end record can be found: in empty
// input, in text, or when cutting 10 bytes breaks the 22-byte end record. "Zip archive
// inconsistent" appears when the end record is found but what it points to is absent.
TEST_F(ZipArchiveTest, RefusesWhatIsNoArchive) {
  const std::string good = testing::raw_archive({{.name = "a.txt", .data = "hello world"}});
  // In the last case, the first 20 bytes of the local header are kept before the 22-byte end
  // record, so the directory offset the record gives points past what is left.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not a zip file at all, just text", "invalid Zip archive: Not a zip archive"},
      {"", "invalid Zip archive: Not a zip archive"},
      {good.substr(0, good.size() - 10), "invalid Zip archive: Not a zip archive"},
      // Sizes that say "see the ZIP64 record", with no such record.
      {testing::raw_archive({{.name = "a.txt", .data = "a", .declared_size = 0xFFFFFFFF}}),
       "invalid Zip archive: Zip archive inconsistent"},
      // The end record is there, the directory it points to is cut away.
      {good.substr(0, 20) + good.substr(good.size() - 22),
       "invalid Zip archive: Zip archive inconsistent"},
  };
  for (const auto& [bytes, text] : cases) {
    auto archive = open_bytes(bytes);
    // The byte count is printed to tell which case failed.
    ASSERT_FALSE(archive) << bytes.size();
    EXPECT_EQ(archive.error().text, text) << bytes.size();
  }
}

// An error from the file comes back with its own text, without the "invalid Zip archive:" prefix.
TEST_F(ZipArchiveTest, AnErrorOfTheFileIsItsOwnText) {
  // A file whose length can be had but whose every read fails, as on a disk that went away.
  class UnreadableFile final : public platform::InputFile {
   public:
    platform::OsResult<std::size_t> read(std::span<char>) override {
      return std::unexpected(platform::OsError::other("the device is gone (os error 5)"));
    }
    platform::OsResult<void> seek(std::uint64_t) override { return {}; }
    // A nonzero size lets open get past the length check to its first read, which is where the
    // failure is wanted.
    platform::OsResult<std::uint64_t> size() override { return 4096; }
  };
  auto unreadable = ZipArchive::open(std::make_unique<UnreadableFile>());
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().text, "the device is gone (os error 5)");

  // A folder opens for reading on POSIX, but reading it fails.
  auto file = platform::system_file_system().open_for_reading(dir_.path());
  // Systems that cannot open a folder for reading skip this half rather than fail it.
  if (!file)
    GTEST_SKIP() << "this system opens no folder for reading: " << file.error().text();
  auto archive = ZipArchive::open(*std::move(file));
  ASSERT_FALSE(archive);
  // The expected text is the operating system's message for reading a folder, passed through
  // unchanged.
  EXPECT_EQ(archive.error().text, "Is a directory (os error 21)");
}

// The refusal comes from open_entry, not from open. Entry 0 still opens, so one bad entry leaves
// the rest of the archive usable. Directories with such flags or methods are refused too.
// stored_bytes fills the data because raw_archive compresses only deflate.
TEST_F(ZipArchiveTest, RefusesEncryptedAndOtherwiseCompressedEntriesWhenOpened) {
  const std::string password = "unsupported Zip archive: Password required to decrypt file";
  const std::string method = "unsupported Zip archive: Compression method not supported";
  const std::vector<std::pair<RawEntry, std::string>> cases = {
      {{.name = "secret.txt",
        .data = "x",
        .flags = kZipFlagEncrypted,
        .stored_bytes = std::string(13, '\x5A')},
       password},
      {{.name = "secret-dir/", .flags = kZipFlagEncrypted, .stored_bytes = std::string(12, 'k')},
       password},
      {{.name = "b.bz2", .data = "x", .method = kZipBzip2, .stored_bytes = "BZh91AY&SY"}, method},
      {{.name = "l.xz", .data = "x", .method = kZipLzma, .stored_bytes = "\x09\x14\x05"}, method},
      {{.name = "dir/", .method = kZipLzma}, method},
  };
  for (const auto& [raw, text] : cases) {
    auto archive = open_bytes(testing::raw_archive({{.name = "good.txt", .data = "g"}, raw}));
    ASSERT_TRUE(archive) << archive.error().text;
    // Shows that the good entry before the bad one still opens.
    EXPECT_TRUE(archive->open_entry(0));
    auto entry = archive->open_entry(1);
    ASSERT_FALSE(entry) << raw.name;
    EXPECT_EQ(entry.error().text, text) << raw.name;
  }
}

TEST_F(ZipArchiveTest, RefusesEntriesThatLibzipEncrypted) {
  // A method that the linked libzip cannot write throws; it is reported on standard output and
  // skipped instead of failing the test.
  for (const std::uint16_t encryption : {ZIP_EM_TRAD_PKWARE, ZIP_EM_AES_256}) {
    std::string bytes;
    try {
      bytes = testing::libzip_archive({{"secret.txt", "hidden", ZIP_CM_DEFLATE, encryption}});
    } catch (const std::exception& e) {
      std::cout << "libzip cannot write encryption method " << encryption << ": " << e.what()
                << "\n";
      continue;
    }
    auto archive = open_bytes(bytes);
    ASSERT_TRUE(archive) << archive.error().text;
    auto entry = archive->open_entry(0);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error().text, "unsupported Zip archive: Password required to decrypt file");
  }
}

// The CRC is checked when the contents are read, for stored and deflated data alike, and the error
// text has no prefix.
TEST_F(ZipArchiveTest, TestsTheCrcOfTheContents) {
  for (const std::uint16_t method : {kZipStored, kZipDeflated}) {
    // The data altered after its CRC-32 was taken.
    RawEntry altered{.name = "a.txt",
                     .data = "altered data",
                     .method = method,
                     .crc = testing::crc32_of("original data")};
    auto archive = open_bytes(testing::raw_archive({altered}));
    ASSERT_TRUE(archive) << archive.error().text;
    auto entry = archive->open_entry(0);
    ASSERT_TRUE(entry) << entry.error().text;
    auto contents = entry->read_all();
    ASSERT_FALSE(contents) << method;
    EXPECT_EQ(contents.error().text, "Invalid checksum");
  }
}

// Three cases. "bomb" inflates far past its 1,000 bytes. "short" stores 10 bytes but declares 20,
// so its data ends early and the archive is inconsistent. "long" declares 4 of its 10 bytes, so it
// runs over.
TEST_F(ZipArchiveTest, StopsAtTheDeclaredSize) {
  // A ZIP bomb: 64 MiB of zeros that the directory says are 1,000 bytes. Reading stops after
  // the declared size instead of inflating everything.
  const std::string zeros(64u << 20, '\0');
  auto archive = open_bytes(testing::raw_archive({
      {.name = "bomb", .data = zeros, .method = kZipDeflated, .declared_size = 1000},
      {.name = "short", .data = "0123456789", .method = kZipStored, .declared_size = 20},
      {.name = "long", .data = "0123456789", .method = kZipStored, .declared_size = 4},
  }));
  ASSERT_TRUE(archive) << archive.error().text;
  const std::vector<std::string> texts = {
      "invalid Zip archive: Entry data is longer than its declared size",
      "invalid Zip archive: Zip archive inconsistent",
      "invalid Zip archive: Entry data is longer than its declared size",
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto entry = archive->open_entry(i);
    ASSERT_TRUE(entry) << entry.error().text;
    auto contents = entry->read_all();
    ASSERT_FALSE(contents) << i;
    EXPECT_EQ(contents.error().text, texts[i]) << i;
  }
}

// 3u << 30 is 3,221,225,472 bytes, above the default limit of 2,147,483,648 bytes given in the
// message. The refusal comes from read_all; open_entry still succeeds.
TEST_F(ZipArchiveTest, RefusesAnEntryDeclaredLargerThanTheLimit) {
  // 3 GiB declared; nothing is allocated or read before the refusal.
  auto archive = open_bytes(testing::raw_archive(
      {{.name = "huge", .data = "tiny", .method = kZipDeflated, .declared_size = 3u << 30}}));
  ASSERT_TRUE(archive) << archive.error().text;
  auto entry = archive->open_entry(0);
  ASSERT_TRUE(entry) << entry.error().text;
  auto contents = entry->read_all();
  ASSERT_FALSE(contents);
  EXPECT_EQ(contents.error().text,
            "unsupported Zip archive: Entry of 3221225472 bytes exceeds the limit of 2147483648 "
            "bytes");

  auto small = open_bytes(testing::raw_archive({{.name = "ten", .data = "0123456789"}}));
  ASSERT_TRUE(small);
  auto ten = small->open_entry(0);
  ASSERT_TRUE(ten);
  // An explicit limit of 9 refuses an entry of 10 bytes, and the message reports both numbers.
  auto refused = ten->read_all(9);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text,
            "unsupported Zip archive: Entry of 10 bytes exceeds the limit of 9 bytes");
}

}  // namespace
}  // namespace tulvo::zip
