#include "platform/command_line.h"

namespace tulvo::platform {

void append_windows_argument(std::string& line, std::string_view arg) {
  const bool quote = arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string_view::npos;
  if (!quote) {
    line.append(arg);
    return;
  }
  line.push_back('"');
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Each backslash before a quote is doubled, and the quote itself escaped.
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line.push_back(c);
  }
  // Backslashes before the closing quote are doubled so that it stays a closing quote.
  line.append(backslashes * 2, '\\');
  line.push_back('"');
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
  std::string line;
  line.push_back('"');
  line.append(program);
  line.push_back('"');
  for (const std::string& arg : args) {
    line.push_back(' ');
    append_windows_argument(line, arg);
  }
  return line;
}

}  // namespace tulvo::platform
