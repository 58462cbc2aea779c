// Extraction of an arbitrary bundle into a temporary game folder.
//
// Invariants, checked on the whole folder tree around the game folder after each run:
// nothing is written outside the game folder; inside it, only files (or their temporary
// files) and folders named by entries that check_relative_path accepted; no links; a file
// that an extraction reports holds the contents whose digest it reports.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "install/atomic_write.h"
#include "install/digest.h"
#include "install/extract.h"
#include "install/relative_path.h"
#include "platform/file.h"
#include "platform/path.h"
#include "zip/zip_archive.h"
#include "zip_files.h"

using namespace tulvo;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSentinel = "outside the game folder";

// An accepted name as the file system shows it: no empty or "." components.
std::string normalised(std::string_view name) {
  std::string out;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos)
      end = name.size();
    const std::string_view component = name.substr(start, end - start);
    if (!component.empty() && component != ".") {
      if (!out.empty())
        out += '/';
      out += component;
    }
    start = end + 1;
  }
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the entries of the archive allow extraction to leave in the game folder.
struct Allowed {
  std::set<std::string> files;    // accepted names and their temporary files
  std::set<std::string> folders;  // every folder above an accepted name
};

Allowed allowed_names(const fs::path& archive_path) {
  Allowed allowed;
  auto file = tulvo::platform::system_file_system().open_for_reading(
      platform::Path::from_native(archive_path.string()));
  if (!file)
    return allowed;
  auto archive = zip::ZipArchive::open(*std::move(file));
  if (!archive)
    return allowed;
  for (std::size_t index = 0; index < archive->entry_count(); ++index) {
    auto entry = archive->open_entry(index);
    if (!entry || entry->is_directory())
      continue;
    auto relative = install::check_relative_path(entry->name());
    if (!relative)
      continue;
    const std::string name = normalised(*relative);
    allowed.files.insert(name);
    allowed.files.insert(install::temporary_path_for(platform::Path::from_native(name)).native());
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      allowed.folders.insert(name.substr(0, slash));
    }
  }
  return allowed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // root/bundle.zip, root/outer/sentinel, root/outer/game/...
  const fs::path& root = fuzz::process_folder("tulvo-fuzz-extract");
  const fs::path archive_path = root / "bundle.zip";
  const fs::path outer = root / "outer";
  const fs::path game = outer / "game";
  fs::remove_all(outer);
  fs::create_directories(game);
  fuzz::write_input(outer / "sentinel", kSentinel);
  fuzz::write_input(archive_path, std::string_view(reinterpret_cast<const char*>(data), size));

  const auto result = install::extract_bundle(tulvo::platform::system_file_system(),
                                              platform::Path::from_native(archive_path.string()),
                                              platform::Path::from_native(game.string()));
  const Allowed allowed = allowed_names(archive_path);

  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    const std::string relative = path.lexically_relative(root).generic_string();
    fuzz::check(!it->is_symlink(), "extraction made a link", relative);
    if (relative == "bundle.zip" || relative == "outer" || relative == "outer/sentinel" ||
        relative == "outer/game") {
      continue;
    }
    fuzz::check(relative.starts_with("outer/game/"), "extraction wrote outside the game folder",
                relative);
    const std::string inside = relative.substr(std::string_view("outer/game/").size());
    if (it->is_directory()) {
      fuzz::check(allowed.folders.contains(inside), "extraction made an unaccepted folder", inside);
    } else {
      fuzz::check(allowed.files.contains(inside), "extraction wrote an unaccepted name", inside);
    }
  }
  fuzz::check(read_file(outer / "sentinel") == kSentinel,
              "the file beside the game folder changed");

  if (result) {
    fuzz::check(!result->empty(), "an extraction reported no files");
    std::map<std::string, std::string> last_digest;
    for (const install::InstalledFile& installed : *result) {
      const std::string name = normalised(installed.path);
      fuzz::check(allowed.files.contains(name), "an extraction reported an unaccepted name",
                  installed.path);
      last_digest[name] = installed.sha256;
    }
    for (const auto& [name, digest] : last_digest) {
      fuzz::check(install::sha256_hex(read_file(game / name)) == digest,
                  "an extracted file does not hold what its digest says", name);
    }
  }
  return 0;
}
