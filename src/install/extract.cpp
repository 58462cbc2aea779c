#include "install/extract.h"

#include <set>
#include <string>

#include "base/text.h"
#include "install/atomic_write.h"
#include "install/digest.h"
#include "install/installer_names.h"
#include "install/relative_path.h"
#include "install/write_batch.h"
#include "zip/zip_archive.h"

namespace tulvo::install {

namespace {

// Every file entry whose name the installer keeps for its own files is refused before anything
// is written: written, it would be overwritten by the installer's own bookkeeping, or would
// overwrite it. An entry whose name cannot be read or is refused by check_relative_path is left
// to the extraction, which reports it in its turn.
Result<void> refuse_installer_names(zip::ZipArchive& archive) {
  for (std::size_t index = 0; index < archive.entry_count(); ++index) {
    auto name = archive.entry_name(index);
    if (!name || name->empty() || name->back() == '/' || name->back() == '\\')
      continue;
    auto relative = check_relative_path(with_forward_slashes(*name));
    if (relative && is_installer_name(*relative)) {
      return fail(fill("Файл {} в bundle назван как служебный файл установщика", {*relative}));
    }
  }
  return {};
}

}  // namespace

Result<std::vector<InstalledFile>> extract_bundle(const platform::FileSystem& files,
                                                  const platform::Path& archive_path,
                                                  const platform::Path& game_folder) {
  auto file = files.open_for_reading(archive_path);
  if (!file)
    return fail(fill("Не удалось открыть tulvo bundle: {}", {file.error().text()}));
  return extract_bundle(files, *std::move(file), game_folder);
}

Result<std::vector<InstalledFile>> extract_bundle(const platform::FileSystem& files,
                                                  std::unique_ptr<platform::InputFile> archive_file,
                                                  const platform::Path& game_folder) {
  auto archive = zip::ZipArchive::open(std::move(archive_file));
  if (!archive)
    return fail(fill("Не удалось распаковать tulvo bundle: {}", {archive.error().text}));
  if (auto refused = refuse_installer_names(*archive); !refused)
    return std::unexpected(refused.error());

  WriteBatch batch(files, game_folder);
  // A failure of extraction's own comes after the writes queued before it, which complete
  // first and may fail first.
  const auto stop = [&](ErrorMessage error) -> Result<std::vector<InstalledFile>> {
    if (auto finished = batch.finish(); !finished)
      return std::unexpected(finished.error());
    return std::unexpected(std::move(error));
  };

  std::vector<InstalledFile> installed;
  // Folders known to be there, by path, as long as no write replaced a link to a folder.
  std::set<std::string> known_folders;
  std::size_t replaced_links = 0;
  // One entry's contents at a time, in a buffer used again for each.
  std::string contents;
  for (std::size_t index = 0; index < archive->entry_count(); ++index) {
    // Opened before the directory test: an encrypted or unsupported directory entry fails too.
    auto entry = archive->open_entry(index);
    if (!entry)
      return stop(
          ErrorMessage{fill("Не удалось прочитать файл в bundle: {}", {entry.error().text})});
    if (entry->is_directory())
      continue;

    const std::string name = with_forward_slashes(entry->name());
    auto relative = check_relative_path(name);
    if (!relative)
      return stop(relative.error());
    const platform::Path target = game_folder.join(*relative);
    if (batch.replaced_links_to_folders() != replaced_links) {
      replaced_links = batch.replaced_links_to_folders();
      known_folders.clear();
    }

    if (const auto parent = target.parent(); parent && !known_folders.contains(parent->native())) {
      // A folder is made only once the writes before are in place, so that a failure among
      // them leaves no folder that extraction one file at a time would not have made.
      if (!files.is_directory(*parent)) {
        if (auto settled = batch.settle(); !settled)
          return stop(settled.error());
        if (auto created = files.create_directories(*parent); !created)
          return stop(create_folder_error(created.error()));
      }
      known_folders.insert(parent->native());
    }

    if (auto read = entry->read_all_into(contents); !read)
      return stop(ErrorMessage{fill("Не удалось прочитать {}: {}", {name, read.error().text})});
    std::string digest = sha256_hex(contents);
    if (auto written = batch.write(*relative, contents); !written)
      return stop(written.error());
    installed.push_back(InstalledFile{*std::move(relative), std::move(digest)});
  }
  if (auto finished = batch.finish(); !finished)
    return std::unexpected(finished.error());
  if (installed.empty())
    return fail("Tulvo bundle пуст");
  return installed;
}

}  // namespace tulvo::install
