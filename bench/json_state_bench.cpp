// Reads and writes a state file of 10,000 records with our reader and writer, and parses and
// dumps the same text with nlohmann::json for comparison. Prints the ratios of our times to
// nlohmann's; the goal is at most 1.0.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "install/records_json.h"

namespace {

using tulvo::install::InstallState;

// Builds 10,000 records with distinct paths; each digest is i * 7919 in decimal, padded with 'f'
// to 64 characters, so i = 3 gives "23757" followed by 59 'f'.
InstallState make_state() {
  InstallState state;
  state.bundleSha256 = std::string(64, 'a');
  for (int i = 0; i < 10000; ++i) {
    std::string digest = std::to_string(i * 7919);
    digest.resize(64, 'f');
    state.files.push_back(
        {"Tulvo/plugins/module_" + std::to_string(i) + "/library.dll", std::move(digest)});
  }
  return state;
}

const InstallState& state() {
  static const InstallState s = make_state();
  return s;
}

// Made once, on first use, by our own writer, so all four benchmarks read or parse the very same
// bytes.
const std::string& text() {
  static const std::string t = tulvo::install::serialize_install_state(state());
  return t;
}

void BM_TulvoRead(benchmark::State& st) {
  for (auto _ : st) {
    auto parsed = tulvo::install::parse_install_state(text());
    // A failed parse marks the run as an error instead of timing a failing path.
    if (!parsed)
      st.SkipWithError(parsed.error().full_text().c_str());
    benchmark::DoNotOptimize(parsed);
  }
  // Every benchmark counts the size of text(), so the throughputs of all four can be compared.
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text().size()));
}

void BM_TulvoWrite(benchmark::State& st) {
  for (auto _ : st) {
    std::string out = tulvo::install::serialize_install_state(state());
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text().size()));
}

void BM_NlohmannParse(benchmark::State& st) {
  for (auto _ : st) {
    auto parsed = nlohmann::json::parse(text());
    benchmark::DoNotOptimize(parsed);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text().size()));
}

void BM_NlohmannDump(benchmark::State& st) {
  // Checked before timing: if nlohmann's two-space output differs from our text, the two writers
  // would not be doing the same work, and the run is reported as an error.
  const nlohmann::json parsed = nlohmann::json::parse(text());
  if (parsed.dump(2) != text())
    st.SkipWithError("nlohmann writes another text");
  for (auto _ : st) {
    std::string out = parsed.dump(2);
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text().size()));
}

BENCHMARK(BM_TulvoRead);
BENCHMARK(BM_TulvoWrite);
BENCHMARK(BM_NlohmannParse);
BENCHMARK(BM_NlohmannDump);

// Keeps each run's time per iteration while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregate rows from repetitions, and runs with no iterations, are not kept; a name seen
      // again overwrites its earlier time.
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    // A benchmark left out by the filter gives 0.
    const auto time = [&](const char* name) {
      const auto it = times_.find(name);
      return it == times_.end() ? 0.0 : it->second;
    };
    const double read = time("BM_TulvoRead"), write = time("BM_TulvoWrite");
    const double parse = time("BM_NlohmannParse"), dump = time("BM_NlohmannDump");
    // Without both nlohmann times there is nothing to divide by, so nothing is printed.
    if (parse <= 0 || dump <= 0)
      return;
    std::printf("ratio read/parse: %.3f\nratio write/dump: %.3f\n", read / parse, write / dump);
    // Weighted by time: read 2, write 1, parse 3, dump 1 gives 3 / 4 = 0.75.
    std::printf("ratio read+write to parse+dump: %.3f (goal: at most 1.0)\n",
                (read + write) / (parse + dump));
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  // Calling text() here builds the text before any benchmark starts.
  std::printf("state file: %zu records, %zu bytes\n", state().files.size(), text().size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
