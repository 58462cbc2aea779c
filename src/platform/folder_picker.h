#pragma once

#include <optional>
#include <string_view>

#include "platform/path.h"

namespace tulvo::platform {

// The system's dialog for choosing one folder. Tests replace it with a fake.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;

  // Shows the dialog with the title, no start folder, no file name, no filter and no owner
  // window, and returns once it has closed: the chosen folder, or none when the user
  // cancelled or the dialog could not be shown.
  virtual std::optional<Path> pick_folder(std::string_view title) const = 0;
};

// The system's folder picker.
const FolderPicker& system_folder_picker();

}  // namespace tulvo::platform
