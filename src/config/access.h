#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "config/glob.h"
#include "config/origin_pattern.h"
#include "config/permissions.h"
#include "url/url.h"

// The access rules: which command a page may call from which window and page. The rules are
// built once from the command manifests and the capability, then only read.
namespace tulvo::config {

// An access rule as written: the windows and web views it covers, the pages it accepts and
// the permissions it grants (references as in permissions.h).
struct AccessCapability {
  std::string identifier;
  std::vector<std::string> windows;         // glob patterns of window labels
  std::vector<std::string> webviews;        // glob patterns of web view labels
  bool local = true;                        // pages of the local origins
  std::vector<std::string> remote_origins;  // origin pattern texts, in order
  std::vector<std::string> permissions;
};

// The origin of a context that accepts local pages.
struct LocalOrigin {
  friend bool operator==(LocalOrigin, LocalOrigin) = default;
};

// One circumstance in which a call is accepted.
struct GrantContext {
  std::variant<LocalOrigin, OriginPattern> origin;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::uint64_t> scope;  // a key of ResolvedAccess::command_scopes
};

// Command key to the contexts in which it is allowed (or denied).
using GrantMap = std::map<std::string, std::vector<GrantContext>, std::less<>>;

// Scope values as JSON texts.
struct ScopeEntry {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct ResolvedAccess {
  GrantMap allowed;
  GrantMap denied;
  std::map<std::uint64_t, ScopeEntry> command_scopes;
  std::map<std::string, ScopeEntry> global_scopes;
  // The application has a manifest of its own, so its commands are checked against the
  // grants for local pages too.
  bool has_app_manifest = false;
};

// The capability `tulvo`: window `main`, local pages and the four remote origins (the
// front-end address, the same followed by "/**", the development origin, the same followed by
// "/*"), granting `tulvo`, the shell's default set and the window close.
AccessCapability tulvo_capability(std::string_view window_label, std::string_view frontend_url,
                                  std::string_view dev_origin);

// Resolves a capability against the manifests into grants: every command that a granted
// permission allows gets the capability's contexts (local first, then the remote patterns in
// order), every command it denies likewise lands among the denied. The program's commands are
// keyed by name, the shell's by shell_command_key. Fails when a pattern does not compile or a
// permission reference names nothing.
Result<ResolvedAccess> resolve_capability(const AccessCapability& capability,
                                          const ManifestMap& manifests);

// An origin whose pages are local: scheme, host and port.
struct PageOrigin {
  std::string scheme;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;

  static PageOrigin of(const url::Url& address);
  friend bool operator==(const PageOrigin&, const PageOrigin&) = default;
};

// A page is local when its address has the scheme, host and port of one of the origins.
bool is_local_page(const url::Url& page, const std::vector<PageOrigin>& local_origins);

// The refusal of a call: "Command {} not allowed by ACL", with the name as the page sent it.
std::string not_allowed_text(std::string_view command);

// An accepted call: the contexts of its grant that matched.
struct AcceptedCall {
  std::vector<const GrantContext*> contexts;
};

// The runtime access table: the manifests and the resolved rules, carried unchanged, and the
// origins whose pages are local (the front-end address's, and any the shell serves itself).
class AccessTable {
 public:
  AccessTable(ManifestMap manifests, ResolvedAccess rules, std::vector<PageOrigin> local_origins);

  const ManifestMap& manifests() const { return manifests_; }
  const ResolvedAccess& rules() const { return rules_; }
  const std::vector<PageOrigin>& local_origins() const { return local_origins_; }

  // Judges one call by the command name exactly as the page sent it, the labels of the
  // calling window and web view and the page's current address. A refusal is the error
  // "Command {} not allowed by ACL". Nothing changes, whatever the answer.
  Result<AcceptedCall> check(std::string_view command, std::string_view window_label,
                             std::string_view webview_label, const url::Url& page) const;
  // The same with the page's address as text; an address that does not parse is neither local
  // nor accepted by any pattern.
  Result<AcceptedCall> check(std::string_view command, std::string_view window_label,
                             std::string_view webview_label, std::string_view page_address) const;

 private:
  // `page` is null for an address that does not parse.
  Result<AcceptedCall> check_page(std::string_view command, std::string_view window_label,
                                  std::string_view webview_label, const url::Url* page) const;
  bool is_program_command(std::string_view command) const;

  ManifestMap manifests_;
  ResolvedAccess rules_;
  std::vector<PageOrigin> local_origins_;
};

}  // namespace tulvo::config
