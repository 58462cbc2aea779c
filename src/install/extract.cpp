#include "install/extract.h"

#include <string>

#include "base/text.h"
#include "install/files.h"
#include "zip/zip_archive.h"

namespace tulvo::install {

Result<std::vector<InstalledFile>> extract_bundle(const platform::FileSystem& files,
                                                  const platform::Path& archive_path,
                                                  const platform::Path& game_folder) {
  auto file = files.open_for_reading(archive_path);
  if (!file)
    return fail(fill("Не удалось открыть tulvo bundle: {}", {file.error().text()}));
  auto archive = zip::ZipArchive::open(*std::move(file));
  if (!archive)
    return fail(fill("Не удалось распаковать tulvo bundle: {}", {archive.error().text}));

  std::vector<InstalledFile> installed;
  for (std::size_t index = 0; index < archive->entry_count(); ++index) {
    // Opened before the directory test: an encrypted or unsupported directory entry fails too.
    auto entry = archive->open_entry(index);
    if (!entry)
      return fail(fill("Не удалось прочитать файл в bundle: {}", {entry.error().text}));
    if (entry->is_directory())
      continue;

    std::string slashed = entry->name();
    for (char& c : slashed) {
      if (c == '\\')
        c = '/';
    }
    auto relative = check_relative_path(slashed);
    if (!relative)
      return std::unexpected(relative.error());
    const platform::Path target = game_folder.join(*relative);

    if (const auto parent = target.parent()) {
      if (auto created = files.create_directories(*parent); !created) {
        return std::unexpected(create_folder_error(created.error()));
      }
    }

    // One entry's contents are held at a time, released before the next entry is read.
    auto contents = entry->read_all();
    if (!contents)
      return fail(fill("Не удалось прочитать {}: {}", {slashed, contents.error().text}));
    std::string digest = sha256_hex(*contents);
    if (auto written = write_file_atomically(files, target, *contents); !written) {
      return std::unexpected(written.error());
    }
    installed.push_back(InstalledFile{*std::move(relative), std::move(digest)});
  }
  if (installed.empty())
    return fail("Tulvo bundle пуст");
  return installed;
}

}  // namespace tulvo::install
