#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The program's own commands, which the page calls by name. This is the one list of them: the
// command dispatcher makes its table from it, and the access rules their permissions.
namespace tulvo {

// The commands in the order in which the permission `tulvo` allows them.
enum class ProgramCommand {
  kGetAppInfo,
  kGetStatus,
  kDetectGameCandidates,
  kValidateGameDirectory,
  kPickGameDirectory,
  kInstallTulvo,
  kUninstallTulvo,
  kLaunchSteam,
  kLaunchGame,
  kCloseGame,
  kOpenExternal,
};

// A command and its name, exactly as the page calls it.
struct ProgramCommandName {
  ProgramCommand command;
  std::string_view name;
};

// Every command once, in the order of ProgramCommand.
inline constexpr std::array<ProgramCommandName, 11> kProgramCommandTable = {{
    {ProgramCommand::kGetAppInfo, "get_app_info"},
    {ProgramCommand::kGetStatus, "get_status"},
    {ProgramCommand::kDetectGameCandidates, "detect_game_candidates"},
    {ProgramCommand::kValidateGameDirectory, "validate_game_directory"},
    {ProgramCommand::kPickGameDirectory, "pick_game_directory"},
    {ProgramCommand::kInstallTulvo, "install_tulvo"},
    {ProgramCommand::kUninstallTulvo, "uninstall_tulvo"},
    {ProgramCommand::kLaunchSteam, "launch_steam"},
    {ProgramCommand::kLaunchGame, "launch_game"},
    {ProgramCommand::kCloseGame, "close_game"},
    {ProgramCommand::kOpenExternal, "open_external"},
}};

namespace detail {

// Entry i holds command i, and each name is non-empty and distinct. The names hold lower-case
// ASCII letters and underscores only: their permission identifiers (underscores turned into
// hyphens) are then distinct as well, and no name can be taken for a shell command's key,
// which holds ":" and "|".
consteval bool is_well_formed_command_table() {
  for (std::size_t i = 0; i < kProgramCommandTable.size(); ++i) {
    const ProgramCommandName& entry = kProgramCommandTable[i];
    if (static_cast<std::size_t>(entry.command) != i || entry.name.empty())
      return false;
    for (char c : entry.name) {
      if (!((c >= 'a' && c <= 'z') || c == '_'))
        return false;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (kProgramCommandTable[j].name == entry.name)
        return false;
    }
  }
  return true;
}
static_assert(is_well_formed_command_table(),
              "each command once, in enum order, named by lower-case letters and underscores");

consteval std::array<std::string_view, kProgramCommandTable.size()> command_names() {
  std::array<std::string_view, kProgramCommandTable.size()> names;
  for (std::size_t i = 0; i < names.size(); ++i)
    names[i] = kProgramCommandTable[i].name;
  return names;
}

}  // namespace detail

// The names alone, in the same order.
inline constexpr std::array<std::string_view, kProgramCommandTable.size()> kProgramCommands =
    detail::command_names();

// The command of exactly that name: byte for byte, case-sensitive, nothing trimmed.
constexpr std::optional<ProgramCommand> find_program_command(std::string_view name) {
  for (const ProgramCommandName& entry : kProgramCommandTable) {
    if (entry.name == name)
      return entry.command;
  }
  return std::nullopt;
}

}  // namespace tulvo
