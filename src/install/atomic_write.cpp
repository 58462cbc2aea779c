#include "install/atomic_write.h"

#include <string>

#include "base/text.h"
#include "install/installer_names.h"

namespace tulvo::install {

using platform::Path;

Path temporary_path_for(const Path& target) {
  const std::string& text = target.native();
  std::size_t name_start = text.size();
  while (name_start > 0 && !platform::is_separator(text[name_start - 1]))
    --name_start;
  const std::string_view name = std::string_view(text).substr(name_start);

  // The extension is the text after the last "."; a name whose only "." is its first
  // character has none.
  const std::size_t dot = name.rfind('.');
  std::string temporary = text.substr(0, name_start);
  if (dot == std::string_view::npos || dot == 0) {
    temporary.append(name);
  } else {
    temporary.append(name.substr(0, dot));
  }
  temporary.append(".").append(kTemporaryExtension);
  return Path::from_native(std::move(temporary));
}

ErrorMessage write_error(const Path& temporary, const platform::OsError& cause) {
  return ErrorMessage{fill("Не удалось записать {}: {}", {temporary.lossy_text(), cause.text()})};
}

ErrorMessage flush_error(const Path& temporary, const platform::OsError& cause) {
  return ErrorMessage{fill("Не удалось сохранить {}: {}", {temporary.lossy_text(), cause.text()})};
}

ErrorMessage replace_error(const Path& target, const platform::OsError& cause) {
  return ErrorMessage{fill("Не удалось заменить {}: {}", {target.lossy_text(), cause.text()})};
}

ErrorMessage create_folder_error(const platform::FolderError& cause) {
  return ErrorMessage{fill("Не удалось создать папку: {}", {cause.text()})};
}

Result<void> write_file_atomically(const platform::FileSystem& files, const Path& target,
                                   std::string_view data) {
  const Path temporary = temporary_path_for(target);
  // Made anew, never opened through what had its name: a link, or a second name of another
  // file, left there would have the data written outside the target's folder.
  auto created = files.replace_with_new(temporary);
  if (!created)
    return std::unexpected(write_error(temporary, created.error()));
  // From here on a failure leaves no temporary file behind; the target keeps what it had.
  const auto abandon = [&](ErrorMessage error) {
    created->reset();  // closed first: Windows removes no name that is still open
    (void)files.remove_file(temporary);
    return std::unexpected(std::move(error));
  };
  platform::OutputFile& file = **created;
  if (auto written = file.write_all(data); !written)
    return abandon(write_error(temporary, written.error()));
  if (auto flushed = file.flush_to_disk(); !flushed)
    return abandon(flush_error(temporary, flushed.error()));
  // The data is on the device; a failing close can lose nothing more.
  (void)file.close();
  if (auto renamed = files.rename_replacing(temporary, target); !renamed)
    return abandon(replace_error(target, renamed.error()));
  return {};
}

}  // namespace tulvo::install
