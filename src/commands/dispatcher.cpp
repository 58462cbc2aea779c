#include "commands/dispatcher.h"

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/program_commands.h"
#include "base/text.h"
#include "base/version.h"
#include "commands/bodies.h"
#include "commands/json_forms.h"
#include "game/game_candidates.h"
#include "game/game_directory.h"
#include "game/status.h"
#include "json/record.h"

namespace tulvo::commands {

namespace {

// How a call is answered: the JSON text that resolves it, or the text of the JSON string that
// rejects it.
using Answer = Expected<std::string, std::string>;

std::unexpected<std::string> rejection(std::string text) {
  return std::unexpected(std::move(text));
}

Answer answer_null(Result<void> result) {
  if (!result)
    return rejection(std::move(result.error().text));
  return kNullJson;
}

// An argument that could not be read: its key and the cause, before the shell's wrapping.
struct ArgumentError {
  std::string_view key;
  std::string cause;
};

template <class T>
using Argument = Expected<T, ArgumentError>;

// Reads the keyed arguments of one call from its payload.
class Arguments {
 public:
  Arguments(std::string_view command, const Payload& payload)
      : command_(command), payload_(payload) {}

  // A text that must be present.
  Argument<std::string> required_text(std::string_view key) const {
    auto member = find(key);
    if (!member)
      return std::unexpected(std::move(member.error()));
    if (*member == nullptr)
      return missing(key);
    return with_key(key, json::read_text(**member));
  }

  // A text that may be missing or null.
  Argument<std::optional<std::string>> optional_text(std::string_view key) const {
    auto member = find(key);
    if (!member)
      return std::unexpected(std::move(member.error()));
    if (*member == nullptr)
      return std::optional<std::string>();
    return with_key(key, json::read_optional_text(**member));
  }

  Argument<LaunchGameRequest> launch_game_request(std::string_view key) const {
    auto member = find(key);
    if (!member)
      return std::unexpected(std::move(member.error()));
    if (*member == nullptr)
      return missing(key);
    return with_key(key, read_launch_game_request(**member));
  }

  // The rejection of the call for an argument that could not be read.
  std::unexpected<std::string> reject(const ArgumentError& error) const {
    return rejection(
        fill("invalid args `{}` for command `{}`: {}", {error.key, command_, error.cause}));
  }

 private:
  // The member for the key, nullptr when missing (a payload other than an object has no
  // members); a bytes payload has no keyed values at all.
  Argument<const json::Value*> find(std::string_view key) const {
    if (std::holds_alternative<RawPayload>(payload_)) {
      return std::unexpected(ArgumentError{
          key, fill("command {} expected a value for key {} but the IPC call used a bytes payload",
                    {command_, key})});
    }
    return std::get<json::Value>(payload_).find(key);
  }

  std::unexpected<ArgumentError> missing(std::string_view key) const {
    return std::unexpected(
        ArgumentError{key, fill("command {} missing required key {}", {command_, key})});
  }

  // The value read, or its reading error as the cause of the key's failure.
  template <class T>
  static Argument<T> with_key(std::string_view key, json::Decoded<T> read) {
    if (!read)
      return std::unexpected(ArgumentError{key, std::move(read.error())});
    return std::move(*read);
  }

