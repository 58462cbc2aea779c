// Fuzzes the reading of Steam's registry values and library file.
//
// Input: byte 0 is the type of the SteamPath registry value, byte 1 the length n of its data,
// the next n bytes its data; the rest is the library file, which a fake file system serves
// under the SteamPath folder and under "C:\Program Files (x86)\Steam".
//
// Invariants:
//   - decode_registry_text gives text exactly for REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ; the
//     text is valid UTF-8 and, for REG_MULTI_SZ, holds no NUL;
//   - each line of the file names at most one folder, and only a line holding "path" does;
//   - the listing holds no two folders of the same library key, at most the two roots and the
//     folders the file's lines name, the SteamPath folder first.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "fuzz_support.h"
#include "game/steam_libraries.h"
#include "testing/fake_system.h"

namespace {

using namespace tulvo;
using platform::RegistryType;
using platform::RegistryValue;

[[noreturn]] void violated(std::string_view what, std::string_view a, std::string_view b = {}) {
  tulvo::fuzz::violated(what, "[" + std::string(a) + "]\n[" + std::string(b) + "]");
}

constexpr std::string_view kProgramFilesSteam = "C:\\Program Files (x86)\\Steam";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2)
    return 0;
  const auto type = static_cast<RegistryType>(data[0] % 13);
  const std::size_t length = std::min<std::size_t>(data[1], size - 2);
  const RegistryValue value{type, std::string(reinterpret_cast<const char*>(data) + 2, length)};
  const std::string_view file(reinterpret_cast<const char*>(data) + 2 + length, size - 2 - length);

  // The registry value.
  const auto text = game::decode_registry_text(value);
  const bool is_text = type == RegistryType::kString || type == RegistryType::kExpandString ||
                       type == RegistryType::kMultiString;
  if (text.has_value() != is_text)
    violated("text decoded for the wrong types", value.data);
  if (text && !is_valid_utf8(*text))
    violated("decoded text is not UTF-8", *text);
  if (text && type == RegistryType::kMultiString && text->find('\0') != std::string::npos)
    violated("REG_MULTI_SZ text holds a NUL", *text);

  // The lines of the library file.
  std::size_t lines = 0;
  for (std::string_view rest = file; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++lines;
    const auto folder = game::parse_library_folders_line(line);
    if (folder && line.find("\"path\"") == std::string_view::npos)
      violated("a folder from a line without \"path\"", line);
    if (folder && folder->native().size() > line.size())
      violated("a folder longer than its line", line, folder->native());
  }

  // The whole listing over fake folders.
  testing::FakeSystem os;
  os.registry.set(std::string(game::kSteamRegistryKey), "SteamPath", value);
  const auto steam_path = game::read_steam_registry_value(os.system(), "SteamPath");
  if (steam_path.has_value() != is_text)
    violated("SteamPath read for the wrong types", value.data);
  if (steam_path) {
    os.files.add_file(steam_path->join("steamapps").join("libraryfolders.vdf").native(),
                      std::string(file));
  }
  os.files.add_folder("C:\\");
  os.files.add_folder(std::string(kProgramFilesSteam) + "\\steamapps");
  os.files.add_file(std::string(kProgramFilesSteam) + "\\steamapps\\libraryfolders.vdf",
                    std::string(file));

  const std::vector<platform::Path> libraries = game::list_steam_libraries(os.system());
  if (libraries.empty())
    violated("no library at all", file);
  if (steam_path && libraries.front() != *steam_path)
    violated("the SteamPath folder is not first", libraries.front().native());
  std::set<std::string> keys;
  for (const platform::Path& folder : libraries) {
    if (!keys.insert(game::library_key(folder)).second)
      violated("two folders of one library key", folder.native());
  }
  if (libraries.size() > 2 + lines)
    violated("more folders than roots and lines", file);
  return 0;
}
