/*
 * Parses semantic version text into SemVer and writes it back. parse_semver cuts the build
 * metadata at the first "+", then the pre-release at the first "-" of what is left, and then reads
 * three dot-separated numbers from the core through parse_number. The cut suffixes go through
 * parse_identifiers. to_string rebuilds the text with join and leaves out empty parts.
 */
#include "config/semver.h"

#include <charconv>
#include <optional>

#include "base/text.h"

namespace tulvo::config {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c))
      return false;
  }
  return true;
}

Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (part.empty() || !all_digits(part)) {
    return fail(fill("invalid semantic version: {} is not a number", {what}));
  }
  // "0" itself is allowed; "01" is not.
  if (part.size() > 1 && part[0] == '0') {
    return fail(fill("invalid semantic version: {} has a leading zero", {what}));
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars reports out of range past 18446744073709551615, so "18446744073709551616" fails
  // here.
  if (ec != std::errc() || end != part.data() + part.size()) {
    return fail(fill("invalid semantic version: {} does not fit 64 bits", {what}));
  }
  return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view part, bool pre_release) {
  std::vector<std::string> out;
  std::string_view what = pre_release ? "pre-release" : "build metadata";
  while (true) {
    std::size_t dot = part.find('.');
    std::string_view id = part.substr(0, dot);
    // A trailing or doubled dot, or an empty suffix as in "1.0.0-", gives an empty identifier.
    if (id.empty()) {
      return fail(fill("invalid semantic version: empty identifier in {}", {what}));
    }
    for (char c : id) {
      if (!is_identifier_char(c)) {
        return fail(fill("invalid semantic version: unexpected character in {}", {what}));
      }
    }
    // Only all-digit pre-release identifiers are held to this rule: "01" fails as pre-release but
    // passes as build metadata, and "0a" passes in both.
    if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id)) {
      return fail("invalid semantic version: numeric pre-release identifier has a leading zero");
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos)
      break;
    part.remove_prefix(dot + 1);
  }
  return out;
}

// Removes the part of `text` from the first `separator` on and gives what followed it.
std::optional<std::string_view> cut_suffix(std::string_view& text, char separator) {
  // The first separator is taken, so in "1.0.0-rc-1" the pre-release is "rc-1".
  std::size_t at = text.find(separator);
  if (at == std::string_view::npos)
    return std::nullopt;
  std::string_view suffix = text.substr(at + 1);
  text = text.substr(0, at);
  return suffix;
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty())
      out += '.';
    out += id;
  }
  return out;
}

}  // namespace

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  // Empty lists add nothing, so a version without pre-release or build prints as "1.2.3".
  if (!pre_release.empty())
    out += '-' + join(pre_release);
  if (!build.empty())
    out += '+' + join(build);
  return out;
}

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // Build metadata may hold "-", so it is cut off before the pre-release.
  std::optional<std::string_view> build = cut_suffix(core, '+');
  // In "1.0.0+a-b" the "+" cut leaves the core "1.0.0", so no "-" is found and "a-b" stays build
  // metadata.
  std::optional<std::string_view> pre = cut_suffix(core, '-');

  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  std::string_view names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) {
      return fail("invalid semantic version: expected MAJOR.MINOR.PATCH");
    }
    auto number = parse_number(core.substr(0, dot), names[i]);
    if (!number)
      return std::unexpected(number.error());
    *fields[i] = *number;
    core = i < 2 ? core.substr(dot + 1) : std::string_view();
  }
  if (pre) {
    auto ids = parse_identifiers(*pre, true);
    if (!ids)
      return std::unexpected(ids.error());
    v.pre_release = std::move(*ids);
  }
  if (build) {
    auto ids = parse_identifiers(*build, false);
    if (!ids)
      return std::unexpected(ids.error());
    v.build = std::move(*ids);
  }
  return v;
}

}  // namespace tulvo::config
