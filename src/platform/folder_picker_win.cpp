#include <windows.h>
// windows.h first: the shell's headers need its types.
#include <objbase.h>
#include <shobjidl.h>

#include "platform/folder_picker.h"
#include "platform/handle_win.h"
#include "platform/wide_win.h"

namespace tulvo::platform {

namespace {

std::optional<Path> show_dialog(std::string_view title) {
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.out())))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog->GetOptions(&options)) ||
      FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM))) {
    return std::nullopt;
  }
  if (FAILED(dialog->SetTitle(to_wide(title).c_str())))
    return std::nullopt;
  // No owner window: the dialog is not tied to the program's window. Cancel is a failure too.
  if (FAILED(dialog->Show(nullptr)))
    return std::nullopt;
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.out())))
    return std::nullopt;
  CoTaskMemory<wchar_t> name;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, name.out())) || !name)
    return std::nullopt;
  return path_from_wide(name.get());
}

class SystemFolderPicker final : public FolderPicker {
 public:
  std::optional<Path> pick_folder(std::string_view title) const override {
    // The dialog needs a single-threaded apartment; the window's thread normally has one.
    const ScopedComApartment com;
    return show_dialog(title);
  }
};

}  // namespace

const FolderPicker& system_folder_picker() {
  static const SystemFolderPicker picker;
  return picker;
}

}  // namespace tulvo::platform
