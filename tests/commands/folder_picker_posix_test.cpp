/*
 * Runs the real folder picker on a system with no display and checks that failing to show the
 * dialog counts as a cancel. The picker itself returns no folder, and pick_game_directory, sent
 * through the system dispatcher, resolves null.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "commands/call.h"
#include "commands/dispatcher.h"
#include "platform/folder_picker.h"

namespace tulvo::commands {
namespace {

// Without a display the dialog cannot be shown, which counts as a cancel: no folder, and
// pick_game_directory answers null instead of failing.
class FolderPickerWithoutDisplay : public ::testing::Test {
 protected:
  // Clearing both display variables and forcing the X11 backend leaves nothing to connect to, so
  // the dialog cannot open.
  void SetUp() override {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
  }
};

TEST_F(FolderPickerWithoutDisplay, GivesNoFolder) {
  EXPECT_EQ(platform::system_folder_picker().pick_folder("Выберите папку s&box"), std::nullopt);
}

TEST_F(FolderPickerWithoutDisplay, PickGameDirectoryAnswersNullThroughTheSystemDispatcher) {
  std::optional<std::string> resolved;
  int answers = 0;
  // The call uses the real system, a null window and a raw payload, and must still be answered
  // exactly once.
  const bool handled =
      dispatch_command_once(CommandCall{"pick_game_directory", RawPayload{"ignored"}, nullptr,
                                        Responder(
                                            [&](std::string text) {
                                              ++answers;
                                              resolved = std::move(text);
                                            },
                                            [&](json::Value) { ++answers; })});
  EXPECT_TRUE(handled);
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(resolved, "null");
}

}  // namespace
}  // namespace tulvo::commands
