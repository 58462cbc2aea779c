#include "url/url.h"

namespace tulvo::url {

std::optional<std::string_view> Url::host() const {
  if (!host_) return std::nullopt;
  return std::string_view(*host_);
}

std::optional<std::string_view> Url::query() const {
  if (!query_) return std::nullopt;
  return std::string_view(*query_);
}

std::optional<std::string_view> Url::fragment() const {
  if (!fragment_) return std::nullopt;
  return std::string_view(*fragment_);
}

std::expected<Url, std::string> parse(std::string_view) {
  return std::unexpected(std::string(kRelativeWithoutBase));
}

std::expected<Url, std::string> parse(std::string_view input, const Url&) { return parse(input); }

}  // namespace tulvo::url
