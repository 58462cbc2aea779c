// Extraction and verification of a 2,000-file, 200 MB bundle against the usual tools:
//   extract_bundle       vs  unzip -o -q of the same archive, then sync
//   verify_installation  vs  sha256sum over the same files
// plus extraction without any flush, to show what the flushing costs. The ratios are printed
// after the runs.
//
// Extraction and unzip run in pairs, one after the other in each iteration, and the ratio is
// that of their medians: the disk is shared with whatever else the machine does, and pairs see
// the same conditions where runs made minutes apart do not.
//
// Run: extract_bench [--benchmark_filter=...]; TMPDIR chooses the disk it works on.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "install/atomic_write.h"
#include "install/digest.h"
#include "install/extract.h"
#include "install/installation.h"
#include "install/state_file.h"
#include "platform/file.h"
#include "zip/zip_archive.h"
#include "zip/zip_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}
using tulvo::platform::Path;

constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = 100 * 1000;  // 2,000 x 100 kB = 200 MB

// The bundle and the folders the runs work in, made once.
struct Setup {
  fs::path root;
  fs::path archive;
  std::vector<std::string> names;

  Setup() {
    root = fs::temp_directory_path() / "tulvo-extract-bench";
    fs::remove_all(root);
    fs::create_directories(root);
    archive = root / "bundle.zip";

    // Contents like a game's: half of each file random, half repetitive.
    std::mt19937_64 random(42);
    std::vector<tulvo::testing::ZipFile> files;
    files.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
      std::string data(kFileSize, '\0');
      for (std::size_t at = 0; at < kFileSize / 2; at += 8) {
        const std::uint64_t word = random();
        std::memcpy(data.data() + at, &word, std::min<std::size_t>(8, kFileSize / 2 - at));
      }
      for (std::size_t at = kFileSize / 2; at < kFileSize; ++at) {
        data[at] = "tulvo asset line\n"[at % 17];
      }
      const std::string name =
          "addons/pack" + std::to_string(i % 20) + "/file" + std::to_string(i) + ".bin";
      names.push_back(name);
      files.push_back({name, std::move(data), ZIP_CM_DEFLATE});
    }
    const std::string bytes = tulvo::testing::libzip_archive(files);
    std::ofstream(archive, std::ios::binary).write(bytes.data(), bytes.size());
  }
  ~Setup() { fs::remove_all(root); }

  fs::path folder(const char* name) const {
    fs::create_directories(root / name);
    return root / name;
  }
};

const Setup& setup() {
  static const Setup instance;
  return instance;
}

bool run(std::vector<std::string> args, bool quiet = false) {
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0)
    return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes back what earlier runs left unwritten, outside the timing, so that no run pays for
// another's data.
void settle(benchmark::State& state) {
  state.PauseTiming();
  ::sync();
  state.ResumeTiming();
}

std::vector<double> extract_seconds;
std::vector<double> unzip_seconds;

