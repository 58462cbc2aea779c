#include "platform/registry.h"

namespace tulvo::platform {

namespace {

// This system has no registry: every value is missing.
class NoRegistry final : public Registry {
 public:
  std::optional<RegistryValue> read_current_user_value(std::string_view,
                                                       std::string_view) const override {
    return std::nullopt;
  }
};

}  // namespace

const Registry& system_registry() {
  static const NoRegistry registry;
  return registry;
}

}  // namespace tulvo::platform
