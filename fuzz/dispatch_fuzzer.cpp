// Fuzzes the dispatcher's reading of command names and arguments, against fake services so
// that no call reaches the real registry, processes, opener or folder dialog.
//
// Input: byte 0 chooses the command: below 0x40 one of the eleven by number, from 0x80 the
// name is the first line of the rest; from 0x40 to 0x7F the rest is no call but the page's
// text of manifest_address. Then come lines for the window label, the web view label and the
// page address ("!" first: the shell cannot read it), then the payload: JSON text, or bytes
// when it is not JSON. The labels are made UTF-8, as the program's own labels are.
//
// Game folders sent in the payload are replaced by folders of a private temporary folder (one
// empty, one holding "sbox.exe"), so that nothing outside it is looked at; install_tulvo only
// gets the empty one, so that it never downloads.
//
// Invariants: a known name is answered exactly once and handled; an unknown one is neither;
// a resolution is JSON text, a rejection a JSON string; the private folder is left as it was.
// manifest_address gives an address whose text parses as that address, the page's own text
// when that parses alone.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/program_commands.h"
#include "base/text.h"
#include "commands/bodies.h"
#include "commands/command_testing.h"
#include "commands/dispatcher.h"
#include "fuzz_support.h"
#include "json/value.h"
#include "url/url.h"

namespace {

using namespace tulvo;
using namespace tulvo::commands;
namespace ct = tulvo::commands::testing;

[[noreturn]] void violated(std::string_view what, std::string_view a, std::string_view b = {}) {
  tulvo::fuzz::violated(what, "[" + std::string(a) + "]\n[" + std::string(b) + "]");
}

std::string_view next_line(std::string_view& rest) {
  const std::size_t cut = rest.find('\n');
  const std::string_view line = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  return line;
}

// A private folder under the system's temporary folder, made once per run.
struct Sandbox {
  std::filesystem::path root;
  std::string absent;  // an empty folder: no "sbox.exe"
  std::string game;    // a game folder

  Sandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tulvo-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      tulvo::fuzz::violated("cannot make the private folder", pattern);
    root = pattern;
    std::filesystem::create_directories(root / "empty");
    std::filesystem::create_directories(root / "game");
    std::ofstream(root / "game" / "sbox.exe") << "MZ";
    absent = (root / "empty").string();
    game = (root / "game").string();
  }

  std::size_t entries() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(root))
      ++n;
    return n;
  }
};

Sandbox& sandbox() {
  static Sandbox* box = [] {
    auto* made = new Sandbox();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(sandbox().root, ignored);
    });
    return made;
  }();
  return *box;
}

// Puts a folder of the sandbox in place of the text (blank texts stay: they mean "no folder").
void confine(json::Value& value, bool may_be_game) {
  if (!value.is_string() || is_blank(value.as_string()))
    return;
  const bool game = may_be_game && (value.as_string().size() % 2 == 1);
  value = json::Value(game ? sandbox().game : sandbox().absent);
}

void confine_payload(json::Value& payload, bool may_be_game) {
  if (!payload.is_object())
    return;
  auto& members = payload.as_object();
  if (auto found = members.find("gamePath"); found != members.end())
    confine(found->second, may_be_game);
  if (auto found = members.find("request"); found != members.end()) {
    json::Value& request = found->second;
    if (request.is_object()) {
      auto& fields = request.as_object();
      if (auto path = fields.find("gamePath"); path != fields.end())
        confine(path->second, may_be_game);
    } else if (request.is_array() && !request.as_array().empty()) {
      confine(request.as_array().front(), may_be_game);
    }
  }
}

bool is_known(std::string_view name) {
  return std::ranges::find(kProgramCommands, name) != kProgramCommands.end();
}

void check_manifest_address(const ct::FakeWindow& window, std::string_view text) {
  const auto address = manifest_address(window, text);
  if (!address) {
    const std::string& why = address.error().text;
    if (!why.starts_with("Не удалось получить URL окна: ") &&
        !why.starts_with("Недопустимый manifest URL: "))
      violated("unexpected failure of manifest_address", text, why);
    return;
  }
  const auto parsed = url::parse(address->text);
  if (!parsed)
    violated("manifest address does not parse", text, address->text);
  if (*parsed != address->url)
    violated("manifest address is not the one its text names", address->text, address->url.href());
  if (url::parse(text) && address->text != text)
    violated("an absolute manifest address was changed", text, address->text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string name;
  bool address_only = false;
  if (data[0] < 0x40) {
    name = kProgramCommands[data[0] % kProgramCommands.size()];
  } else if (data[0] < 0x80) {
    address_only = true;
  } else {
    name = std::string(next_line(rest));
  }
  auto window = std::make_shared<ct::FakeWindow>();
  // Labels are the program's own texts, always UTF-8, and the JSON writer requires that.
  window->window_label = lossy_utf8(next_line(rest));
  window->view_label = lossy_utf8(next_line(rest));
  const std::string_view page = next_line(rest);
  if (page.starts_with('!'))
    window->page = std::unexpected(std::string(page.substr(1)));
  else
    window->page = std::string(page);

  if (address_only) {
    check_manifest_address(*window, rest);
    return 0;
  }

  Payload payload;
  if (auto parsed = json::parse_value(rest)) {
    confine_payload(*parsed, name != "install_tulvo");
    payload = std::move(*parsed);
  } else {
    payload = RawPayload{std::string(rest)};
  }

  static ct::FakeSystem* system = [] {
    auto* s = new ct::FakeSystem();
    s->registry.set_steam_text("SteamPath", "C:\\Steam");
    s->files.add_folder("C:\\Steam\\steamapps");
    s->processes.processes = {{7, "sbox.exe"}};
    s->picker.answer = platform::Path::from_text("C:\\Games\\sbox");
    // Steam is faked; the game folders are real, in the sandbox.
    s->files.pass_through(platform::Path::from_native(sandbox().root.string()));
    return s;
  }();
  // The fakes record what they were asked; only this call's records are kept.
  system->processes.termination_attempts.clear();
  system->processes.starts.clear();
  system->opener.opened.clear();
  system->picker.titles.clear();
  const std::size_t entries_before = sandbox().entries();

  const ct::Outcome outcome = ct::call_command(name, std::move(payload), system->system(), window);

  const bool known = is_known(name);
  if (outcome.handled != known)
    violated(known ? "a known command was not handled" : "an unknown command was handled", name);
  if (outcome.answers != (known ? 1 : 0))
    violated("wrong number of answers", name, std::to_string(outcome.answers));
  if (outcome.resolved && !json::parse_value(*outcome.resolved))
    violated("resolved with text that is not JSON", name, *outcome.resolved);
  if (outcome.rejected) {
    if (!outcome.rejected->is_string())
      violated("rejected with a value that is not a string", name);
    const std::string text = json::to_json(*outcome.rejected);
    const auto back = json::parse_value(text);
    if (!back || *back != *outcome.rejected)
      violated("rejection does not read back as JSON", name, text);
  }
  if (sandbox().entries() != entries_before)
    violated("the call changed the private folder", name);
  return 0;
}
