#pragma once

#include <string_view>

namespace tulvo::config {

// The shell's script interface, injected into every page of window `main`: it defines the
// global object through which the page calls commands. The shell owns its content (see
// shell_script.cpp); the context references it, never copies it.
extern const std::string_view kShellScript;

}  // namespace tulvo::config
