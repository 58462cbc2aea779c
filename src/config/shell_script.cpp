#include "config/shell_script.h"

namespace tulvo::config {

namespace {
// The shell provides the script; until it does, the slot holds an empty one.
constexpr char kText[] = "";
}  // namespace

const std::string_view kShellScript{kText, sizeof(kText) - 1};

}  // namespace tulvo::config
