#include <windows.h>

#include <algorithm>

#include "platform/handle_win.h"
#include "platform/registry.h"
#include "platform/wide_win.h"

namespace tulvo::platform {

namespace {

class SystemRegistry final : public Registry {
 public:
  std::optional<RegistryValue> read_current_user_value(std::string_view subkey,
                                                       std::string_view name) const override {
    // A NUL inside a name would cut it short and read another key or value.
    if (subkey.find('\0') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    ScopedRegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, to_wide(subkey).c_str(), 0, KEY_READ, key.out()) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    const std::wstring value_name = to_wide(name);
    std::optional<RegistryValue> result;
    std::string data(256, '\0');
    for (;;) {
      DWORD type = REG_NONE;
      auto size = static_cast<DWORD>(data.size());
      const LSTATUS status = RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type,
                                              reinterpret_cast<BYTE*>(data.data()), &size);
      if (status == ERROR_MORE_DATA) {
        // The value grew or the buffer was short: `size` is what it needs now.
        data.resize(std::max<std::size_t>(size, data.size() * 2));
        continue;
      }
      if (status == ERROR_SUCCESS) {
        data.resize(size);
        result = RegistryValue{static_cast<RegistryType>(type), std::move(data)};
      }
      break;
    }
    return result;
  }
};

}  // namespace

const Registry& system_registry() {
  static const SystemRegistry registry;
  return registry;
}

}  // namespace tulvo::platform
