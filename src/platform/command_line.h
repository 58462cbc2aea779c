#pragma once

#include <string>
#include <string_view>
#include <vector>

// The command line of a Windows program. Pure code, built on every system.
namespace tulvo::platform {

// The command line that makes a Windows program read back exactly `args` after its own name,
// by the rules that both the C runtime and CommandLineToArgvW follow: an argument that is
// empty or holds a space, tab, line feed, vertical tab or double quote is put in double
// quotes; inside them a double quote is written as \" with every backslash before it doubled,
// and backslashes before the closing quote are doubled. Other backslashes stay single.
// The program's own name comes first, always in quotes and taken literally (Windows file
// names hold no double quote). Texts are UTF-8 (or WTF-8); only ASCII bytes matter here.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

// Appends one argument to a command line by the rules above, with no separator before it.
void append_windows_argument(std::string& line, std::string_view arg);

}  // namespace tulvo::platform
