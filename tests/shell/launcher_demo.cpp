// tulvo_launcher_demo: the launcher window on a local front end, for scripts/run.sh. A demo
// page on the development origin http://localhost:3000 shows the application and installs
// Tulvo from a loopback manifest and bundle into a temporary game folder, through the
// launcher's shell, context and dispatcher (the shell harness).
//
//   tulvo_launcher_demo               opens the window; ends when it is closed
//   tulvo_launcher_demo --drive PNG   installs at once, saves the window to PNG, and ends
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "child_process.h"
#include "front_end.h"
#include "install/digest.h"
#include "testing/temp_dir.h"
#include "zip/zip_writer.h"

namespace {

// The page served at /tulvo/app. It copies the query's game parameter into its input and fills the
// heading from tirnelTulvo.app. Clicking calls install_tulvo with the relative manifestUrl
// "manifest.json", which resolves to /tulvo/manifest.json, and then get_status. With auto in the
// query it installs at once, and two animation frames after both the heading and the answer are
// ready it posts the shown text to /done.
constexpr char kPage[] = R"html(<!DOCTYPE html>
<html lang="ru"><head><meta charset="utf-8"><title>Tirnel Tulvo</title>
<style>
body { margin: 0; background: rgb(9, 6, 4); color: #ece6df; font: 15px/1.5 sans-serif; }
main { padding: 32px 40px; }
h1 { margin: 0 0 4px; font-size: 24px; }
.muted { color: #9d948b; font-size: 13px; }
input { width: 100%; box-sizing: border-box; padding: 6px 8px; margin: 12px 0; color: inherit;
  background: #1c1611; border: 1px solid #5a4a3d; border-radius: 4px; font: inherit; }
button { padding: 8px 20px; color: inherit; background: #6b3f1d; border: 0; border-radius: 6px;
  font: inherit; cursor: pointer; }
pre { white-space: pre-wrap; background: #1c1611; padding: 10px; border-radius: 4px;
  font-size: 12px; max-height: 180px; overflow: auto; }
</style></head>
<body><main>
<h1 id="name">…</h1>
<div class="muted" id="about"></div>
<input id="game" aria-label="Папка s&box">
<button id="install">Установить Tulvo</button>
<pre id="out">Готово к установке.</pre>
</main>
<script>
"use strict";
const params = new URLSearchParams(location.search);
const out = document.getElementById("out");
document.getElementById("game").value = params.get("game") || "";
const about = Promise.all([tirnelTulvo.app.getName(), tirnelTulvo.app.getVersion(),
                           tirnelTulvo.app.getIdentifier()]).then(([name, version, id]) => {
  document.getElementById("name").textContent = name;
  document.getElementById("about").textContent = "версия " + version + " · " + id;
});
async function install() {
  const gamePath = document.getElementById("game").value;
  out.textContent = "Установка…";
  let text;
  try {
    const result = await tirnelTulvo.invoke("install_tulvo",
                                            { gamePath, manifestUrl: "manifest.json" });
    const status = await tirnelTulvo.invoke("get_status", { gamePath });
    text = "Установлено: " + result.installedFiles.join(", ") + "\n\nget_status:\n" +
           JSON.stringify(status, null, 2);
  } catch (error) {
    text = "Ошибка: " + (typeof error === "string" ? error : String(error));
  }
  out.textContent = text;
  return text;
}
document.getElementById("install").addEventListener("click", install);
if (params.has("auto")) {
  // Reported once the page shows the application and the answer, two frames later.
  Promise.all([about, install()]).then(([, text]) => requestAnimationFrame(
      () => requestAnimationFrame(() => fetch("/done", { method: "POST", body: text }))));
}
</script></body></html>
)html";

}  // namespace

// Builds the bundle and manifest, serves them with the page from a background thread, and opens
// the harness window on the page. It then either waits for the window to close or drives the
// install and takes a screenshot.
int main(int argc, char** argv) {
  using tulvo::shell::testing::ChildProcess;
  std::optional<std::string> screenshot;
  // Only two forms are accepted: no arguments, or exactly "--drive PNG". Anything else prints the
  // usage and returns 2.
  if (argc == 3 && std::string_view(argv[1]) == "--drive") {
    screenshot = argv[2];
  } else if (argc != 1) {
    std::fputs("usage: tulvo_launcher_demo [--drive SCREENSHOT.png]\n", stderr);
    return 2;
  }

  const std::string bundle = tulvo::testing::libzip_archive(
      {tulvo::testing::ZipFile{"tulvo/readme.txt", "Tulvo"},
       tulvo::testing::ZipFile{"addons/tulvo/tulvo.dll", "demo bytes"}});
  // The manifest gives the bundle's relative url, its SHA-256 hex digest and its byte size, all
  // computed from the same bytes that /tulvo/bundle.zip serves.
  const std::string manifest = R"({"bundle":{"url":"bundle.zip","sha256":")" +
                               tulvo::install::sha256_hex(bundle) + R"(","size":)" +
                               std::to_string(bundle.size()) + "}}";

