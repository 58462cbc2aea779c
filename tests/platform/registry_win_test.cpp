/*
 * Checks registry reads under the current user against values the test writes itself, either
 * through RegSetValueExW or through the system's reg.exe. The RegistryWin fixture creates a fresh
 * key with a random numeric suffix in SetUp and deletes its whole tree in TearDown, so each test
 * starts empty and separate runs do not share values. Each read must return the stored type tag
 * and the bytes as stored, including odd lengths, a missing terminator and very long data, while
 * missing keys, missing values and a name carrying a NUL give no value.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/registry.h"
#include "platform/wide_win.h"

namespace tulvo::platform {
namespace {

using namespace std::literals;

// A key of its own under HKEY_CURRENT_USER\Software, removed with its values afterwards.
class RegistryWin : public ::testing::Test {
 protected:
  void SetUp() override {
    // random_device gives a different number per run, so concurrent or leftover runs use separate
    // keys; the handle is opened for writing only, since reads go through system_registry by
    // subkey name.
    subkey_ = "Software\\TirnelTulvoTest\\" + std::to_string(std::random_device{}());
    // The subkey is ASCII only, so widening each char one by one gives the right UTF-16 name.
    const std::wstring wide(subkey_.begin(), subkey_.end());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    if (key_ != nullptr)
      RegCloseKey(key_);
    const std::wstring wide(subkey_.begin(), subkey_.end());
    // The tree is deleted by name with its values and any subkeys; the result is not checked, so a
    // key that was never created leaves nothing to fail on.
    RegDeleteTreeW(HKEY_CURRENT_USER, wide.c_str());
  }

  // Stores the bytes exactly as given, under the given type; a failed ASSERT here returns only
  // from this helper, so the calling test continues.
  void set(const wchar_t* name, DWORD type, const std::string& bytes) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  // Reinterprets UTF-16 units as raw bytes, two per unit in the machine's byte order, which is the
  // form the registry stores string values in.
  static std::string bytes_of(std::u16string_view units) {
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
  }

  std::string subkey_;
  HKEY key_ = nullptr;
};

// OddLength stores three bytes under REG_SZ, half a UTF-16 unit past a whole one, and Empty stores
// zero bytes; both must come back byte for byte, and the case with an empty name is the key's
// default value.
TEST_F(RegistryWin, ReadsTheTypeAndTheRawBytesOfEveryKind) {
  struct Case {
    const wchar_t* name;
    DWORD type;
    RegistryType read_type;
    std::string bytes;
  } const cases[] = {
      {L"SteamPath", REG_SZ, RegistryType::kString, bytes_of(u"c:/program files (x86)/steam\0"sv)},
      {L"Expand", REG_EXPAND_SZ, RegistryType::kExpandString,
       bytes_of(u"%ProgramFiles%\\Steam\0"sv)},
      {L"Multi", REG_MULTI_SZ, RegistryType::kMultiString, bytes_of(u"C:\\a\0D:\\b\0\0"sv)},
      {L"Dword", REG_DWORD, RegistryType::kDword, std::string("\x01\x00\x00\x00", 4)},
      {L"Qword", REG_QWORD, RegistryType::kQword, std::string(8, '\x07')},
      {L"Binary", REG_BINARY, RegistryType::kBinary, std::string("\x00\xFF\x10", 3)},
      {L"OddLength", REG_SZ, RegistryType::kString, std::string("a\0b", 3)},
      {L"Empty", REG_SZ, RegistryType::kString, ""},
      {L"", REG_SZ, RegistryType::kString, bytes_of(u"default value\0"sv)},
  };
  for (const auto& c : cases)
    set(c.name, c.type, c.bytes);
  for (const auto& c : cases) {
    const std::wstring wname(c.name);
    // The names here are ASCII, so narrowing each wide char gives the UTF-8 name the reader takes.
    const std::string name(wname.begin(), wname.end());
    const auto value = system_registry().read_current_user_value(subkey_, name);
    ASSERT_TRUE(value.has_value()) << name;
    EXPECT_EQ(value->type, c.read_type) << name;
    EXPECT_EQ(value->data, c.bytes) << name;
  }
}

// Runs the system's reg.exe with the arguments and gives its exit code, or -1 when it did not
// run to its end.
int run_reg(const std::vector<std::string>& args) {
  std::wstring system(MAX_PATH, L'\0');
  // GetSystemDirectoryW returns the number of characters copied, so the resize drops the unused
  // tail of the MAX_PATH buffer.
  system.resize(GetSystemDirectoryW(system.data(), MAX_PATH));
  const Path program = path_from_wide(system).join("reg.exe");
  // windows_command_line quotes each argument so reg.exe splits them exactly as given, without any
  // shell in between.
  std::wstring line = to_wide(windows_command_line(program.native(), args));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(to_wide(program.native()).c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    return -1;
  }
  DWORD code = 0;
  // The 30-second wait bounds the test; a timeout or a failed exit-code read both give -1, and
  // both handles are closed either way.
  const bool ended = WaitForSingleObject(info.hProcess, 30000) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return ended ? static_cast<int>(code) : -1;
}

TEST_F(RegistryWin, ReadsValuesThatRegAddWrote) {
  // Values as an administrator or an installer would write them with "reg add"; no shell
  // reads the command line, so "%ProgramFiles%" stays as written.
  struct Case {
    std::string name, type, data;
    RegistryType read_type;
    std::string bytes;
  } const cases[] = {
      {"SteamPath", "REG_SZ", "c:/program files (x86)/steam", RegistryType::kString,
       bytes_of(u"c:/program files (x86)/steam\0"sv)},
      {"Expand", "REG_EXPAND_SZ", "%ProgramFiles%\\Steam", RegistryType::kExpandString,
       bytes_of(u"%ProgramFiles%\\Steam\0"sv)},
      {"Multi", "REG_MULTI_SZ", "C:\\a\\0D:\\b", RegistryType::kMultiString,
       bytes_of(u"C:\\a\0D:\\b\0\0"sv)},
      {"Dword", "REG_DWORD", "7", RegistryType::kDword, std::string("\x07\x00\x00\x00", 4)},
  };
  const std::string key = "HKCU\\" + subkey_;
  for (const auto& c : cases) {
    // Each add uses /f to overwrite without a prompt; in the multi-string case reg.exe takes the
    // two characters backslash-zero in the data as the separator, which is why the expected bytes
    // hold a real NUL between the paths and two at the end.
    ASSERT_EQ(run_reg({"add", key, "/v", c.name, "/t", c.type, "/d", c.data, "/f"}), 0) << c.name;
  }
  for (const auto& c : cases) {
    const auto value = system_registry().read_current_user_value(subkey_, c.name);
    ASSERT_TRUE(value.has_value()) << c.name;
    EXPECT_EQ(value->type, c.read_type) << c.name;
    EXPECT_EQ(value->data, c.bytes) << c.name;
  }
}

TEST_F(RegistryWin, AStringStoredWithoutItsNulKeepsItsText) {
  // Windows hands the bytes back as stored; Wine adds the missing NUL. The decoder removes
  // trailing NULs, so both read alike.
  set(L"NoNul", REG_SZ, bytes_of(u"no terminator"sv));
  const auto value = system_registry().read_current_user_value(subkey_, "NoNul");
  ASSERT_TRUE(value.has_value());
  // The size is printed on failure, since the two accepted forms differ only by two trailing
  // bytes.
  EXPECT_TRUE(value->data == bytes_of(u"no terminator"sv) ||
              value->data == bytes_of(u"no terminator\0"sv))
      << value->data.size();
}

TEST_F(RegistryWin, ReadsAValueOfAnyLengthWhole) {
  std::u16string long_text;
  // Appends 16-unit pieces, each ending in a cycling digit, until there are at least 100000 units,
  // so the stored value is about 200 KB and must still come back whole.
  for (int i = 0; long_text.size() < 100000; ++i)
    long_text += u"D:\\SteamLibrary" + std::u16string(1, char16_t(u'0' + i % 10));
  long_text.push_back(u'\0');
  set(L"Long", REG_SZ, bytes_of(long_text));
  const auto value = system_registry().read_current_user_value(subkey_, "Long");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->data, bytes_of(long_text));
}

TEST_F(RegistryWin, NamesAreUtf8AndMissingKeysOrValuesGiveNone) {
  set(L"\u041F\u0443\u0442\u044C", REG_SZ, bytes_of(u"x\0"sv));  // "Путь"
  // The name is stored as UTF-16 and looked up as UTF-8, so the reader must convert the name
  // before the lookup.
  EXPECT_TRUE(system_registry().read_current_user_value(subkey_, "Путь").has_value());
  EXPECT_FALSE(system_registry().read_current_user_value(subkey_, "Missing").has_value());
  // A missing subkey gives no value, the same as a missing value under an existing key.
  EXPECT_FALSE(system_registry().read_current_user_value(subkey_ + "\\Missing", "SteamPath"));
  // Nine bytes are the name's UTF-8 text followed by a NUL; the lookup must reject it rather than
  // cut at the NUL, which would find the stored value.
  EXPECT_FALSE(system_registry().read_current_user_value(subkey_, std::string("Путь\0x", 9)));
}

}  // namespace
}  // namespace tulvo::platform
