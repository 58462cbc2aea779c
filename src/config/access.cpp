/*
 * Turns a capability into per-command grants and judges calls against them. `tulvo_capability`
 * builds the capability. `resolve_capability` compiles its window and web-view globs and origin
 * patterns into contexts, expands every permission reference through `expand`, and gives each
 * allowed or denied command of every granted permission the full context list. An `AccessTable`
 * keeps the result and, in `check`, refuses a denied command first. It then looks up the command's
 * grant and keeps the contexts whose origin kind fits the page and whose globs match one of the
 * labels.
 */
#include "config/access.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "config/constants.h"

namespace tulvo::config {
namespace {

// The capability's own references start at depth 0 and each set level adds one, so a ninth nested
// level fails; a set that names itself also ends here instead of recursing forever.
constexpr int kMaxSetDepth = 8;

// `manifest` is the key of the manifest where the permission was found, and `permission` points
// into that manifest's map, so both stay valid only while the manifest map passed to
// `resolve_capability` is unchanged.
struct GrantedPermission {
  std::string manifest;
  const CommandPermission* permission;
};

// Expands a permission reference, made inside manifest `current`, into the permissions it
// names, in order.
Result<void> expand(const ManifestMap& manifests, std::string_view reference,
                    std::string_view current, int depth, std::vector<GrantedPermission>& out) {
  if (depth > kMaxSetDepth) {
    return fail(fill("Permission set {} nests too deeply", {reference}));
  }
  std::string_view manifest_name = current;
  std::string_view item = reference;
  // The split is at the last colon: "a:b:c" names item "c" of manifest "a:b". Without a colon, the
  // item is looked up in `current`.
  if (std::size_t colon = reference.rfind(':'); colon != std::string_view::npos) {
    manifest_name = reference.substr(0, colon);
    item = reference.substr(colon + 1);
  }
  auto m = manifests.find(std::string(manifest_name));
  if (m == manifests.end())
    return fail(fill("Permission {} not found", {reference}));
  const CommandManifest& manifest = m->second;

  const PermissionSet* set = nullptr;
  // "default" means the manifest's default set only when it has one; otherwise it is looked up
  // like any other name, among the sets and then the permissions.
  if (item == "default" && manifest.default_set) {
    set = &*manifest.default_set;
  } else if (auto s = manifest.permission_sets.find(std::string(item));
             s != manifest.permission_sets.end()) {
    set = &s->second;
  }
  if (set != nullptr) {
    for (const std::string& inner : set->permissions) {
      // Members of a set are resolved relative to the set's own manifest, so an unqualified member
      // names an item of that manifest. The first failing member ends the whole expansion.
      auto r = expand(manifests, inner, m->first, depth + 1, out);
      if (!r)
        return r;
    }
    return {};
  }
  // Sets are searched before permissions, so a set shadows a permission of the same name.
  auto p = manifest.permissions.find(std::string(item));
  if (p == manifest.permissions.end())
    return fail(fill("Permission {} not found", {reference}));
  // Duplicates are not removed here; the `try_emplace` calls in `resolve_capability` keep only the
  // first entry for each command.
  out.push_back({m->first, &p->second});
  return {};
}

// Keys commands of the application manifest by bare name and all others as "manifest|command"; for
// example, manifest "m" and command "c" give "m|c".
std::string command_key(std::string_view manifest, std::string_view command) {
  if (manifest == kAppManifestKey)
    return std::string(command);
  std::string key(manifest);
  key += '|';
  key += command;
  return key;
}

// The first pattern that fails to compile ends the loop with its error; otherwise the order of the
// texts is kept.
Result<std::vector<GlobPattern>> compile_globs(const std::vector<std::string>& texts) {
  std::vector<GlobPattern> out;
  for (const std::string& t : texts) {
    auto g = GlobPattern::compile(t);
    if (!g)
      return std::unexpected(g.error());
    out.push_back(std::move(*g));
  }
  return out;
}

// An empty pattern list matches no label.
bool any_matches(const std::vector<GlobPattern>& globs, std::string_view label) {
  return std::ranges::any_of(globs, [&](const GlobPattern& g) { return g.matches(label); });
}

}  // namespace

AccessCapability tulvo_capability(std::string_view window_label, std::string_view frontend_url,
                                  std::string_view dev_origin) {
  AccessCapability c;
  c.identifier = std::string(kCapabilityId);
  c.windows = {std::string(window_label)};
  c.local = true;
  c.remote_origins = {std::string(frontend_url), std::string(frontend_url) + "/**",
                      std::string(dev_origin), std::string(dev_origin) + "/*"};
  c.permissions = {"tulvo", std::string(kShellDefaultReference),
                   std::string(kWindowCloseReference)};
  return c;
}

Result<ResolvedAccess> resolve_capability(const AccessCapability& capability,
                                          const ManifestMap& manifests) {
  auto windows = compile_globs(capability.windows);
  if (!windows)
    return std::unexpected(windows.error());
  auto webviews = compile_globs(capability.webviews);
  if (!webviews)
    return std::unexpected(webviews.error());

  // Each pattern is compiled once; the contexts of every grant share it.
  std::vector<GrantContext> contexts;
  if (capability.local)
    contexts.push_back({LocalOrigin{}, *windows, *webviews, std::nullopt});
  for (const std::string& text : capability.remote_origins) {
    auto pattern = OriginPattern::compile(text);
    if (!pattern)
      return std::unexpected(pattern.error());
    contexts.push_back({std::move(*pattern), *windows, *webviews, std::nullopt});
  }

  std::vector<GrantedPermission> granted;
  for (const std::string& reference : capability.permissions) {
    // Top-level references are resolved as if written inside the application manifest, so an
    // unqualified reference names one of its items.
    auto r = expand(manifests, reference, kAppManifestKey, 0, granted);
    if (!r)
      return std::unexpected(r.error());
  }

  ResolvedAccess rules;
  for (const GrantedPermission& g : granted) {
    for (const std::string& c : g.permission->allowed_commands) {
      // Every command gets its own copy of the whole context list, local context first, so the
      // order seen by `check` is always local, then the remote patterns in capability order.
      rules.allowed.try_emplace(command_key(g.manifest, c), contexts);
    }
    for (const std::string& c : g.permission->denied_commands) {
      // A command may be both allowed and denied; `check_page` consults `denied` first, so the
      // denial wins.
      rules.denied.try_emplace(command_key(g.manifest, c), contexts);
    }
  }
  rules.has_app_manifest = manifests.contains(std::string(kAppManifestKey));
  return rules;
}

// Path, query and fragment are dropped, so `is_local_page` compares only scheme, host and port by
// exact field equality.
PageOrigin PageOrigin::of(const url::Url& address) {
  PageOrigin o;
  o.scheme = std::string(address.scheme());
  if (auto host = address.host())
    o.host = std::string(*host);
  o.port = address.port();
  return o;
}

bool is_local_page(const url::Url& page, const std::vector<PageOrigin>& local_origins) {
  PageOrigin origin = PageOrigin::of(page);
  return std::ranges::find(local_origins, origin) != local_origins.end();
}

std::string not_allowed_text(std::string_view command) {
  return fill("Command {} not allowed by ACL", {command});
}

AccessTable::AccessTable(ManifestMap manifests, ResolvedAccess rules,
                         std::vector<PageOrigin> local_origins)
    : manifests_(std::move(manifests)),
      rules_(std::move(rules)),
      local_origins_(std::move(local_origins)) {}

Result<AcceptedCall> AccessTable::check(std::string_view command, std::string_view window_label,
                                        std::string_view webview_label,
                                        const url::Url& page) const {
  return check_page(command, window_label, webview_label, &page);
}

Result<AcceptedCall> AccessTable::check(std::string_view command, std::string_view window_label,
                                        std::string_view webview_label,
                                        std::string_view page_address) const {
  auto page = url::parse(page_address);
  // A text that does not parse reaches `check_page` as null, which makes the page non-local and
  // fails every remote pattern.
  return check_page(command, window_label, webview_label, page ? &*page : nullptr);
}

Result<AcceptedCall> AccessTable::check_page(std::string_view command,
                                             std::string_view window_label,
                                             std::string_view webview_label,
                                             const url::Url* page) const {
  bool local = page != nullptr && is_local_page(*page, local_origins_);
  if (!rules_.has_app_manifest && local && is_program_command(command))
    return AcceptedCall{};
  // A denial refuses the call whatever the page or labels are.
  if (rules_.denied.contains(command))
    return fail(not_allowed_text(command));
  auto grant = rules_.allowed.find(command);
  if (grant == rules_.allowed.end())
    return fail(not_allowed_text(command));

  AcceptedCall accepted;
  // A context must first fit the page's origin, then match the web-view or window label; every
  // fitting context is kept, not just the first.
  for (const GrantContext& context : grant->second) {
    bool origin_matches = std::visit(
        [&](const auto& origin) {
          // Local contexts take only local pages, and pattern contexts only non-local pages that
          // parsed, so a local page is never accepted through a remote pattern.
          if constexpr (std::is_same_v<std::decay_t<decltype(origin)>, LocalOrigin>) {
            return local;
          } else {
            return page != nullptr && !local && origin.matches(*page);
          }
        },
        context.origin);
    if (!origin_matches)
      continue;
    // One label match is enough; in `tulvo_capability` the web-view list is empty, so only the
    // window label can match there.
    if (any_matches(context.webviews, webview_label) ||
        any_matches(context.windows, window_label)) {
      // The pointers refer to contexts inside this table's grants, so an `AcceptedCall` must not
      // outlive the table.
      accepted.contexts.push_back(&context);
    }
  }
  if (accepted.contexts.empty())
    return fail(not_allowed_text(command));
  return accepted;
}

// A command is the program's own when any permission of the application manifest lists it, allowed
// or denied, by its bare name.
bool AccessTable::is_program_command(std::string_view command) const {
  auto app = manifests_.find(std::string(kAppManifestKey));
  if (app == manifests_.end())
    return false;
  for (const auto& [id, p] : app->second.permissions) {
    if (std::ranges::find(p.allowed_commands, command) != p.allowed_commands.end() ||
        std::ranges::find(p.denied_commands, command) != p.denied_commands.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace tulvo::config