  // Shared between the server thread's /done handler and the drive wait in main. done stays empty
  // until the page posts.
  std::mutex mutex;
  std::condition_variable done_changed;
  std::optional<std::string> done;
  httplib::Server server;
  server.Get("/tulvo/app", [](const httplib::Request&, httplib::Response& out) {
    out.set_content(kPage, "text/html; charset=utf-8");
  });
  server.Get("/tulvo/manifest.json", [&](const httplib::Request&, httplib::Response& out) {
    out.set_content(manifest, "application/json");
  });
  server.Get("/tulvo/bundle.zip", [&](const httplib::Request&, httplib::Response& out) {
    out.set_content(bundle, "application/zip");
  });
  // Stores the posted text and notifies under the lock, so the drive wait wakes with done already
  // set.
  server.Post("/done", [&](const httplib::Request& request, httplib::Response&) {
    std::lock_guard lock(mutex);
    done = request.body;
    done_changed.notify_all();
  });
  tulvo::shell::testing::bind_alone(server);
  // The port is fixed because the page must load from the development origin. Binding before the
  // listen thread starts means a taken port ends the program with status 1 before any window
  // opens.
  if (!server.bind_to_port("127.0.0.1", 3000)) {
    std::fputs(
        "tulvo_launcher_demo: port 3000 of 127.0.0.1 is taken; the local front end "
        "needs the development origin http://localhost:3000\n",
        stderr);
    return 1;
  }
  // Serves until server.stop() below.
  std::thread serving([&] { server.listen_after_bind(); });

  tulvo::testing::TempDir game;
  game.write("sbox.exe", "MZ");
  // The game folder's path is percent-encoded into the game parameter. &auto is added only in
  // drive mode, which makes the page install at once and report to /done.
  const std::string address = "http://localhost:3000/tulvo/app?game=" +
                              httplib::detail::encode_query_param(game.fs().string()) +
                              (screenshot ? "&auto" : "");
  std::printf("Front end: http://localhost:3000/tulvo/app\nGame folder: %s\n",
              game.fs().string().c_str());
  std::fflush(stdout);

  // Stays 0 unless the drive fails.
  int status = 0;
  {
    // The window lives only in this block, which ends before the server stops.
    ChildProcess window({TULVO_SHELL_HARNESS, address}, {});
    if (!screenshot) {
      // Interactive mode waits in hour-long steps for as long as the window runs.
      while (window.running())
        window.wait_exit(std::chrono::seconds(3600));
    } else {
      std::unique_lock lock(mutex);
      // Waits at most 120 seconds. The predicate also covers a post that arrived before the wait
      // began.
      done_changed.wait_for(lock, std::chrono::seconds(120), [&] { return done.has_value(); });
      if (!done) {
        std::fputs("tulvo_launcher_demo: the installation did not finish\n", stderr);
        status = 1;
      } else {
        std::printf("%s\n", done->c_str());
        window.send("screenshot " + *screenshot);
        // A missing reply within 60 seconds, or a reply line containing "error", marks the run as
        // failed.
        const auto saved = window.wait_line("screenshot ", std::chrono::seconds(60));
        if (!saved || saved->second.find("error") != std::string::npos) {
          std::fputs("tulvo_launcher_demo: the screenshot was not saved\n", stderr);
          status = 1;
        }
        // Closes the window from page script and waits up to 30 seconds for its exit. This runs
        // even when the screenshot failed.
        window.send("eval tirnelTulvo.window.close(); null");
        window.wait_exit(std::chrono::seconds(30));
      }
    }
  }
  // Stopping makes listen_after_bind return, so the join can finish.
  server.stop();
  serving.join();
  return status;
}
