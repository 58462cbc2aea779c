#include "config/permissions.h"

#include <algorithm>
#include <set>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tulvo::config {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(AppManifest, HoldsExactlyTheTwentyThreePermissionsInOrder) {
  CommandManifest m = app_manifest();
  EXPECT_FALSE(m.default_set);
  EXPECT_TRUE(m.permission_sets.empty());
  EXPECT_FALSE(m.scope_schema);

  std::vector<std::string> ids;
  for (const auto& [id, p] : m.permissions) {
    EXPECT_EQ(p.identifier, id);
    ids.push_back(id);
  }
  EXPECT_THAT(
      ids, ElementsAre("allow-close-game", "allow-detect-game-candidates", "allow-get-app-info",
                       "allow-get-status", "allow-install-tulvo", "allow-launch-game",
                       "allow-launch-steam", "allow-open-external", "allow-pick-game-directory",
                       "allow-uninstall-tulvo", "allow-validate-game-directory", "deny-close-game",
                       "deny-detect-game-candidates", "deny-get-app-info", "deny-get-status",
                       "deny-install-tulvo", "deny-launch-game", "deny-launch-steam",
                       "deny-open-external", "deny-pick-game-directory", "deny-uninstall-tulvo",
                       "deny-validate-game-directory", "tulvo"));

  EXPECT_THAT(
      m.permissions.at("tulvo").allowed_commands,
      ElementsAre("get_app_info", "get_status", "detect_game_candidates", "validate_game_directory",
                  "pick_game_directory", "install_tulvo", "uninstall_tulvo", "launch_steam",
                  "launch_game", "close_game", "open_external"));
  EXPECT_TRUE(m.permissions.at("tulvo").denied_commands.empty());

  const CommandPermission& allow = m.permissions.at("allow-detect-game-candidates");
  EXPECT_THAT(allow.allowed_commands, ElementsAre("detect_game_candidates"));
  EXPECT_TRUE(allow.denied_commands.empty());
  const CommandPermission& deny = m.permissions.at("deny-validate-game-directory");
  EXPECT_TRUE(deny.allowed_commands.empty());
  EXPECT_THAT(deny.denied_commands, ElementsAre("validate_game_directory"));
}

TEST(AppManifest, EachCommandIsNamedByItsAllowItsDenyAndTulvo) {
  CommandManifest m = app_manifest();
  for (std::string_view command : kProgramCommands) {
    std::vector<std::string> naming;
    for (const auto& [id, p] : m.permissions) {
      auto count = std::ranges::count(p.allowed_commands, command) +
                   std::ranges::count(p.denied_commands, command);
      EXPECT_LE(count, 1) << id;
      if (count > 0)
        naming.push_back(id);
    }
    EXPECT_THAT(naming, ElementsAre(permission_identifier(true, command),
                                    permission_identifier(false, command), "tulvo"))
        << command;
  }
  // Only the exact names: no other spelling is a name of these permissions.
  for (const auto& [id, p] : m.permissions) {
    for (const auto* list : {&p.allowed_commands, &p.denied_commands}) {
      for (const std::string& c : *list) {
        EXPECT_NE(std::ranges::find(kProgramCommands, c), kProgramCommands.end()) << c;
      }
    }
  }
}

TEST(Manifests, ApplicationFirstThenTheShell) {
  ManifestMap manifests = build_command_manifests();
  ASSERT_FALSE(manifests.empty());
  EXPECT_EQ(manifests.begin()->first, kAppManifestKey);
  EXPECT_EQ(manifests.at(std::string(kAppManifestKey)), app_manifest());

  const CommandManifest& top = manifests.at(std::string(kShellManifestKey));
  EXPECT_TRUE(top.permissions.empty());
  ASSERT_TRUE(top.default_set);
  EXPECT_EQ(top.default_set->identifier, "default");
  // One group manifest per group of the catalogue, plus the top-level one and the app's.
  std::set<std::string_view> groups;
  for (const ShellCommand& c : kShellCommands)
    groups.insert(c.group);
  EXPECT_EQ(manifests.size(), groups.size() + 2);
}

TEST(Manifests, NoPermissionHasADescriptionScopeOrPlatformLimit) {
  for (const auto& [name, m] : build_command_manifests()) {
    EXPECT_TRUE(m.permission_sets.empty()) << name;
    EXPECT_FALSE(m.scope_schema) << name;
    for (const auto& [id, p] : m.permissions) {
      EXPECT_FALSE(p.description) << name << " " << id;
      EXPECT_FALSE(p.allowed_scope) << name << " " << id;
      EXPECT_FALSE(p.denied_scope) << name << " " << id;
      EXPECT_FALSE(p.platforms) << name << " " << id;
    }
  }
}

