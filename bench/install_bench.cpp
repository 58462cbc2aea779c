// Installing a bundle of 2,000 files / 200 MB (stored, incompressible) from a loopback server,
// against the same work done by standard tools in sequence: `curl -s -o`, `sha256sum`, `unzip -o
// -q`, `sync`.
//
// Each launcher installation runs in a child process (this program started again with
// --install-child), so that its peak memory is its own and not the server's; the tools run
// as child processes too. Each iteration runs the launcher, then the tools, each after a sync
// of its own that is not timed: the disk is shared with whatever else the machine does, and
// pairs see the same conditions. Prints the ratio of the median times (goal: at most 0.9) and
// the launcher's peak memory beside the bundle's largest entry (goal: at most 64 MiB beyond
// it, whatever the bundle's size).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "game/game_directory.h"
#include "install/digest.h"
#include "install/install_bundle.h"
#include "url/url.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFileCount = 2000;
constexpr std::size_t kFileSize = 100 * 1000;  // 2,000 x 100 kB = 200 MB

struct Fixture {
  fs::path root;
  fs::path bundle;
  std::string digest;
  std::uint64_t size = 0;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string manifest_url;
  std::string bundle_url;
  fs::path self;

  ~Fixture() {
    server.stop();
    if (thread.joinable())
      thread.join();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Fixture* fixture = nullptr;
std::vector<double> launcher_seconds;
std::vector<double> tools_seconds;
long launcher_peak_kib = 0;

// Bytes that do not compress, so that the bundle itself is 200 MB.
std::string file_contents(std::mt19937_64& random) {
  std::string bytes(kFileSize, '\0');
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = random();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  return bytes;
}

void make_bundle(const fs::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr)
    throw std::runtime_error("zip_open failed");
  std::mt19937_64 random(42);
  // libzip reads the buffers when the archive is closed, so they live until then.
  std::vector<std::string> contents;
  contents.reserve(kFileCount);
  for (int i = 0; i < kFileCount; ++i) {
    contents.push_back(file_contents(random));
    std::string name = "tulvo/dir" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".txt";
    zip_source_t* source = zip_source_buffer(archive, contents.back().data(), kFileSize, 0);
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0 ||
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
      throw std::runtime_error(zip_strerror(archive));
    }
  }
  if (zip_close(archive) != 0)
    throw std::runtime_error(zip_strerror(archive));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a program with arguments (no shell), its output dropped, and waits for it.
void run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0)
    throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed");
  }
}

// The peak resident memory of this process in KiB (VmHWM: of this program image only, unlike
// ru_maxrss, which keeps the spawning parent's peak across exec).
long own_peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stol(line.substr(6));
  }
  return 0;
}

void set_up() {
  fixture = new Fixture;
  fixture->self = fs::canonical(fs::path("/proc/self/exe"));
  fixture->root = fs::temp_directory_path() / ("tulvo-install-bench-" + std::to_string(getpid()));
  fs::create_directories(fixture->root / "tmp");
  fixture->bundle = fixture->root / "bundle.zip";
  make_bundle(fixture->bundle);
  std::string bytes = read_file(fixture->bundle);
  fixture->digest = tulvo::install::sha256_hex(bytes);
  fixture->size = bytes.size();
  bytes.clear();
  bytes.shrink_to_fit();

  // The bundle is served from the file in pieces, so the server holds little of it.
  const fs::path bundle_path = fixture->bundle;
  const std::uint64_t size = fixture->size;
  fixture->server.Get(
      "/b.zip", [bundle_path, size](const httplib::Request&, httplib::Response& answer) {
        auto in = std::make_shared<std::ifstream>(bundle_path, std::ios::binary);
        answer.set_content_provider(
            size, "application/zip",
            [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
              std::vector<char> buffer(std::min<std::size_t>(length, 1 << 20));
              in->seekg(static_cast<std::streamoff>(offset));
              in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
              return sink.write(buffer.data(), static_cast<std::size_t>(in->gcount()));
            });
      });
  const std::string manifest = R"({"bundle":{"url":"b.zip","sha256":")" + fixture->digest +
                               R"(","size":)" + std::to_string(fixture->size) + "}}";
  fixture->server.Get("/m.json", [manifest](const httplib::Request&, httplib::Response& answer) {
    answer.set_content(manifest, "application/octet-stream");
  });
  fixture->port = fixture->server.bind_to_any_port("127.0.0.1");
  fixture->thread = std::thread([] { fixture->server.listen_after_bind(); });
  fixture->manifest_url = "http://127.0.0.1:" + std::to_string(fixture->port) + "/m.json";
  fixture->bundle_url = "http://127.0.0.1:" + std::to_string(fixture->port) + "/b.zip";
}

