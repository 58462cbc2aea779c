// Parsing and resolving the addresses the launcher meets: an absolute manifest address, a
// relative bundle address against it, and a host that needs UTS #46.

#include <benchmark/benchmark.h>

#include <string_view>

#include "url/url.h"

namespace {

using tulvo::url::parse;

constexpr std::string_view kManifest = "https://velmorak.com/tulvo/app/manifest.json?v=3#top";

void BM_ParseAbsolute(benchmark::State& state) {
  for (auto _ : state) {
    auto url = parse(kManifest);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_ParseAbsolute);

void BM_ResolveRelative(benchmark::State& state) {
  const auto base = parse(kManifest);
  for (auto _ : state) {
    auto url = parse("files/tulvo-bundle-0.1.0.zip", *base);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_ResolveRelative);

void BM_ParseInternationalHost(benchmark::State& state) {
  for (auto _ : state) {
    auto url = parse(
        "https://b\xC3\xBC"
        "cher.example/tulvo/manifest.json");
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_ParseInternationalHost);

}  // namespace

BENCHMARK_MAIN();