template <class Work>
double seconds_of(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration: extract_bundle, then unzip -o -q and sync, each after a sync of its own that
// is not timed. The iteration's time is extract_bundle's.
void BM_ExtractBundleThenUnzip(benchmark::State& state) {
  const Path archive = Path::from_native(setup().archive.string());
  const Path game = Path::from_native(setup().folder("ours").string());
  const std::string folder = setup().folder("unzip").string();
  for (auto _ : state) {
    ::sync();
    const double ours = seconds_of([&] {
      auto result =
          tulvo::install::extract_bundle(tulvo::platform::system_file_system(), archive, game);
      if (!result)
        state.SkipWithError(result.error().text.c_str());
    });
    ::sync();
    const double theirs = seconds_of([&] {
      if (!run({"unzip", "-o", "-q", setup().archive.string(), "-d", folder}) || !run({"sync"}))
        state.SkipWithError("unzip or sync failed");
    });
    state.SetIterationTime(ours);
    extract_seconds.push_back(ours);
    unzip_seconds.push_back(theirs);
  }
}

// The work of extract_bundle by hand, one file after another, without any flush: what the
// extraction would cost if nothing had to reach the disk.
void BM_ExtractWithoutFlush(benchmark::State& state) {
  const Path game = Path::from_native(setup().folder("no-flush").string());
  for (auto _ : state) {
    settle(state);
    auto input = tulvo::platform::system_file_system().open_for_reading(
        Path::from_native(setup().archive.string()));
    auto archive = tulvo::zip::ZipArchive::open(*std::move(input));
    std::string contents;
    for (std::size_t i = 0; i < archive->entry_count(); ++i) {
      auto entry = archive->open_entry(i);
      const Path target = game.join(entry->name());
      (void)tulvo::platform::system_file_system().create_directories(*target.parent());
      (void)entry->read_all_into(contents);
      benchmark::DoNotOptimize(tulvo::install::sha256_hex(contents));
      const Path temporary = tulvo::install::temporary_path_for(target);
      auto file = tulvo::platform::system_file_system().replace_with_new(temporary);
      (void)(*file)->write_all(contents);
      (void)(*file)->close();
      (void)tulvo::platform::system_file_system().rename(temporary, target);
    }
  }
}

const fs::path& installed_folder() {
  static const fs::path folder = [] {
    const fs::path game = setup().folder("verified");
    auto files = tulvo::install::extract_bundle(tulvo::platform::system_file_system(),
                                                Path::from_native(setup().archive.string()),
                                                Path::from_native(game.string()));
    (void)tulvo::install::save_install_state(tulvo::platform::system_file_system(),
                                             Path::from_native(game.string()),
                                             {"bundle digest", *std::move(files)});
    return game;
  }();
  return folder;
}

void BM_VerifyInstallation(benchmark::State& state) {
  const Path game = Path::from_native(installed_folder().string());
  for (auto _ : state) {
    if (!tulvo::install::verify_installation(tulvo::platform::system_file_system(), game))
      state.SkipWithError("verification failed");
  }
}

void BM_Sha256sum(benchmark::State& state) {
  std::vector<std::string> args = {"sha256sum"};
  for (const std::string& name : setup().names)
    args.push_back((installed_folder() / name).string());
  for (auto _ : state) {
    if (!run(args, /*quiet=*/true))
      state.SkipWithError("sha256sum failed");
  }
}

BENCHMARK(BM_ExtractBundleThenUnzip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_ExtractWithoutFlush)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_VerifyInstallation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Keeps each run's time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  void print_ratios() const {
    if (!extract_seconds.empty() && !unzip_seconds.empty()) {
      const double ours = median(extract_seconds);
      const double theirs = median(unzip_seconds);
      std::printf("%-48s %.0f ms / %.0f ms (medians of %zu pairs)\n",
                  "extract_bundle, unzip -o -q + sync:", ours * 1e3, theirs * 1e3,
                  extract_seconds.size());
      std::printf("%-48s %.2fx (goal: at most 1.2x)\n",
                  "extract_bundle / (unzip -o -q + sync):", ours / theirs);
      if (const auto unflushed = find("BM_ExtractWithoutFlush")) {
        std::printf("%-48s %.0f%% of extraction time\n",
                    "waiting for the disk:", 100.0 * (ours - *unflushed / 1e3) / ours);
      }
    }
    const auto a = find("BM_VerifyInstallation");
    const auto b = find("BM_Sha256sum");
    if (a && b) {
      std::printf("%-48s %.2fx (goal: at most 1.1x)\n",
                  "verify_installation / sha256sum:", *a / *b);
    }
  }

 private:
  std::optional<double> find(const std::string& prefix) const {
    for (const auto& [name, time] : times_) {
      if (name.rfind(prefix + "/", 0) == 0 || name == prefix)
        return time;
    }
    return std::nullopt;
  }

  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  (void)setup();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
