/*
 * Builds the command manifests as plain data. app_manifest covers the program's commands, and
 * build_command_manifests stores it under kAppManifestKey next to the shell's manifests, which it
 * derives from kShellCommands. Both fill manifests through add_allow_and_deny, which makes an
 * allow and a deny permission for each command via single and permission_identifier. Each shell
 * group's default set is also referenced from the top-level shell manifest as
 * "shell:<group>:default".
 */
#include "config/permissions.h"

#include <algorithm>

namespace tulvo::config {
namespace {

CommandPermission single(bool allow, std::string_view command) {
  CommandPermission p;
  p.identifier = permission_identifier(allow, command);
  (allow ? p.allowed_commands : p.denied_commands).emplace_back(command);
  return p;
}

// Allow permissions first and deny permissions second, each in identifier order.
void add_allow_and_deny(CommandManifest& m, std::vector<std::string_view> commands) {
  std::ranges::sort(commands);
  for (bool allow : {true, false}) {
    for (std::string_view c : commands) {
      CommandPermission p = single(allow, c);
      // The key is copied before p is moved into the map, so the key never comes from a moved-from
      // identifier.
      std::string id = p.identifier;
      m.permissions.emplace(std::move(id), std::move(p));
    }
  }
}

}  // namespace

// For example, group "window" and name "close" give "shell:window|close", the key the shell script
// sends for window.close().
std::string shell_command_key(std::string_view group, std::string_view name) {
  std::string key(kShellManifestKey);
  key += ':';
  key += group;
  key += '|';
  key += name;
  return key;
}

std::string permission_identifier(bool allow, std::string_view command) {
  std::string id = allow ? "allow-" : "deny-";
  for (char c : command)
    id += c == '_' ? '-' : c;
  return id;
}

CommandManifest app_manifest() {
  CommandManifest m;
  add_allow_and_deny(m, {kProgramCommands.begin(), kProgramCommands.end()});
  CommandPermission all;
  all.identifier = "tulvo";
  all.allowed_commands.assign(kProgramCommands.begin(), kProgramCommands.end());
  m.permissions.emplace(all.identifier, all);
  return m;
}

ManifestMap build_command_manifests() {
  ManifestMap manifests;
  manifests.emplace(kAppManifestKey, app_manifest());

  // The groups in the order of the catalogue.
  std::vector<std::string_view> groups;
  // With the current catalogue this gives "app" and then "window".
  for (const ShellCommand& c : kShellCommands) {
    if (std::ranges::find(groups, c.group) == groups.end())
      groups.push_back(c.group);
  }

  CommandManifest top;
  top.default_set = PermissionSet{"default", "The shell's default commands", {}};
  for (std::string_view group : groups) {
    std::string name = std::string(kShellManifestKey) + ":" + std::string(group);
    CommandManifest m;
    std::vector<std::string_view> commands;
    std::vector<std::string> defaults;
    for (const ShellCommand& c : kShellCommands) {
      if (c.group != group)
        continue;
      commands.push_back(c.name);
      if (c.in_default_set)
        defaults.push_back(permission_identifier(true, c.name));
    }
    add_allow_and_deny(m, commands);
    // Only a group with at least one default command gets a default set and a reference in the
    // top-level set. "window" has none, so "shell:window" has no default set.
    if (!defaults.empty()) {
      std::ranges::sort(defaults);
      m.default_set =
          PermissionSet{"default", "Default commands of the " + std::string(group) + " group",
                        std::move(defaults)};
      top.default_set->permissions.push_back(name + ":default");
    }
    manifests.emplace(std::move(name), std::move(m));
  }
  manifests.emplace(kShellManifestKey, std::move(top));
  return manifests;
}

}  // namespace tulvo::config