TEST(ShellManifests, GroupsFollowTheAllowAndDenyRule) {
  ManifestMap manifests = build_command_manifests();
  std::vector<std::string> expected_default_refs;
  for (const auto& [name, m] : manifests) {
    if (!name.starts_with(std::string(kShellManifestKey) + ":"))
      continue;
    std::string group = name.substr(kShellManifestKey.size() + 1);
    std::vector<std::string> commands, defaults;
    for (const ShellCommand& c : kShellCommands) {
      if (c.group != group)
        continue;
      commands.emplace_back(c.name);
      if (c.in_default_set)
        defaults.push_back(permission_identifier(true, c.name));
    }
    ASSERT_FALSE(commands.empty()) << name;
    EXPECT_EQ(m.permissions.size(), 2 * commands.size()) << name;
    for (const std::string& c : commands) {
      EXPECT_THAT(m.permissions.at(permission_identifier(true, c)).allowed_commands,
                  ElementsAre(c));
      EXPECT_THAT(m.permissions.at(permission_identifier(false, c)).denied_commands,
                  ElementsAre(c));
    }
    // No shell permission names a command of the program.
    for (const auto& [id, p] : m.permissions) {
      for (const std::string& c : p.allowed_commands) {
        EXPECT_EQ(std::ranges::find(kProgramCommands, c), kProgramCommands.end()) << c;
      }
    }
    // A group's default set names allow permissions of its own group only.
    if (defaults.empty()) {
      EXPECT_FALSE(m.default_set) << name;
    } else {
      ASSERT_TRUE(m.default_set) << name;
      EXPECT_THAT(m.default_set->permissions, ElementsAreArray(defaults)) << name;
      expected_default_refs.push_back(name + ":default");
    }
  }
  EXPECT_THAT(manifests.at(std::string(kShellManifestKey)).default_set->permissions,
              ::testing::UnorderedElementsAreArray(expected_default_refs));
}

TEST(ShellCatalogue, OffersTheAppIdentityByDefaultAndTheWindowCloseApart) {
  auto find = [](std::string_view group, std::string_view name) {
    return std::ranges::find_if(
        kShellCommands, [&](const ShellCommand& c) { return c.group == group && c.name == name; });
  };
  for (std::string_view name : {"name", "version", "identifier"}) {
    auto c = find("app", name);
    ASSERT_NE(c, kShellCommands.end()) << name;
    EXPECT_TRUE(c->in_default_set) << name;
  }
  auto close = find("window", "close");
  ASSERT_NE(close, kShellCommands.end());
  EXPECT_FALSE(close->in_default_set);
  EXPECT_EQ(std::string(kWindowCloseReference),
            std::string(kShellManifestKey) + ":window:" + permission_identifier(true, "close"));
}

TEST(ShellCatalogue, KeysCannotCollideWithProgramNames) {
  // The program's names are lower-case letters and underscores only; every shell key holds
  // ":" and "|".
  for (std::string_view name : kProgramCommands) {
    EXPECT_TRUE(std::ranges::all_of(name, [](char c) {
      return (c >= 'a' && c <= 'z') || c == '_';
    })) << name;
  }
  EXPECT_EQ(shell_command_key("app", "name"), "shell:app|name");
  std::vector<std::string> keys;
  for (const ShellCommand& c : kShellCommands) {
    std::string key = shell_command_key(c.group, c.name);
    EXPECT_NE(key.find(':'), std::string::npos);
    EXPECT_NE(key.find('|'), std::string::npos);
    // A group or command name holding the separators could forge another command's key.
    EXPECT_EQ(c.group.find_first_of(":|"), std::string_view::npos) << c.group;
    EXPECT_EQ(c.name.find_first_of(":|"), std::string_view::npos) << c.name;
    keys.push_back(std::move(key));
  }
  // The catalogue lists each command once, by group and by name within a group, which is also
  // the order of the keys.
  EXPECT_TRUE(std::ranges::is_sorted(keys));
  EXPECT_EQ(std::ranges::adjacent_find(keys), keys.end());
}

}  // namespace
}  // namespace tulvo::config
