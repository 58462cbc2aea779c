// The launcher window's start-up, against a bare WebKitGTK window showing the same page:
// from the process's start to the window mapped, to its first frame drawn (the background)
// and to the page's load finished, in milliseconds, the median of several runs of each,
// alternated in one run of the benchmark. Run it under a display:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/launcher_window_bench [RUNS]
//
// The launcher is the shell harness (the launcher's shell, context and dispatcher on another
// start address); the bare window is this program started again with --bare, a few lines of
// GTK. Both load a small page from a loopback server. Target: the launcher's page load at
// most 1.2 times the bare window's.
#include <gtk/gtk.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr char kPage[] = R"html(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>bench</title></head><body style="background:#2a6"><h1>Tirnel Tulvo</h1>
<p>A page of a few elements and one script.</p><script>document.title = "loaded";</script>
</body></html>)html";

// --- the bare window: what a WebKitGTK program needs at the least ---

bool g_painted = false;

void print_event(const char* what) {
  std::printf("%s %lld\n", what, static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stdout);
}

int run_bare(const char* address) {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 740, 480);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                     print_event("mapped");
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) {
                           if (!g_painted) {
                             g_painted = true;
                             print_event("painted");
                           }
                           return FALSE;
                         }),
                         nullptr);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED)
                       print_event("load-finished");
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
  gtk_main();
  return 0;
}

// --- the measurement ---

struct Times {
  double mapped = 0;
  double painted = 0;
  double loaded = 0;
};

long long now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Starts the program, reads its event lines until the page has loaded, then ends it.
std::optional<Times> measure(std::vector<std::string> argv, const std::string& data_home) {
  std::error_code ignored;
  std::filesystem::create_directories(data_home + "/data", ignored);
  std::filesystem::create_directories(data_home + "/cache", ignored);
  int out[2];
  if (::pipe(out) != 0)
    return std::nullopt;
  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("XDG_DATA_HOME=") && !text.starts_with("XDG_CACHE_HOME="))
      env_texts.emplace_back(text);
  }
  // Xvfb has no accessibility bus; without this, GTK waits for it to time out, in both.
  env_texts.push_back("NO_AT_BRIDGE=1");
  env_texts.push_back("XDG_DATA_HOME=" + data_home + "/data");
  env_texts.push_back("XDG_CACHE_HOME=" + data_home + "/cache");
  std::vector<char*> envp;
  for (std::string& text : env_texts)
    envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (std::string& text : argv)
    args.push_back(text.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const long long start = now_us();
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  Times times;
  std::FILE* lines = ::fdopen(out[0], "r");
  char buffer[4096];
  bool loaded = false;
  while (!loaded && std::fgets(buffer, sizeof buffer, lines) != nullptr) {
    const std::string line(buffer);
    const std::size_t space = line.find(' ');
    if (space == std::string::npos)
      continue;
    const std::string event = line.substr(0, space);
    const double ms = (std::atoll(line.c_str() + space + 1) - start) / 1000.0;
    if (event == "mapped" && times.mapped == 0)
      times.mapped = ms;
    else if (event == "painted" && times.painted == 0)
      times.painted = ms;
    else if (event == "load-finished" && line.find("about:blank") == std::string::npos)
      times.loaded = ms, loaded = true;
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::fclose(lines);
  if (!loaded)
    return std::nullopt;
  return times;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--bare")
    return run_bare(argv[2]);
  if (g_getenv("DISPLAY") == nullptr) {
    std::fputs(
        "launcher_window_bench needs a display: run it under xvfb-run -a -s \"-screen 0 "
        "1280x800x24\"\n",
        stderr);
    return 2;
  }
  const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 7;

  httplib::Server server;
  server.Get("/tulvo/app", [](const httplib::Request&, httplib::Response& out) {
    out.set_content(kPage, "text/html; charset=utf-8");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/tulvo/app";

  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("tulvo-window-bench-" + std::to_string(::getpid()));
  std::vector<Times> launcher, bare;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  for (int i = 0; i < runs; ++i) {
    // A fresh data folder each time, as on a first start; alternated so that both see the
    // same machine load.
    const std::string home = (scratch / std::to_string(i)).string();
    if (auto t = measure({TULVO_SHELL_HARNESS, address}, home + "-launcher"))
      launcher.push_back(*t);
    if (auto t = measure({self, "--bare", address}, home + "-bare"))
      bare.push_back(*t);
  }
  server.stop();
  serving.join();
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);

  if (launcher.empty() || bare.empty()) {
    std::fputs("launcher_window_bench: a window never finished loading the page\n", stderr);
    return 1;
  }
  const auto column = [](const std::vector<Times>& all, double Times::*field) {
    std::vector<double> values;
    for (const Times& t : all)
      values.push_back(t.*field);
    return median(values);
  };
  std::printf("median of %d runs, ms from process start   launcher   bare WebKitGTK   ratio\n",
              runs);
  const struct {
    const char* name;
    double Times::*field;
  } rows[] = {{"window mapped", &Times::mapped},
              {"background painted", &Times::painted},
              {"page load finished", &Times::loaded}};
  for (const auto& row : rows) {
    const double a = column(launcher, row.field);
    const double b = column(bare, row.field);
    std::printf("%-42s %8.1f %16.1f %7.2f\n", row.name, a, b, b > 0 ? a / b : 0.0);
  }
  const double ratio = column(launcher, &Times::loaded) / column(bare, &Times::loaded);
  std::printf("page load ratio %.2f (target <= 1.20): %s\n", ratio,
              ratio <= 1.2 ? "met" : "not met");
  return 0;
}
