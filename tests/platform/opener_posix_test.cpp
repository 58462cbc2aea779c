// The opener on POSIX, with stand-in handlers placed in a PATH of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "game/echo_program.h"
#include "platform/opener.h"
#include "testing/temp_dir.h"

namespace tulvo::platform {
namespace {

using tulvo::testing::echoed_arguments;
using tulvo::testing::place_echo_program;
using tulvo::testing::TempDir;

// Each test runs with PATH holding only its own temporary folder, so xdg-open and gio resolve only
// to echo programs placed there; the destructor puts the old PATH back.
class SystemOpener : public ::testing::Test {
 protected:
  SystemOpener() {
    // getenv returns null when PATH is unset, so the copy is taken only when a value exists.
    if (const char* path = std::getenv("PATH"))
      saved_path_ = path;
    ::setenv("PATH", temp.fs().c_str(), 1);
  }
  ~SystemOpener() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    std::error_code ignored;
    // The error_code overload keeps a missing file from throwing inside the destructor.
    std::filesystem::remove(temp.fs() / "xdg-open.stay", ignored);
  }

  // Constructed before the constructor body runs, so temp.fs() is usable there.
  TempDir temp;

 private:
  std::string saved_path_;
};

// Quotes, &, $(), backticks, | and * would all be rewritten or split by a shell, so getting this
// back as exactly one argument shows that the handler received it directly.
const std::string kText = "steam://run/1//\"-x\" & $(touch pwned); `id` 'q' | more *";

// gio is also on PATH, yet no gio.args may appear: xdg-open is tried first.
TEST_F(SystemOpener, HandsTheTextToXdgOpenAsOneItem) {
  place_echo_program(temp.fs() / "xdg-open");
  place_echo_program(temp.fs() / "gio");
  EXPECT_TRUE(system_opener().open(kText));
  EXPECT_EQ(echoed_arguments(temp.fs() / "xdg-open"), std::vector<std::string>{kText});
  EXPECT_FALSE(std::filesystem::exists(temp.fs() / "gio.args"));
}

// Without xdg-open the text goes to gio as "open -- text", where "--" ends gio's own options.
TEST_F(SystemOpener, UsesGioWithoutXdgOpen) {
  place_echo_program(temp.fs() / "gio");
  EXPECT_TRUE(system_opener().open(kText));
  EXPECT_EQ(echoed_arguments(temp.fs() / "gio"), (std::vector<std::string>{"open", "--", kText}));
}

TEST_F(SystemOpener, HandsATextLikeAnOptionToGioOnly) {
  // xdg-open would take "--version" for its own option and succeed without opening anything.
  place_echo_program(temp.fs() / "xdg-open");
  const std::string text = "--version";
  // With gio missing, the call fails rather than falling back to xdg-open, and the error names gio
  // with ENOENT.
  const auto without_gio = system_opener().open(text);
  ASSERT_FALSE(without_gio);
  EXPECT_EQ(without_gio.error().text(), "cannot start gio: No such file or directory (os error 2)");

  place_echo_program(temp.fs() / "gio");
  EXPECT_TRUE(system_opener().open(text));
  EXPECT_EQ(echoed_arguments(temp.fs() / "gio"), (std::vector<std::string>{"open", "--", text}));
  EXPECT_FALSE(std::filesystem::exists(temp.fs() / "xdg-open.args"));
}

TEST_F(SystemOpener, RefusesATextThatCannotReachTheHandlerWhole) {
  place_echo_program(temp.fs() / "xdg-open");
  const auto opened = system_opener().open(std::string("steam://run/1\0--x", 17));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text(), "cannot start xdg-open: Invalid argument (os error 22)");
  EXPECT_FALSE(std::filesystem::exists(temp.fs() / "xdg-open.args"));
}

TEST_F(SystemOpener, ReportsAHandlerThatFails) {
  place_echo_program(temp.fs() / "xdg-open");
  // The handler's nonzero exit status is turned into a failure that carries the status.
  tulvo::testing::make_echo_exit_with(temp.fs() / "xdg-open", 3);
  const auto opened = system_opener().open("steam://open/main");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text(), "xdg-open failed with exit status 3");
}

TEST_F(SystemOpener, ReportsThatNoHandlerCanBeStarted) {
  // Nothing is on PATH, so both handlers are named in one ENOENT error.
  const auto opened = system_opener().open("steam://open/main");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text(),
            "cannot start xdg-open or gio: No such file or directory (os error 2)");
}

TEST_F(SystemOpener, ReturnsWhileAHandlerStillRuns) {
  place_echo_program(temp.fs() / "xdg-open");
  tulvo::testing::make_echo_stay(temp.fs() / "xdg-open");
  // open succeeds even though the handler has not exited.
  EXPECT_TRUE(system_opener().open("steam://open/main"));
  EXPECT_EQ(echoed_arguments(temp.fs() / "xdg-open"),
            std::vector<std::string>{"steam://open/main"});
}

}  // namespace
}  // namespace tulvo::platform
