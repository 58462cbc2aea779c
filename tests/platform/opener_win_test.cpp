#include <gtest/gtest.h>
#include <windows.h>

#include <random>

#include "platform/opener.h"
#include "test_child_win.h"
#include "testing/temp_dir.h"

namespace tulvo::platform {
namespace {

using testing::TempDir;

// A URI scheme of the test's own whose handler is the child program, which writes the text
// it was given to a file.
class OpenerWin : public ::testing::Test {
 protected:
  void SetUp() override {
    scheme_ = "tulvo-test-" + std::to_string(std::random_device{}() % 1000000);
    const std::wstring command = L"\"" + to_wide(testing::test_child_program().native()) +
                                 L"\" echo \"" + to_wide(out().native()) + L"\" \"%1\"";
    // The user's own classes, as a program would register itself. Wine's HKEY_CLASSES_ROOT
    // does not show them, so there the machine's classes get the scheme instead.
    root_ = HKEY_CURRENT_USER;
    key_ = L"Software\\Classes\\" + to_wide(scheme_);
    register_scheme(command);
    HKEY seen = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, to_wide(scheme_).c_str(), 0, KEY_READ, &seen) ==
        ERROR_SUCCESS) {
      RegCloseKey(seen);
    } else {
      RegDeleteTreeW(root_, key_.c_str());
      root_ = HKEY_CLASSES_ROOT;
      key_ = to_wide(scheme_);
      register_scheme(command);
    }
  }
  void TearDown() override { RegDeleteTreeW(root_, key_.c_str()); }

  void register_scheme(const std::wstring& command) {
    set_value(key_, nullptr, L"URL:Tirnel Tulvo test");
    set_value(key_, L"URL Protocol", L"");
    set_value(key_ + L"\\shell\\open\\command", nullptr, command);
  }
  void set_value(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    ASSERT_EQ(RegSetKeyValueW(root_, key.c_str(), name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  Path out() const { return dir_.path("opened.bin"); }

  TempDir dir_;
  std::string scheme_;
  HKEY root_ = nullptr;
  std::wstring key_;
};

TEST_F(OpenerWin, HandsTheTextUnchangedAsOneItemToTheSchemesHandler) {
  const std::string text = scheme_ + "://open/main?a=1&b=two words|x^y";
  const auto opened = system_opener().open(text);
  ASSERT_TRUE(opened.has_value()) << opened.error().text();
  ASSERT_TRUE(testing::wait_for_file(out())) << "the handler was not started";
  EXPECT_EQ(testing::split_at_nul(system_file_system().read_whole_file(out()).value()),
            std::vector<std::string>{text});
}

TEST_F(OpenerWin, FailsWithTheSystemsTextWhenNothingCanOpenIt) {
  TempDir dir;
  const auto missing = system_opener().open(dir.path("missing.txt").native());
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().text().ends_with(" (os error 2)")) << missing.error().text();
}

}  // namespace
}  // namespace tulvo::platform
