/*
 * Carries out the command bodies by joining the game and installation modules, with every access
 * to the operating system going through the given system. get_status chooses a folder, verifies
 * its installation and joins that with the Steam status and the candidates. install_tulvo and
 * uninstall_tulvo check the game folder before anything else, and install_tulvo then reads its
 * manifest address through manifest_address. Failures come back as Result errors, whose text the
 * dispatcher sends as the call's rejection.
 */
#include "commands/bodies.h"

#include <utility>

#include "base/text.h"
#include "base/version.h"
#include "game/game_candidates.h"
#include "game/game_directory.h"
#include "game/status.h"
#include "install/installation.h"
#include "url/url.h"

namespace tulvo::commands {

StatusReport get_status(const platform::System& system, std::optional<std::string> gamePath) {
  // Candidates are detected on every call, even when a gamePath was sent, because the report lists
  // them.
  std::vector<game::GameCandidate> candidates = game::detect_game_candidates(system);
  // The page's folder exactly as sent, even when empty or blank; no fallback then.
  std::optional<platform::Path> folder;
  // A sent gamePath wins even when it is "", and then the first candidate is not used; with none
  // sent and no candidate, folder stays empty.
  if (gamePath) {
    folder = platform::Path::from_text(*gamePath);
  } else if (!candidates.empty()) {
    folder = platform::Path::from_text(candidates.front().path);
  }
  game::SteamStatus steam = game::query_steam_status(system);
  std::optional<std::string> installed_hash;
  if (folder)
    installed_hash = install::verify_installation(system.files, *folder);
  game::GameStatus game_status = game::query_game_status(system, folder, std::move(installed_hash));
  return StatusReport{APP_VERSION, std::move(steam), std::move(game_status), std::move(candidates)};
}

Result<void> launch_game(const platform::System& system, LaunchGameRequest request) {
  return game::start_game(system, request.gamePath, request.args, request.steamUri);
}

Result<url::Reference> manifest_address(const CallingWindow& window, std::string_view manifestUrl) {
  // An absolute address is known as the page sent it, not as the parser writes it.
  if (auto absolute = url::parse(manifestUrl))
    return url::Reference{std::string(manifestUrl), std::move(*absolute)};

  const auto page = window.page_url();
  if (!page) {
    return fail(
        fill("Не удалось получить URL окна: {}", {fill("runtime error: {}", {page.error()})}));
  }
  const auto base = url::parse(*page);
  if (!base) {
    return fail(fill("Не удалось получить URL окна: {}",
                     {fill("invalid url: {}", {base.error().reason()})}));
  }
  auto resolved = url::parse(manifestUrl, *base);
  if (!resolved)
    return fail(fill("Недопустимый manifest URL: {}", {resolved.error().reason()}));
  // Known here by the parser's serialization, unlike the absolute case, which keeps the text as
  // sent.
  return url::Reference{resolved->href(), std::move(*resolved)};
}

Result<install::InstallResult> install_tulvo(const platform::System& system,
                                             const CallingWindow& window, std::string gamePath,
                                             std::optional<std::string> manifestUrl) {
  // The folder is tested first, so a bad folder is reported even when manifestUrl is missing, and
  // the window's page address is read, if at all, only after both checks pass.
  auto game_folder = game::check_game_directory(system.files, gamePath);
  if (!game_folder)
    return std::unexpected(std::move(game_folder.error()));
  if (!manifestUrl)
    return fail("Manifest URL не задан");
  auto address = manifest_address(window, *manifestUrl);
  if (!address)
    return std::unexpected(std::move(address.error()));
  // Only the parsed URL goes on; the reference's text is not used here.
  return install::install_bundle(system.files, *game_folder, address->url);
}

Result<void> open_external(const platform::System& system, std::string url) {
  const auto opened = system.opener.open(url);
  if (!opened)
    return fail(fill("Не удалось открыть ссылку: {}", {opened.error().text()}));
  return {};
}

Result<void> uninstall_tulvo(const platform::System& system, std::string gamePath) {
  auto game_folder = game::check_game_directory(system.files, gamePath);
  if (!game_folder)
    return std::unexpected(std::move(game_folder.error()));
  return install::remove_installation(system.files, *game_folder);
}

std::optional<std::string> pick_game_directory(const platform::System& system) {
  std::optional<platform::Path> folder = system.folder_picker.pick_folder(kPickFolderTitle);
  if (!folder)
    return std::nullopt;
  return folder->lossy_text();
}

}  // namespace tulvo::commands
