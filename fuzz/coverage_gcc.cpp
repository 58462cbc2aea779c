// Coverage for libFuzzer from code that GCC instrumented with -fsanitize-coverage=trace-pc.
//
// GCC calls __sanitizer_cov_trace_pc at the start of every basic block; libFuzzer (which
// only clang builds) no longer reads that hook. Here each pair of consecutive blocks, an edge,
// is hashed into a table of 8-bit counters in the section that libFuzzer reads as extra
// counters, which it clears before each input and turns into coverage features after it.
// GCC's trace-cmp hooks for integers go straight to libFuzzer, which defines them.
//
// This file is compiled without coverage and linked before libFuzzer's runtime, whose own
// __sanitizer_cov_trace_pc (a fatal "no longer supported") it replaces.

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kCounters = std::size_t{1} << 16;

std::uintptr_t previous_block = 0;

}  // namespace

extern "C" {

// The start of the executable's image (GNU ld). Blocks are hashed by their offset from it, so
// that every process of a run, each loaded at another address, counts a block at one place.
extern const char __executable_start;

__attribute__((section("__libfuzzer_extra_counters"), used))
std::uint8_t tulvo_fuzz_edge_counters[kCounters];

__attribute__((no_sanitize("address", "undefined"))) void __sanitizer_cov_trace_pc() {
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) -
                                reinterpret_cast<std::uintptr_t>(&__executable_start);
  const std::uintptr_t block = (offset * 0x9E3779B97F4A7C15ull) >> 48;  // 16 well-mixed bits
  ++tulvo_fuzz_edge_counters[(block ^ previous_block) & (kCounters - 1)];
  previous_block = block >> 1;  // so that the edges a->b and b->a differ
}

// GCC's trace-cmp also reports comparisons of floating-point numbers, which libFuzzer does not
// take; they are dropped.
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}

}  // extern "C"
