#include "shell/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>  // std::unreachable

namespace tulvo::shell {

Result<config::AppContext> context_thread_body(const LauncherSeams::BuildContext& build_context,
                                               config::EmbeddedAssets assets) {
  return build_context(std::move(assets));
}

Expected<std::unique_ptr<App>, std::string> start_launcher(const LauncherSeams& seams) {
  Builder builder;
  builder.invoke_handler(seams.handler);
  config::EmbeddedAssets assets;

  // The slot that the context thread fills; read only after the join.
  std::optional<Result<config::AppContext>> slot;
  auto thread = seams.start_thread(
      kContextThreadName, kContextThreadStack,
      [&slot, &seams, assets = std::move(assets)]() mutable {
        slot.emplace(context_thread_body(seams.build_context, std::move(assets)));
      });
  if (!thread) {
    return std::unexpected("unable to create thread with 8MiB stack: " + thread.error().text() +
                           "\n");
  }
  if (auto joined = thread->join(); !joined) {
    // The build ended by an exception (memory, most likely) instead of returning.
    return std::unexpected(std::string(config::kContextFailure) + joined.error() + "\n");
  }
  if (!slot || !*slot) {
    const std::string cause = slot ? slot->error().text : std::string(config::kContextFailure);
    return std::unexpected(cause + "\n");
  }

  auto app = seams.build_shell(std::move(builder), std::move(**slot));
  if (!app)
    return std::unexpected("failed to run Tirnel Tulvo launcher: " + app.error().text + "\n");
  return std::move(*app);
}

void run_launcher(const LauncherSeams& seams) {
  auto app = start_launcher(seams);
  if (!app) {
    std::fwrite(app.error().data(), 1, app.error().size(), stderr);
    std::fflush(stderr);
    std::exit(kStartupFailureStatus);
  }
  // The program reacts to no application event.
  (*app)->run([](AppEvent) {});
  std::unreachable();  // run() ends the process
}

}  // namespace tulvo::shell
