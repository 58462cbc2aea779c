/*
 * Checks the resources compiled into the executable by loading the probe program, built beside the
 * test child, as a data file and reading its resources directly. VersionApi resolves the
 * version-info functions at run time from version.dll, and the fixture's resource helper finds,
 * loads and copies one resource's bytes, giving an empty string when it is absent. The tests cover
 * the fixed and string version fields, the icon group with its image, and the manifest's
 * common-controls dependency.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "platform/wide_win.h"
#include "test_child_win.h"

namespace tulvo::platform {
namespace {

// The version functions, from version.dll, which the tests are not linked with.
struct VersionApi {
  // Each pointer stays null when the DLL or its export is missing; the test asserts all three
  // before calling any.
  DWORD(WINAPI* info_size)(LPCWSTR, LPDWORD) = nullptr;
  BOOL(WINAPI* info)(LPCWSTR, DWORD, DWORD, LPVOID) = nullptr;
  BOOL(WINAPI* query)(LPCVOID, LPCWSTR, LPVOID*, PUINT) = nullptr;

  VersionApi() {
    // The DLL is never freed, so the resolved pointers stay valid for as long as the object is
    // used.
    const HMODULE dll = LoadLibraryW(L"version.dll");
    if (dll == nullptr)
      return;
    load(dll, "GetFileVersionInfoSizeW", info_size);
    load(dll, "GetFileVersionInfoW", info);
    load(dll, "VerQueryValueW", query);
  }
  template <class F>
  static void load(HMODULE dll, const char* name, F& function) {
    // Casting through void* turns the generic FARPROC into the exact function type; a missing
    // export leaves the pointer null.
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
  }
};

// The resources of the executable, as compiled into a program built with them.
class ResourcesWin : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring child = to_wide(testing::test_child_program().native());
    // The probe sits in the same folder as the child program, so the child's path up to its last
    // backslash plus the probe's file name gives its path.
    file_ = child.substr(0, child.find_last_of(L'\\') + 1) + L"tulvo_resources_probe.exe";
    // Loading as a data file and image resource maps only the resources, so none of the probe's
    // code runs.
    module_ = LoadLibraryExW(file_.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot load the probe program";
  }
  void TearDown() override {
    if (module_ != nullptr)
      FreeLibrary(module_);
  }

  std::string resource(LPCWSTR type, LPCWSTR name) const {
    const HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr)
      return {};
    const HGLOBAL loaded = LoadResource(module_, found);
    const auto* data = static_cast<const char*>(LockResource(loaded));
    // The bytes are copied while the module is loaded, so the returned string stays valid after
    // TearDown frees the module.
    return std::string(data, SizeofResource(module_, found));
  }

  std::wstring file_;
  HMODULE module_ = nullptr;
};

TEST_F(ResourcesWin, VersionBlockNamesTheProduct) {
  const VersionApi api;
  ASSERT_TRUE(api.info_size && api.info && api.query);
  DWORD ignored = 0;
  // A size of zero means the file has no version block, and the assert stops the test there.
  const DWORD size = api.info_size(file_.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(api.info(file_.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(api.query(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00000001u);  // 0.1
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);  // .0.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);

  WORD* translation = nullptr;
  ASSERT_TRUE(api.query(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length));
  // Each translation is two WORDs, language then code page, so four bytes is a single entry.
  ASSERT_EQ(length, 4u);  // exactly one: language neutral, Unicode
  EXPECT_EQ(translation[0], 0x0000);
  EXPECT_EQ(translation[1], 0x04B0);

  struct Case {
    const wchar_t* key;
    const wchar_t* value;
  } const cases[] = {
      {L"ProductName", L"Tirnel Tulvo"}, {L"FileDescription", L"Tirnel Tulvo"},
      {L"CompanyName", L"velmorak"},     {L"FileVersion", L"0.1.0"},
      {L"ProductVersion", L"0.1.0"},
  };
  for (const auto& c : cases) {
    wchar_t* text = nullptr;
    // The string table key is the language and code page in hex, four digits each, matching the
    // single translation checked above.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + c.key;
    ASSERT_TRUE(api.query(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
        << text_from_wide(c.key);
    EXPECT_EQ(std::wstring(text), c.value) << text_from_wide(c.key);
  }
}

TEST_F(ResourcesWin, IconGroup32512HoldsOne32By32Image) {
  const std::string group =
      resource(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(32512));
  // GRPICONDIR: reserved, type 1, count; then 14-byte entries.
  ASSERT_GE(group.size(), 6u + 14u);
  // After the six-byte header each entry puts width in byte 0, height in byte 1, the bit count in
  // bytes 6-7 and the id of the icon resource in bytes 12-13; header[0] is reserved.
  WORD header[3];
  // memcpy reads the WORDs without relying on the string's bytes being WORD-aligned.
  std::memcpy(header, group.data(), sizeof header);
  EXPECT_EQ(header[1], 1);
  ASSERT_EQ(header[2], 1);
  const auto* entry = reinterpret_cast<const unsigned char*>(group.data() + 6);
  EXPECT_EQ(entry[0], 32);  // width
  EXPECT_EQ(entry[1], 32);  // height
  WORD bits = 0, id = 0;
  std::memcpy(&bits, entry + 6, 2);
  std::memcpy(&id, entry + 12, 2);
  EXPECT_EQ(bits, 32);
  // The image is looked up by the id read from the group entry, so a wrong id yields an empty
  // string and fails the check below.
  const std::string image = resource(MAKEINTRESOURCEW(3) /* RT_ICON */, MAKEINTRESOURCEW(id));
  EXPECT_TRUE(image.starts_with("\x89PNG")) << "the image is stored as PNG";
}

TEST_F(ResourcesWin, ManifestDependsOnCommonControls6) {
  const std::string manifest =
      resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  // Attributes are matched by plain text search, so the check depends on their exact spelling and
  // double quotes in the manifest.
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifest.find("processorArchitecture=\"*\""), std::string::npos);
  EXPECT_NE(manifest.find("language=\"*\""), std::string::npos);
}

}  // namespace
}  // namespace tulvo::platform
