#include "install/state_file.h"

#include <new>

#include "base/text.h"
#include "install/atomic_write.h"
#include "install/installer_names.h"
#include "install/records_json.h"

namespace tulvo::install {

std::optional<InstallState> load_install_state(const platform::FileSystem& files,
                                               const platform::Path& game_folder) {
  // Every failure, of the read or of the reading, is no state; nothing is reported. A state
  // file too large for the memory left is such a failure too.
  try {
    auto bytes = files.read_whole_file(game_folder.join(kStateFileName));
    if (!bytes)
      return std::nullopt;
    auto state = parse_install_state(*bytes);
    if (!state)
      return std::nullopt;
    return std::move(*state);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

Result<void> save_install_state(const platform::FileSystem& files,
                                const platform::Path& game_folder, InstallState state) {
  const platform::Path state_path = game_folder.join(kStateFileName);
  if (const auto folder = state_path.parent()) {
    if (auto created = files.create_directories(*folder); !created) {
      return fail(fill("Не удалось создать state папку: {}", {created.error().text()}));
    }
  }
  // The writer cannot fail: the text is built whole before anything is written.
  const std::string text = serialize_install_state(state);
  return write_file_atomically(files, state_path, text);
}

}  // namespace tulvo::install
