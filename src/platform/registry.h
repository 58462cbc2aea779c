#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tulvo::platform {

// Value types of the Windows registry, by the system's numbers.
enum class RegistryType : std::uint32_t {
  kNone = 0,
  kString = 1,        // REG_SZ
  kExpandString = 2,  // REG_EXPAND_SZ
  kBinary = 3,        // REG_BINARY
  kDword = 4,         // REG_DWORD
  kMultiString = 7,   // REG_MULTI_SZ
  kQword = 11,        // REG_QWORD
};

// A registry value as the system stores it: its type and its raw bytes, whole. Decoding the
// bytes is the caller's business.
struct RegistryValue {
  RegistryType type = RegistryType::kNone;
  std::string data;
};

// Read access to the values under HKEY_CURRENT_USER. Tests replace it with a fake.
class Registry {
 public:
  virtual ~Registry() = default;

  // The value `name` of the key `subkey` under HKEY_CURRENT_USER, read whole; the key is
  // opened with KEY_READ for this one read and closed after it. None when the key cannot be
  // opened or the value cannot be read. On a system without a registry, always none.
  virtual std::optional<RegistryValue> read_current_user_value(std::string_view subkey,
                                                               std::string_view name) const = 0;
};

// The system's registry.
const Registry& system_registry();

}  // namespace tulvo::platform
