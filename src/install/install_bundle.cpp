#include "install/install_bundle.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"
#include "http/json_body.h"
#include "install/atomic_write.h"
#include "install/digest.h"
#include "install/extract.h"
#include "install/folder_lock.h"
#include "install/installer_names.h"
#include "install/records_json.h"
#include "install/state_file.h"
#include "platform/sha256.h"
#include "url/url.h"

namespace tulvo::install {
namespace {

// A manifest is a few hundred bytes; one this large is no manifest.
constexpr std::uint64_t kMaxManifestSize = std::uint64_t{4} << 20;  // 4 MiB

// The manifest's body, which fails once more than kMaxManifestSize bytes have come.
class ManifestBody final : public ByteSource {
 public:
  explicit ManifestBody(ByteSource& body) : body_(body) {}

  Expected<std::size_t, ReadError> read(std::span<char> buffer) override {
    auto got = body_.read(buffer);
    if (!got)
      return got;
    received_ += *got;
    if (received_ > kMaxManifestSize)
      return std::unexpected(ReadError{"the manifest is too large", false});
    return got;
  }

  bool too_large() const { return received_ > kMaxManifestSize; }

 private:
  ByteSource& body_;
  std::uint64_t received_ = 0;
};

// Downloads and reads the manifest. The response, and with it the manifest's connection, ends
// here, before the bundle is requested.
Result<TulvoManifest> download_manifest(const url::Url& manifest_url, http::Options options) {
  // The client stops decoding once the body passes the limit, however well it compresses.
  options.max_body_size = kMaxManifestSize;
  auto response = http::get(manifest_url, options);
  if (!response)
    return fail(fill("Не удалось получить manifest: {}", {response.error().text}));
  ManifestBody body(*response);
  try {
    auto manifest =
        http::read_json(body, [](ByteSource& source) { return parse_tulvo_manifest(source); });
    if (body.too_large()) {
      return fail(
          fill("Не удалось прочитать manifest: {}",
               {fill("the manifest is larger than {} bytes", {std::to_string(kMaxManifestSize)})}));
    }
    if (!manifest)
      return fail(fill("Не удалось прочитать manifest: {}", {manifest.error()}));
    return std::move(*manifest);
  } catch (const std::bad_alloc&) {
    return fail("Не удалось прочитать manifest: not enough memory to read it");
  }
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

// Downloads the bundle into the temporary bundle file, computing its digest as it arrives. A body
// longer than the manifest's size is refused as soon as it is; one of the wrong size or digest is
// refused at its end. The failures keep their order: a failed read, then the size, then the digest,
// and only then a failed write of the file, which is why the body is read to its end even when
// writing it failed. A failed write names `temporary` (see install_bundle).
Result<void> download_bundle(const url::Reference& address, const TulvoBundle& bundle,
                             platform::LockedFile& file, const platform::Path& temporary,
                             http::Options options) {
  // One byte past the size is enough to know the body is too long.
  options.max_body_size = bundle.size;
  auto response = http::get(address.url, options);
  if (!response)
    return fail(fill("Не удалось скачать {}: {}", {address.text, response.error().text}));

  const auto wrong_size = [&] { return fail(fill("Размер файла {} не совпал", {address.text})); };
  platform::Sha256 hash;
  std::optional<platform::OsError> write_failure;
  std::uint64_t received = 0;
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    auto got = response->read(buffer);
    if (!got)
      return fail(fill("Не удалось прочитать ответ {}: {}", {address.text, got.error().text}));
    if (*got == 0)
      break;
    received += *got;
    if (received > bundle.size)
      return wrong_size();
    const std::string_view piece(buffer.data(), *got);
    hash.update(piece);
    if (!write_failure) {
      if (auto written = file.write_all(piece); !written)
        write_failure = written.error();
    }
  }
  if (received != bundle.size)
    return wrong_size();
  if (!digest_matches(bundle.sha256, digest_hex(hash.finish())))
    return fail("Хэш tulvo bundle не совпал");
  if (write_failure)
    return std::unexpected(write_error(temporary, *write_failure));
  return {};
}

// The temporary bundle as extraction reads it: through the same open file that received the
// download, so that the bytes extracted are the bytes checked.
class BundleReader final : public platform::InputFile {
 public:
  explicit BundleReader(platform::LockedFile& file) : file_(file) {}

  platform::OsResult<std::size_t> read(std::span<char> buffer) override {
    return file_.read(buffer);
  }
  platform::OsResult<void> seek(std::uint64_t offset) override { return file_.seek(offset); }
  platform::OsResult<std::uint64_t> size() override { return file_.size(); }

 private:
  platform::LockedFile& file_;
};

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
  // No other installation or removal in this folder, from any process, until this one ends.
  auto held = hold_game_folder(files, game.path());
  if (!held)
    return std::unexpected(held.error());

  auto manifest = download_manifest(manifest_url, download_options);
  if (!manifest)
    return std::unexpected(manifest.error());
  const TulvoBundle& bundle = manifest->bundle;

  auto address = bundle_address(bundle.url, manifest_url);
  if (!address)
    return std::unexpected(address.error());

  // The temporary bundle has one name for every installation of this version, in any folder:
  // an installation waits here for the one before it to end, and then has the file to itself.
  //
  // It is written in place, under its lock, rather than through a temporary file renamed over
  // it, but its failures are told as those of that atomic write: making, opening or writing
  // the file are failures to write the temporary file; what holds the bundle's name and cannot
  // be removed (a folder; another user's file or link in a shared temporary folder) is the
  // failure to replace the bundle. No flush belongs to it: the file is deleted at the end, and
  // extraction reads it back through the same open file.
  const platform::Path archive_path = temp_bundle_path(files);
  const platform::Path temporary = temporary_path_for(archive_path);
  auto archive = files.open_locked(archive_path);
  if (!archive) {
    const platform::LockedFileError& error = archive.error();
    if (error.step == platform::LockedFileError::Step::kReplace)
      return std::unexpected(replace_error(archive_path, error.cause));
    return std::unexpected(write_error(temporary, error.cause));
  }
  // Whatever the outcome, the file is deleted while it is still locked, before it is closed.
  // A deletion that fails leaves it behind, and the next installation replaces it.
  struct Deleter {
    platform::LockedFile& file;
    ~Deleter() { (void)file.remove(); }
  } const deleter{**archive};

  // Left by an installation that was killed, or longer than this bundle: emptied first.
  if (auto emptied = (*archive)->truncate(); !emptied)
    return std::unexpected(write_error(temporary, emptied.error()));
  if (auto downloaded = download_bundle(*address, bundle, **archive, temporary, download_options);
      !downloaded) {
    return std::unexpected(downloaded.error());
  }

  auto installed = extract_bundle(files, std::make_unique<BundleReader>(**archive), game.path());
  if (!installed)
    return std::unexpected(installed.error());

  InstallResult result{game.path().native(), installed_paths(*installed)};
  if (auto saved = save_install_state(files, game.path(),
                                      InstallState{bundle.sha256, std::move(*installed)});
      !saved) {
    return std::unexpected(saved.error());
  }
  return result;
}

}  // namespace tulvo::install