  std::string_view command_;
  const Payload& payload_;
};

// The calling window of install_tulvo must be a plain web-view window: one whose web view
// carries the window's own label. Otherwise the shell refuses the call in its own words.
std::optional<std::string> window_refusal(const CallingWindow* window) {
  if (window == nullptr)
    return "the command call carries no calling window";
  const std::string label = window->label();
  const std::string webview = window->webview_label();
  if (webview != label) {
    return fill("window `{}` holds the web view `{}` and is not a web-view window",
                {label, webview});
  }
  return std::nullopt;
}

// Each command reads its arguments from the call, in order, and is carried out only when all
// of them were read.
using Handler = Answer (*)(const Arguments& arguments, const CommandCall& call,
                           const platform::System& system);

Answer handle_get_app_info(const Arguments&, const CommandCall&, const platform::System&) {
  // The payload is not looked at, bytes included.
  return serialize_app_info(AppInfo{APP_VERSION, "windows"});
}

Answer handle_get_status(const Arguments& arguments, const CommandCall&,
                         const platform::System& system) {
  auto game_path = arguments.optional_text("gamePath");
  if (!game_path)
    return arguments.reject(game_path.error());
  return serialize_status_report(get_status(system, std::move(*game_path)));
}

Answer handle_detect_game_candidates(const Arguments&, const CommandCall&,
                                     const platform::System& system) {
  return serialize_game_candidates(game::detect_game_candidates(system));
}

Answer handle_validate_game_directory(const Arguments& arguments, const CommandCall&,
                                      const platform::System& system) {
  auto game_path = arguments.required_text("gamePath");
  if (!game_path)
    return arguments.reject(game_path.error());
  const auto checked = game::check_game_directory(system.files, *game_path);
  if (!checked)
    return rejection(checked.error().text);
  return kNullJson;
}

Answer handle_pick_game_directory(const Arguments&, const CommandCall&,
                                  const platform::System& system) {
  return serialize_optional_text(pick_game_directory(system));
}

Answer handle_install_tulvo(const Arguments& arguments, const CommandCall& call,
                            const platform::System& system) {
  if (auto refusal = window_refusal(call.window.get()))
    return rejection(std::move(*refusal));
  auto game_path = arguments.required_text("gamePath");
  if (!game_path)
    return arguments.reject(game_path.error());
  auto manifest_url = arguments.optional_text("manifestUrl");
  if (!manifest_url)
    return arguments.reject(manifest_url.error());
  auto installed =
      install_tulvo(system, *call.window, std::move(*game_path), std::move(*manifest_url));
  if (!installed)
    return rejection(std::move(installed.error().text));
  return serialize_install_result(std::move(*installed));
}

Answer handle_uninstall_tulvo(const Arguments& arguments, const CommandCall&,
                              const platform::System& system) {
  auto game_path = arguments.required_text("gamePath");
  if (!game_path)
    return arguments.reject(game_path.error());
  return answer_null(uninstall_tulvo(system, std::move(*game_path)));
}

Answer handle_launch_steam(const Arguments&, const CommandCall&, const platform::System& system) {
  return answer_null(game::launch_steam(system));
}

Answer handle_launch_game(const Arguments& arguments, const CommandCall&,
                          const platform::System& system) {
  auto request = arguments.launch_game_request("request");
  if (!request)
    return arguments.reject(request.error());
  return answer_null(launch_game(system, std::move(*request)));
}

Answer handle_close_game(const Arguments&, const CommandCall&, const platform::System& system) {
  if (!game::kill_processes_by_name(system, "sbox.exe"))
    return rejection("s&box не запущен");
  return kNullJson;
}

Answer handle_open_external(const Arguments& arguments, const CommandCall&,
                            const platform::System& system) {
  auto url = arguments.required_text("url");
  if (!url)
    return arguments.reject(url.error());
  return answer_null(open_external(system, std::move(*url)));
}

struct CommandHandler {
  ProgramCommand command;
  Handler handle;
};

// The command table: one handler per command, in the order of kProgramCommandTable.
constexpr std::array<CommandHandler, kProgramCommandTable.size()> kCommandHandlers = {{
    {ProgramCommand::kGetAppInfo, handle_get_app_info},
    {ProgramCommand::kGetStatus, handle_get_status},
    {ProgramCommand::kDetectGameCandidates, handle_detect_game_candidates},
    {ProgramCommand::kValidateGameDirectory, handle_validate_game_directory},
    {ProgramCommand::kPickGameDirectory, handle_pick_game_directory},
    {ProgramCommand::kInstallTulvo, handle_install_tulvo},
    {ProgramCommand::kUninstallTulvo, handle_uninstall_tulvo},
    {ProgramCommand::kLaunchSteam, handle_launch_steam},
    {ProgramCommand::kLaunchGame, handle_launch_game},
    {ProgramCommand::kCloseGame, handle_close_game},
    {ProgramCommand::kOpenExternal, handle_open_external},
}};

// A command left out of the table leaves its entry without a handler.
consteval bool every_command_has_its_handler() {
  for (std::size_t i = 0; i < kCommandHandlers.size(); ++i) {
    if (kCommandHandlers[i].command != kProgramCommandTable[i].command ||
        kCommandHandlers[i].handle == nullptr)
      return false;
  }
  return true;
}
static_assert(every_command_has_its_handler(),
              "the command table needs one handler per command, in the order of the names");

}  // namespace

bool dispatch_command(CommandCall call, const platform::System& system) {
  const std::optional<ProgramCommand> command = find_program_command(call.name);
  if (!command)
    return false;
  const Arguments arguments(call.name, call.payload);
  Answer answer =
      kCommandHandlers[static_cast<std::size_t>(*command)].handle(arguments, call, system);
  // The window is released before the answer goes out; the rest of the call when it ends here.
  call.window.reset();
  if (answer) {
    call.responder.resolve(std::move(*answer));
  } else {
    call.responder.reject(json::Value(std::move(answer.error())));
  }
  return true;
}

}  // namespace tulvo::commands
