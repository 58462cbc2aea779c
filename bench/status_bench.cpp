// Where the time of a status report goes: Steam discovery (on this system, and in memory with
// a typical Steam layout), one process snapshot (a report takes two), and the verification of
// a 2,000-file installation, which re-reads and re-hashes every file; then the three status
// operations together, as a report calls them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "game/game_candidates.h"
#include "game/status.h"
#include "install/digest.h"
#include "install/installation.h"
#include "install/state_file.h"
#include "platform/file.h"
#include "testing/fake_system.h"

namespace {

using namespace tulvo;
using tulvo::testing::FakeSystem;
using tulvo::testing::joined;

// A game folder with `count` installed files of `size` bytes each and its state file, removed
// at the end of the run.
class Installation {
 public:
  Installation(int count, std::size_t size) {
    folder_ = std::filesystem::temp_directory_path() /
              ("tulvo-status-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder_);
    const platform::Path game = platform::Path::from_native(folder_.string());
    install::InstallState state{std::string(64, 'a'), {}};
    std::mt19937 random(42);
    for (int i = 0; i < count; ++i) {
      const std::string name =
          "addons/part" + std::to_string(i % 20) + "/file" + std::to_string(i) + ".bin";
      std::string bytes(size, '\0');
      for (char& c : bytes)
        c = static_cast<char>(random());
      const platform::Path path = platform::Path::from_native((folder_ / name).string());
      (void)platform::system_file_system().create_directories(*path.parent());
      auto file = platform::system_file_system().replace_with_new(path);
      if (!file || !(*file)->write_all(bytes))
        std::abort();
      state.files.push_back({name, install::sha256_hex(bytes)});
    }
    if (!install::save_install_state(platform::system_file_system(), game, state))
      std::abort();
  }
  ~Installation() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  platform::Path path() const { return platform::Path::from_native(folder_.string()); }

 private:
  std::filesystem::path folder_;
};

// Made at its first use; destroyed, and so removed from disk, when the program exits.
const Installation& installation() {
  static const Installation made(2000, 16 * 1024);
  return made;
}

// SteamPath with a library file naming four libraries on three drives, two of them with s&box,
// and guesses on two drives.
std::unique_ptr<FakeSystem> steam_layout() {
  auto fake = std::make_unique<FakeSystem>();
  fake->registry.set_steam_text("SteamPath", "c:/program files (x86)/steam");
  std::string file = "\"libraryfolders\"\n{\n";
  const char* libraries[] = {"C:\\\\Program Files (x86)\\\\Steam", "D:\\\\SteamLibrary",
                             "E:\\\\Games\\\\Steam", "F:\\\\Библиотека"};
  for (int i = 0; i < 4; ++i) {
    file += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries[i] +
            "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"123456789\"\n\t\t\"apps\"\n\t\t{\n";
    for (int app = 0; app < 30; ++app)
      file += "\t\t\t\"" + std::to_string(app) + "\"\t\t\"1\"\n";
    file += "\t\t}\n\t}\n";
  }
  file += "}\n";
  for (const char* drive : {"C:\\", "D:\\", "E:\\"})
    fake->files.add_folder(drive);
  const std::string steam = joined("C:\\", {"Program Files (x86)", "Steam"});
  fake->files.add_folder(joined(steam, {"steamapps"}));
  fake->files.add_file(joined(steam, {"steamapps", "libraryfolders.vdf"}), file);
  fake->files.add_folder(joined("D:\\", {"SteamLibrary", "steamapps"}));
  for (const char* library : {"D:\\SteamLibrary", "E:\\Games\\Steam"}) {
    fake->files.add_file(joined(library, {"steamapps", "common", "sbox", "sbox.exe"}), "MZ");
  }
  return fake;
}

void BM_DiscoveryOnThisSystem(benchmark::State& state) {
  const platform::System env = tulvo::testing::host_system();
  for (auto _ : state)
    benchmark::DoNotOptimize(game::detect_game_candidates(env));
}
BENCHMARK(BM_DiscoveryOnThisSystem);

void BM_DiscoveryInMemory(benchmark::State& state) {
  const auto fake = steam_layout();
  const platform::System env = fake->system();
  if (game::detect_game_candidates(env).size() != 2)
    std::abort();
  for (auto _ : state)
    benchmark::DoNotOptimize(game::detect_game_candidates(env));
}
BENCHMARK(BM_DiscoveryInMemory);

void BM_ProcessSnapshot(benchmark::State& state) {
  const auto& processes = platform::system_processes();
  std::size_t count = 0;
  for (auto _ : state) {
    auto list = processes.snapshot();
    count = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["processes"] = static_cast<double>(count);
}
BENCHMARK(BM_ProcessSnapshot)->Unit(benchmark::kMicrosecond);

void BM_VerifyInstallation2000Files(benchmark::State& state) {
  const platform::Path folder = installation().path();
  if (!install::verify_installation(platform::system_file_system(), folder))
    std::abort();
  for (auto _ : state)
    benchmark::DoNotOptimize(install::verify_installation(platform::system_file_system(), folder));
  state.SetBytesProcessed(state.iterations() * 2000 * 16 * 1024);
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_VerifyInstallation2000Files)->Unit(benchmark::kMillisecond);

// What get_status asks of the game and installation modules: Steam's status, the candidates,
// the installation's digest and the game's status.
void BM_StatusReportParts(benchmark::State& state) {
  const platform::System env = tulvo::testing::host_system();
  const platform::Path folder = installation().path();
  for (auto _ : state) {
    benchmark::DoNotOptimize(game::query_steam_status(env));
    benchmark::DoNotOptimize(game::detect_game_candidates(env));
    benchmark::DoNotOptimize(
        game::query_game_status(env, folder, install::verify_installation(env.files, folder)));
  }
}
BENCHMARK(BM_StatusReportParts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
