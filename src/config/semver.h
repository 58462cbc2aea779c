#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tulvo::config {

// A version by the Semantic Versioning 2.0.0 grammar: MAJOR.MINOR.PATCH, then optionally
// "-" and dot-separated pre-release identifiers, then optionally "+" and dot-separated build
// identifiers.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  // The canonical text, which for a parsed version is the text it was parsed from.
  std::string to_string() const;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Reads a whole text as a semantic version. Numbers and numeric pre-release identifiers have
// no leading zeros; numbers fit 64 bits; identifiers are non-empty runs of [0-9A-Za-z-].
Result<SemVer> parse_semver(std::string_view text);

}  // namespace tulvo::config
