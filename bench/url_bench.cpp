// Parsing and resolving the addresses the launcher meets: an absolute manifest address, a
// relative bundle address against it, a host that needs UTS #46 and an IPv6 host.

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

// A development server reached by its IPv6 address, with an embedded IPv4 tail and a run of
// zero pieces that the serialization compresses.
void BM_ParseIpv6Host(benchmark::State& state) {
  for (auto _ : state) {
    auto url = parse("http://[2001:db8:0:0:0:0:192.0.2.33]:3000/tulvo/app");
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_ParseIpv6Host);

}  // namespace

BENCHMARK_MAIN();
