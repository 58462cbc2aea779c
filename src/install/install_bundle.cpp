#include "install/install_bundle.h"

#include <optional>
#include <utility>

#include "base/text.h"
#include "http/json_body.h"
#include "install/extract.h"
#include "install/files.h"
#include "install/records_json.h"
#include "install/state_file.h"
#include "url/url.h"

namespace tulvo::install {
namespace {

// Downloads and reads the manifest. The response, and with it the manifest's connection, ends
// here, before the bundle is requested.
Result<TulvoManifest> download_manifest(const url::Url& manifest_url,
                                        const http::Options& options) {
  auto response = http::get(manifest_url, options);
  if (!response)
    return fail(fill("Не удалось получить manifest: {}", {response.error().text}));
  auto manifest =
      http::read_json(*response, [](ByteSource& body) { return parse_tulvo_manifest(body); });
  if (!manifest)
    return fail(fill("Не удалось прочитать manifest: {}", {manifest.error()}));
  return std::move(*manifest);
}

// The bundle's address: its `url` exactly as written when it is an absolute address on its
// own, otherwise resolved against the manifest's address and named by its serialization.
Result<url::Reference> bundle_address(std::string_view bundle_url, const url::Url& manifest_url) {
  if (auto absolute = url::parse(bundle_url))
    return url::Reference{std::string(bundle_url), std::move(*absolute)};
  auto resolved = url::parse(bundle_url, manifest_url);
  if (!resolved)
    return fail(fill("Недопустимый bundle URL: {}", {resolved.error().reason()}));
  return url::Reference{resolved->href(), std::move(*resolved)};
}

// Downloads the whole bundle into memory: the answer's status and headers, then its body.
Result<std::string> download_bundle(const url::Reference& address, const http::Options& options) {
  auto response = http::get(address.url, options);
  if (!response)
    return fail(fill("Не удалось скачать {}: {}", {address.text, response.error().text}));
  auto body = response->read_all();
  if (!body)
    return fail(fill("Не удалось прочитать ответ {}: {}", {address.text, body.error().text}));
  return std::move(*body);
}

}  // namespace

std::vector<std::string> installed_paths(const std::vector<InstalledFile>& files) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const InstalledFile& file : files)
    paths.push_back(file.path);
  return paths;
}

Result<InstallResult> install_bundle(const platform::FileSystem& files,
                                     const game::GameDirectory& game, const url::Url& manifest_url,
                                     const http::Options& download_options) {
  auto manifest = download_manifest(manifest_url, download_options);
  if (!manifest)
    return std::unexpected(manifest.error());
  const TulvoBundle& bundle = manifest->bundle;

  auto address = bundle_address(bundle.url, manifest_url);
  if (!address)
    return std::unexpected(address.error());

  auto body = download_bundle(*address, download_options);
  if (!body)
    return std::unexpected(body.error());

  // The size first: a body of the wrong length is refused without hashing it.
  if (body->size() != bundle.size)
    return fail(fill("Размер файла {} не совпал", {address->text}));
  if (!digest_matches(bundle.sha256, sha256_hex(*body))) {
    return fail("Хэш tulvo bundle не совпал");
  }

  const platform::Path archive = temp_bundle_path(files);
  if (auto written = write_file_atomically(files, archive, *body); !written) {
    return std::unexpected(written.error());
  }
  // Extraction reads the archive from the file, one entry at a time; the copy in memory is
  // of no further use.
  std::string().swap(*body);

  auto installed = extract_bundle(files, archive, game.path());
  if (!installed)
    return std::unexpected(installed.error());

  InstallResult result{game.path().native(), installed_paths(*installed)};
  if (auto saved = save_install_state(files, game.path(),
                                      InstallState{bundle.sha256, std::move(*installed)});
      !saved) {
    return std::unexpected(saved.error());
  }

  // A temporary bundle that cannot be deleted stays behind; the next installation replaces it.
  (void)files.remove_file(archive);
  return result;
}

}  // namespace tulvo::install
