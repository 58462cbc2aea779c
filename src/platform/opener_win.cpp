#include <windows.h>
// windows.h first: the shell's headers need its types.
#include <objbase.h>
#include <shellapi.h>

#include "platform/handle_win.h"
#include "platform/opener.h"
#include "platform/wide_win.h"

namespace tulvo::platform {

namespace {

class SystemOpener final : public Opener {
 public:
  OsResult<void> open(std::string_view text) const override {
    if (text.find('\0') != std::string_view::npos) {
      return std::unexpected(OsError::from_code(ERROR_INVALID_PARAMETER));
    }
    // Some handlers are reached through COM; the calling thread may have it set up already,
    // in any mode.
    const ScopedComApartment com;
    const std::wstring file = to_wide(text);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC: the request is handed over before the call returns, on a thread that may not
    // pump messages. FLAG_NO_UI: a failure is reported to the caller, not in a dialog.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = nullptr;       // the handler's default verb ("open" where none is set)
    info.lpFile = file.c_str();  // the whole text, as one item; no parameters
    info.nShow = SW_SHOWNORMAL;
    const bool opened = ShellExecuteExW(&info) != 0;
    DWORD error = opened ? ERROR_SUCCESS : GetLastError();
    if (!opened && error == ERROR_SUCCESS) {
      // Some failures are told only through the old result codes.
      const auto code = reinterpret_cast<INT_PTR>(info.hInstApp);
      error = code == SE_ERR_NOASSOC || code == SE_ERR_ASSOCINCOMPLETE ? ERROR_NO_ASSOCIATION
              : code == SE_ERR_OOM                                     ? ERROR_NOT_ENOUGH_MEMORY
              : code > 0 && code <= 32                                 ? static_cast<DWORD>(code)
                                                                       : ERROR_GEN_FAILURE;
    }
    if (!opened)
      return std::unexpected(OsError::from_code(static_cast<int>(error)));
    return {};
  }
};

}  // namespace

const Opener& system_opener() {
  static const SystemOpener opener;
  return opener;
}

}  // namespace tulvo::platform
