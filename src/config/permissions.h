#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/program_commands.h"

// The command manifests: named catalogues of permissions, each allowing or denying commands
// that a page may call. One manifest is the application's own, over the program's eleven
// commands; the others are the shell's, over its built-in commands.
namespace tulvo::config {

enum class Platform { kWindows, kLinux, kMacOs, kAndroid, kIos };

// A named list of permission references.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;

  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

struct CommandPermission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  // Scope values as JSON texts. No permission of this program has any.
  std::optional<std::vector<std::string>> allowed_scope;
  std::optional<std::vector<std::string>> denied_scope;
  std::optional<std::vector<Platform>> platforms;

  friend bool operator==(const CommandPermission&, const CommandPermission&) = default;
};

struct CommandManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, CommandPermission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<std::string> scope_schema;  // JSON text

  friend bool operator==(const CommandManifest&, const CommandManifest&) = default;
};

// Manifests by name.
using ManifestMap = std::map<std::string, CommandManifest>;

// The key of the application's own manifest; it sorts before every manifest of the shell.
inline constexpr std::string_view kAppManifestKey = "__app__";

// The shell's manifests: the top-level one, holding only the shell's default set, and one per
// group of built-in commands, named kShellManifestKey + ":" + group.
inline constexpr std::string_view kShellManifestKey = "shell";

// A built-in command of the shell, and whether the group's default set allows it.
struct ShellCommand {
  std::string_view group;
  std::string_view name;
  bool in_default_set;
};

// The shell's built-in commands, by group and by name within a group.
inline constexpr std::array<ShellCommand, 4> kShellCommands = {{
    {"app", "identifier", true},
    {"app", "name", true},
    {"app", "version", true},
    {"window", "close", false},
}};

// Permission references. A reference without ":" names a permission or set of the
// application's manifest; "m:x" names permission or set `x` of manifest `m`, "m:default"
// that manifest's default set.
inline constexpr std::string_view kShellDefaultReference = "shell:default";
inline constexpr std::string_view kWindowCloseReference = "shell:window:allow-close";

// The key under which the page calls a command of the shell: "shell:<group>|<name>". The
// program's commands are called under their bare names, which hold neither ":" nor "|".
std::string shell_command_key(std::string_view group, std::string_view name);

// "allow-" or "deny-" and the command's name with hyphens for underscores.
std::string permission_identifier(bool allow, std::string_view command);

// The application's manifest, over kProgramCommands: an allow and a deny permission per
// command and `tulvo` allowing all eleven in their order; no default set.
CommandManifest app_manifest();

// Every manifest, the application's and the shell's.
ManifestMap build_command_manifests();

}  // namespace tulvo::config
