#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace tulvo::platform {
namespace {

// Each argument in the written form that the C runtime and CommandLineToArgvW read back as
// that argument. The Windows tests also start a real program with these and read them back.
TEST(WindowsCommandLine, QuotesOnlyWhereNeededAndEscapesByTheStandardRules) {
  struct Case {
    std::string arg, written;
  } const cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\"", "\"\\\"\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},  // trailing backslash doubled
      {"C:\\dir\\", "C:\\dir\\"},                            // unquoted: left alone
      {"a\\\\b", "a\\\\b"},                                  // inner backslashes stay
      {"back\\\"quote", "\"back\\\\\\\"quote\""},            // \" becomes \\\"
      {"two\\\\\" x", "\"two\\\\\\\\\\\" x\""},              // \\" becomes \\\\\"
      {"-connect 127.0.0.1", "\"-connect 127.0.0.1\""},
      {"&|<>^%", "&|<>^%"},  // no shell reads it
      {"Игры", "Игры"},
  };
  for (const auto& c : cases) {
    std::string line;
    append_windows_argument(line, c.arg);
    EXPECT_EQ(line, c.written) << c.arg;
  }
}

TEST(WindowsCommandLine, ProgramComesFirstInQuotesThenEachArgument) {
  EXPECT_EQ(windows_command_line("C:\\Games\\sbox.exe", {}), "\"C:\\Games\\sbox.exe\"");
  EXPECT_EQ(windows_command_line("C:\\My Games\\sbox.exe", {"-a", "", "b c"}),
            "\"C:\\My Games\\sbox.exe\" -a \"\" \"b c\"");
}

}  // namespace
}  // namespace tulvo::platform
