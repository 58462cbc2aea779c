// The ZIP reader on arbitrary archive bytes: the end record search, our own walk of the
// central directory and libzip behind it, every entry opened and read.
//
// Invariants: nothing crashes or reads out of bounds; every entry name, decoded from UTF-8 or
// code page 437, is valid UTF-8; an entry that reads gives exactly its declared size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fuzz_support.h"
#include "platform/file.h"
#include "platform/path.h"
#include "zip/zip_archive.h"
#include "zip_files.h"

using namespace tulvo;

namespace {

// Entries larger than this are refused by the harness's reads, to keep each run short; the
// reader's own limit is tested by the limit's refusal, which is the same code.
constexpr std::uint64_t kReadLimit = std::uint64_t{16} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto path = fuzz::process_folder("tulvo-fuzz-zip") / "input.zip";
  fuzz::write_input(path, bytes);

  auto file = tulvo::platform::system_file_system().open_for_reading(
      platform::Path::from_native(path.string()));
  fuzz::check(file.has_value(), "the input file does not open");
  auto archive = zip::ZipArchive::open(*std::move(file));
  if (!archive)
    return 0;
  for (std::size_t index = 0; index < archive->entry_count(); ++index) {
    auto entry = archive->open_entry(index);
    if (!entry)
      continue;
    fuzz::check(is_valid_utf8(entry->name()), "an entry name is not valid UTF-8", entry->name());
    (void)entry->is_directory();
    auto contents = entry->read_all(kReadLimit);
    if (contents) {
      fuzz::check(contents->size() == entry->declared_size(),
                  "an entry read gives other than its declared size");
    }
  }
  return 0;
}
