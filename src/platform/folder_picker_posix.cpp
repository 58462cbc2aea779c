#include <gtk/gtk.h>

#include <string>

#include "platform/folder_picker.h"
#include "platform/glib_handle_posix.h"

// The folder dialog of GTK 3. Where GTK cannot be started (no display), the dialog counts as
// cancelled.
namespace tulvo::platform {

namespace {

// Lets GTK finish what closing the dialog left to do, so that it disappears at once.
void drain_events() {
  while (gtk_events_pending())
    gtk_main_iteration();
}

class SystemFolderPicker final : public FolderPicker {
 public:
  std::optional<Path> pick_folder(std::string_view title) const override {
    if (!gtk_init_check(nullptr, nullptr))
      return std::nullopt;
    const std::string title_text(title);
    std::optional<Path> folder;
    {
      // No owner window: the dialog is not tied to the program's window.
      const GRef<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
          title_text.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
      if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
        // A local path as the system's own bytes; a folder without one (a remote location)
        // counts as no choice.
        if (const GText name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog.get()))); name) {
          folder = Path::from_native(name.get());
        }
      }
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog.get()));
    }
    drain_events();
    return folder;
  }
};

}  // namespace

const FolderPicker& system_folder_picker() {
  static const SystemFolderPicker picker;
  return picker;
}

}  // namespace tulvo::platform
