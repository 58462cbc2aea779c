// The readers of the installation records on arbitrary text: the manifest as it arrives from
// the network (a stream) and the state file (a buffer).
//
// Invariants: the manifest read from a stream delivering pieces of random sizes is exactly
// the manifest read from the whole buffer (or the same error at the same place), and one that
// fails part way gives its read error or the buffer's error found before that place; a state file
// that reads is written by serialize_install_state as text that reads as the same state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "install/records_json.h"

using namespace tulvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::uint64_t seed = fuzz::input_hash(text);

  const json::Parsed<install::TulvoManifest> manifest = install::parse_tulvo_manifest(text);
  for (const std::size_t max_piece : {std::size_t{1}, std::size_t{9}, size}) {
    fuzz::PiecewiseSource source(text, seed, max_piece);
    fuzz::check_same(manifest, install::parse_tulvo_manifest(source),
                     "parse_tulvo_manifest: buffer and stream differ");
  }
  {
    fuzz::PiecewiseSource failing(text, seed, 3, static_cast<std::size_t>(seed % (size + 1)));
    fuzz::check_failed_stream(manifest, install::parse_tulvo_manifest(failing),
                              "parse_tulvo_manifest: a failing stream and the buffer disagree");
  }

  const json::Parsed<install::InstallState> state = install::parse_install_state(text);
  if (state) {
    const std::string written = install::serialize_install_state(*state);
    const json::Parsed<install::InstallState> again = install::parse_install_state(written);
    fuzz::check(again.has_value(), "serialize_install_state wrote a file that does not read",
                written + "\n" + (again ? "" : again.error().full_text()));
    fuzz::check(*again == *state, "serialize_install_state does not round-trip", written);
  }
  return 0;
}