// Runs the command line and gives how long it took.
double timed_run(const std::vector<std::string>& argv) {
  auto start = std::chrono::steady_clock::now();
  run(argv);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LauncherThenTools(benchmark::State& state) {
  const fs::path launcher_game = fixture->root / "launcher-game";
  fs::create_directories(launcher_game);
  std::ofstream(launcher_game / "sbox.exe") << "game";
  const fs::path tools_game = fixture->root / "tools-game";
  const fs::path download = fixture->root / "tmp" / "tools-bundle.zip";
  fs::create_directories(tools_game);
  const fs::path peak_file = fixture->root / "peak";
  for (auto _ : state) {
    ::sync();
    const double ours =
        timed_run({fixture->self.string(), "--install-child", fixture->manifest_url,
                   launcher_game.string(), (fixture->root / "tmp").string(), peak_file.string()});
    launcher_peak_kib = std::max(launcher_peak_kib, std::stol(read_file(peak_file)));
    ::sync();
    double theirs = timed_run({"curl", "-s", "-o", download.string(), fixture->bundle_url});
    theirs += timed_run({"sha256sum", download.string()});
    theirs += timed_run({"unzip", "-o", "-q", download.string(), "-d", tools_game.string()});
    theirs += timed_run({"sync"});
    state.SetIterationTime(ours);
    launcher_seconds.push_back(ours);
    tools_seconds.push_back(theirs);
  }
  state.counters["peak_MiB"] = static_cast<double>(launcher_peak_kib) / 1024.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture->size));
}

BENCHMARK(BM_LauncherThenTools)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The child: one installation, as the launcher does it.
int install_child(const char* manifest_url, const char* game_folder, const char* temp_folder,
                  const char* peak_file) {
  setenv("TMPDIR", temp_folder, 1);
  auto game = tulvo::game::check_game_directory(tulvo::platform::system_file_system(), game_folder);
  if (!game) {
    std::fprintf(stderr, "%s\n", game.error().text.c_str());
    return 1;
  }
  auto manifest = tulvo::url::parse(manifest_url);
  if (!manifest) {
    std::fprintf(stderr, "%s\n", std::string(manifest.error().reason()).c_str());
    return 1;
  }
  auto result =
      tulvo::install::install_bundle(tulvo::platform::system_file_system(), *game, *manifest);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().text.c_str());
    return 1;
  }
  std::ofstream(peak_file) << own_peak_kib();
  return result->installedFiles.size() == kFileCount ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--install-child") {
    return install_child(argv[2], argv[3], argv[4], argv[5]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  set_up();
  benchmark::RunSpecifiedBenchmarks();
  if (!launcher_seconds.empty() && !tools_seconds.empty()) {
    const double ours = median(launcher_seconds);
    const double theirs = median(tools_seconds);
    std::printf(
        "launcher, curl + sha256sum + unzip + sync: %.0f ms / %.0f ms (medians of %zu "
        "pairs)\n",
        ours * 1e3, theirs * 1e3, launcher_seconds.size());
    std::printf("launcher / (curl + sha256sum + unzip + sync): %.2f (goal: at most 0.9)\n",
                ours / theirs);
    const double peak = static_cast<double>(launcher_peak_kib) / 1024.0;
    const double largest = static_cast<double>(kFileSize) / (1024.0 * 1024.0);
    std::printf(
        "launcher peak memory: %.1f MiB, %.1f MiB beyond the largest entry of %.2f MiB "
        "(goal: at most 64; bundle of %d files, %.1f MB)\n",
        peak, peak - largest, largest, kFileCount, static_cast<double>(fixture->size) / 1e6);
  }
  delete fixture;
  benchmark::Shutdown();
  return 0;
}
