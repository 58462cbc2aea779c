/*
 * Tests for install_bundle from end to end. A scripted loopback HTTP server serves a manifest and
 * a zip bundle. The fixture builds a game folder under a temporary root and points the temporary
 * folder at its own tmp folder. Each test then checks the installed files, the recorded install
 * state, the paths the server saw and the exact error texts. install() parses the manifest address
 * and calls install_bundle with either the real file system or a FaultyFileSystem, using
 * one-second time-outs. The snapshot helpers compare whole folders before and after, to prove that
 * a refused installation leaves neither folder changed.
 */
#include "install/install_bundle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "http/loopback.h"
#include "install/atomic_write.h"
#include "install/digest.h"
#include "install/state_file.h"
#include "testing/environment.h"
#include "testing/faulty_file_system.h"
#include "testing/links.h"
#include "testing/os_errors.h"
#include "testing/temp_dir.h"
#include "url/url.h"
#include "zip/zip_writer.h"

namespace tulvo::install {
namespace {

using ::testing::ElementsAre;
using testing::LoopbackServer;
using ::testing::StartsWith;
using testing::TempDir;
using testing::ZipFile;

using namespace std::chrono_literals;

// What a loopback server answers for one path.
struct Reply {
  // A route gets status 200 unless a test sets it; 301 and 302 are used together with location to
  // build redirect chains.
  int status = 200;
  std::string body{};
  std::string content_encoding{};
  std::string location{};
  // Tests override this only to serve HTML where JSON is expected.
  std::string content_type = "application/octet-stream";
  // Sends the body, then breaks the connection although more was announced.
  bool cut_short = false;
  // Sends the body, then stalls without closing.
  bool stall = false;
  // Sends the body, then this text over and over, without end (chunked).
  std::string endless{};
  // Sends the body a few bytes at a time, with this pause between them (chunked).
  std::chrono::milliseconds trickle{0};
};

// A loopback server whose answers the test sets by path at any time.
class ScriptedServer {
 public:
  // Registers one catch-all GET route and only then starts the server, so every path, known or
  // not, reaches the handler below.
  ScriptedServer() {
    // The handler runs on server threads while the test thread calls set() and requested(), so
    // both containers are touched only under mutex_.
    server_.routes().Get(".*", [this](const httplib::Request& request, httplib::Response& out) {
      // The reply is copied out under the lock, so the response is built without holding mutex_. A
      // set() made meanwhile for the same path does not alter a response already in progress.
      std::optional<Reply> reply;
      {
        std::lock_guard lock(mutex_);
        // Every path is recorded, including those answered 404, so tests can assert the exact
        // order of fetches, such as the manifest then the bundle.
        requested_.push_back(request.path);
        if (auto it = replies_.find(request.path); it != replies_.end())
          reply = it->second;
      }
      // Paths with no reply get a bare 404. The /gone.json redirect target and missing.zip rely on
      // this.
      if (!reply) {
        out.status = 404;
        return;
      }
      out.status = reply->status;
      if (!reply->location.empty())
        out.set_header("Location", reply->location);
      if (!reply->content_encoding.empty()) {
        out.set_header("Content-Encoding", reply->content_encoding);
      }
      // The reply kinds are checked in a fixed order: endless, then trickle, then plain, then
      // cut_short or stall. A reply with endless set ignores the other three flags.
      if (!reply->endless.empty()) {
        out.set_chunked_content_provider(
            reply->content_type, [this, reply](std::size_t offset, httplib::DataSink& sink) {
              // The provider is called with offset 0 only once, so the first chunk is the body and
              // every later chunk is the endless text. For example, body "{" followed by 64 KiB of
              // spaces repeated.
              const std::string& piece = offset == 0 ? reply->body : reply->endless;
              if (!sink.write(piece.data(), piece.size()))
                return false;
              // Counts only bytes the sink accepted, body included, so sent() measures how far the
              // client let the transfer go.
              sent_ += piece.size();
              // The provider keeps going until a write fails because the client hung up, or until
              // the destructor raises server_stopping_.
              return !server_stopping_;
            });
        return;
      }
      // A trickle sends at most 16 bytes per chunk and pauses before each one, so the client never
      // waits long for the next byte.
      if (reply->trickle.count() > 0) {
        out.set_chunked_content_provider(
            reply->content_type, [this, reply](std::size_t offset, httplib::DataSink& sink) {
              // offset is the number of body bytes already sent; once all are out, done() ends the
              // chunked stream normally.
              if (offset >= reply->body.size()) {
                sink.done();
                return true;
              }
              server_.stall(reply->trickle);
              // A 40-byte body goes out as 16, 16 and 8 bytes, each after one pause. With the
              // tests' 50 ms that is about 320 bytes a second.
              const std::size_t length = std::min<std::size_t>(16, reply->body.size() - offset);
              return sink.write(reply->body.data() + offset, length);
            });
        return;
      }
      // The plain case: the body with a matching Content-Length.
      if (!reply->cut_short && !reply->stall) {
        out.set_content(reply->body, reply->content_type);
        return;
      }
      // Announces 100 bytes more than the body, writes the body once, and returns false to break
      // the connection. The client has then seen a short body. With stall, the 10 s pause first
      // keeps the connection open and silent far past the client's 1 s idle time-out.
      out.set_content_provider(reply->body.size() + 100, reply->content_type,
                               [this, reply](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 sink.write(reply->body.data(), reply->body.size());
                                 if (reply->stall)
                                   server_.stall(10s);
                                 return false;
                               });
    });
    server_.start();
  }

  // Replaces any earlier reply for the path; the change applies from the next request on, so tests
  // can repoint a path between installs.
  void set(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  // Returns a copy taken under the lock. Requests accumulate across installs within one test, so
  // tests usually look at the last element.
  std::vector<std::string> requested() {
    std::lock_guard lock(mutex_);
    return requested_;
  }
  std::string url(std::string_view path) const { return server_.url(path); }
  // Used to build host:port addresses for the second server, so a manifest can name a bundle on
  // another origin.
  int port() const { return server_.port(); }
  // The bytes of endless bodies sent so far.
  std::uint64_t sent() const { return sent_; }

  // Lets endless providers stop at their next chunk, so destroying server_ does not wait on a body
  // without end.
  ~ScriptedServer() { server_stopping_ = true; }

 private:
  // Declared before server_ so that both atomics outlive it while its handlers may still run
  // during its destruction.
  std::atomic<std::uint64_t> sent_ = 0;
  std::atomic<bool> server_stopping_ = false;
  LoopbackServer server_;
  std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requested_;
};

// Builds the manifest by plain concatenation without escaping, so tests can place odd digests and
// addresses in it verbatim. For example, manifest_json("b.zip", "ab", 3) gives
// {"bundle":{"url":"b.zip","sha256":"ab","size":3}}.
std::string manifest_json(std::string_view url, std::string_view sha256, std::uint64_t size) {
  return R"({"bundle":{"url":")" + std::string(url) + R"(","sha256":")" + std::string(sha256) +
         R"(","size":)" + std::to_string(size) + "}}";
}

// Every file below a folder with its contents, by relative path.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
  // Folders get a key with a trailing slash and empty contents, so a folder that is created or
  // removed alone still changes the map. A game folder holding sbox.exe and tulvo/a.txt yields the
  // keys "sbox.exe", "tulvo/" and "tulvo/a.txt".
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string relative = std::filesystem::relative(entry.path(), folder).generic_string();
    if (entry.is_directory()) {
      files[relative + "/"] = "";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    files[relative] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Fixture shared by all tests here. Each test gets a fresh root, a checked game folder, its own
// temporary folder, a three-entry bundle with its digest, and two independent servers.
class InstallBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    // sbox.exe is written into the folder before check_game_directory runs, and that check must
    // accept it. The ASSERT ends SetUp, so no test body runs with an empty game_.
    std::filesystem::create_directories(root_.fs() / "game");
    std::filesystem::create_directories(root_.fs() / "tmp");
    root_.write("game/sbox.exe", "game program");
    game_text_ = (root_.fs() / "game").string();
    auto game = game::check_game_directory(platform::system_file_system(), game_text_);
    ASSERT_TRUE(game.has_value());
    game_.emplace(std::move(*game));
    // The temporary bundle goes to the system's temporary folder, this test's own here.
    set_tmpdir(root_.fs() / "tmp");
    // Two entries use the default compression and one is stored uncompressed, so extraction covers
    // both methods. readme.md sits outside tulvo/, which shows that entries land at the root of
    // the game folder.
    bundle_ = testing::libzip_archive({{"tulvo/a.txt", "alpha"},
                                       {"tulvo/sub/b.txt", "bravo", ZIP_CM_STORE},
                                       {"readme.md", "charlie"}});
    // The hex SHA-256 of the zip bytes themselves, which is what manifests name and what the state
    // records.
    digest_ = sha256_hex(bundle_);
  }

  // Tests call this after SetUp to move the temporary folder somewhere that breaks the bundle
  // write, or through a link.
  void set_tmpdir(const std::filesystem::path& folder) { environment_.set_temp_folder(folder); }

  // Serves the manifest at /a/manifest.json naming the bundle, and the bundle at /a/b.zip.
  std::string serve_standard() {
    // The manifest names "b.zip" relative to /a/manifest.json, which resolves to /a/b.zip.
    server_.set("/a/b.zip", {.body = bundle_});
    server_.set("/a/manifest.json", {.body = manifest_json("b.zip", digest_, bundle_.size())});
    return server_.url("/a/manifest.json");
  }

  // The one-second idle time-out and slow-transfer window make the stall and trickle cases fail in
  // about a second. An address that does not parse becomes a failed result rather than a
  // dereference of an empty value.
  Result<InstallResult> install(std::string_view manifest_url, const platform::FileSystem& files =
                                                                   platform::system_file_system()) {
    http::Options quick;
    quick.idle_timeout = 1s;
    quick.slow_transfer_window = 1s;
    const auto manifest = url::parse(manifest_url);
    if (!manifest)
      return fail(fill("the test's manifest address does not parse: {}", {manifest_url}));
    return install_bundle(files, *game_, *manifest, quick);
  }

  platform::Path bundle_path() const {
    // The final name of the temporary bundle in the fixture's tmp folder. FaultyFileSystem faults
    // and the link tests target exactly this path.
    return platform::Path::from_native((root_.fs() / "tmp" / "tirnel-tulvo-0.1.0.zip").string());
  }
  // The temporary file of an atomic write of the bundle, which failures to write it name.
  platform::Path bundle_temporary_path() const { return temporary_path_for(bundle_path()); }

  std::map<std::string, std::string> game_files() { return snapshot(root_.fs() / "game"); }
  std::map<std::string, std::string> temp_files() { return snapshot(root_.fs() / "tmp"); }

  // Installs, expects the error text and that neither folder changed.
  void expect_refused_leaving_nothing(std::string_view manifest_url, const std::string& text) {
    // Both folders are compared as whole maps, so any partial file, new folder or left-over
    // temporary bundle fails the check.
    auto game_before = game_files();
    auto temp_before = temp_files();
    auto result = install(manifest_url);
    // An ASSERT here returns only from this helper, not from the calling test, which goes on to
    // its next case.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, text);
    EXPECT_EQ(game_files(), game_before);
    EXPECT_EQ(temp_files(), temp_before);
  }

  // installedFiles must follow the zip's entry order, and the tmp folder must end empty, meaning
  // the temporary bundle was deleted.
  void expect_installed(const Result<InstallResult>& result) {
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_EQ(result->gamePath, game_text_);
    EXPECT_THAT(result->installedFiles, ElementsAre("tulvo/a.txt", "tulvo/sub/b.txt", "readme.md"));
    EXPECT_EQ(root_.read("game/tulvo/a.txt"), "alpha");
    EXPECT_EQ(root_.read("game/tulvo/sub/b.txt"), "bravo");
    EXPECT_EQ(root_.read("game/readme.md"), "charlie");
    EXPECT_TRUE(temp_files().empty()) << "the temporary bundle stays";
  }

  // Members are destroyed in reverse order, so both servers stop before the environment and the
  // temporary root go away.
  TempDir root_;
  std::string game_text_;
  std::optional<game::GameDirectory> game_;
  testing::ScopedEnvironment environment_;
  std::string bundle_;
  std::string digest_;
  ScriptedServer server_;
  // A second server on its own port, for bundle addresses that lead away from the manifest's
  // server.
  ScriptedServer second_;
};

// Exactly two requests are expected, so the install fetches nothing besides the manifest and the
// bundle.
TEST_F(InstallBundle, InstallsEveryFileAndRecordsTheState) {
  auto result = install(serve_standard());
  expect_installed(result);

  auto state = load_install_state(platform::system_file_system(), game_->path());
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->bundleSha256, digest_);
  // The state lists each file with the hash of its extracted contents, in entry order.
  EXPECT_EQ(state->files, (std::vector<InstalledFile>{{"tulvo/a.txt", sha256_hex("alpha")},
                                                      {"tulvo/sub/b.txt", sha256_hex("bravo")},
                                                      {"readme.md", sha256_hex("charlie")}}));
  EXPECT_THAT(server_.requested(), ElementsAre("/a/manifest.json", "/a/b.zip"));
}

// The route is /start, which 301s to the gzip manifest (sent as x-gzip). The manifest names
// /moved/b.zip, which 302s to the gzip bundle. The size and digest still refer to the plain zip.
TEST_F(InstallBundle, ManifestAndBundleMayComeGzipEncodedAndBehindRedirects) {
  // The manifest's size and digest describe the decoded bundle.
  server_.set("/a/b.zip", {.body = testing::gzip(bundle_), .content_encoding = "gzip"});
  server_.set("/a/manifest.json",
              {.body = testing::gzip(manifest_json("/moved/b.zip", digest_, bundle_.size())),
               .content_encoding = "x-gzip"});
  server_.set("/moved/b.zip", {.status = 302, .location = "/a/b.zip"});
  server_.set("/start", {.status = 301, .location = "/a/manifest.json"});
  expect_installed(install(server_.url("/start")));
}

// Each case serves a manifest with a different bundle address, then checks which server received
// the last request and for which path.
TEST_F(InstallBundle, BundleAddressRule) {
  second_.set("/x.zip", {.body = bundle_});
  second_.set("/other/b.zip", {.body = bundle_});
  server_.set("/a/files/b.zip", {.body = bundle_});
  server_.set("/x.zip", {.body = bundle_});
  const std::string second_host = "127.0.0.1:" + std::to_string(second_.port());
  struct Case {
    std::string url;
    std::string requested_from;  // "first" or "second" server
    std::string path;
  };
  const Case cases[] = {
      // Relative: resolved against /a/manifest.json of the first server.
      {"files/b.zip", "first", "/a/files/b.zip"},
      {"/x.zip", "first", "/x.zip"},
      {"//" + second_host + "/x.zip", "second", "/x.zip"},
      // Absolute, on another server, used as written.
      {"HTTP://" + second_host + "/other/b.zip", "second", "/other/b.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Replacing the manifest each iteration reuses the same manifest address, so relative cases
    // always resolve against /a/manifest.json.
    server_.set("/a/manifest.json", {.body = manifest_json(c.url, digest_, bundle_.size())});
    auto result = install(server_.url("/a/manifest.json"));
    ASSERT_TRUE(result.has_value()) << result.error().text;
    // Requests pile up on both servers across cases, which is why only the last one is compared.
    auto requested = (c.requested_from == "first" ? server_ : second_).requested();
    ASSERT_FALSE(requested.empty());
    EXPECT_EQ(requested.back(), c.path);
  }

  // An absolute address appears exactly as written; a relative one as resolved and serialized.
  const std::string as_written = "HTTP://" + second_host + "/other/../other/b.zip";
  // One byte too many in the size forces a size-mismatch refusal after the download, whose text
  // shows how the address was kept. The dot segments of the absolute address stay, while
  // "files/./b.zip" appears resolved as /a/files/b.zip.
  server_.set("/a/manifest.json", {.body = manifest_json(as_written, digest_, bundle_.size() + 1)});
  expect_refused_leaving_nothing(server_.url("/a/manifest.json"),
                                 "Размер файла " + as_written + " не совпал");
  server_.set("/a/manifest.json",
              {.body = manifest_json("files/./b.zip", digest_, bundle_.size() + 1)});
  expect_refused_leaving_nothing(server_.url("/a/manifest.json"),
                                 "Размер файла " + server_.url("/a/files/b.zip") + " не совпал");
}

// The uppercase digest still matches, yet the state keeps the manifest's spelling rather than a
// lowercased copy.
TEST_F(InstallBundle, DigestInCapitalsMatchesAndIsStoredAsWritten) {
  std::string upper = digest_;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  server_.set("/a/b.zip", {.body = bundle_});
  server_.set("/a/manifest.json", {.body = manifest_json("b.zip", upper, bundle_.size())});
  expect_installed(install(server_.url("/a/manifest.json")));
  auto state = load_install_state(platform::system_file_system(), game_->path());
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->bundleSha256, upper);
}

// Each case keeps the bundle but changes the manifest's digest or size, and the installation must
// refuse it while changing neither folder.
TEST_F(InstallBundle, RefusesABundleThatDiffersFromTheManifestLeavingNothing) {
  server_.set("/a/b.zip", {.body = bundle_});
  const std::string bundle_url = server_.url("/a/b.zip");
  struct Case {
    std::string sha256;
    std::uint64_t size;
    std::string text;
  };
  // The "0000" case pairs a bad digest with a bad size and still gets the size text. Surrounding
  // spaces, a "sha256:" prefix and a 63-character digest are each refused as a hash mismatch, not
  // read leniently.
  const Case cases[] = {
      {digest_, bundle_.size() + 1, "Размер файла " + bundle_url + " не совпал"},
      {digest_, bundle_.size() - 1, "Размер файла " + bundle_url + " не совпал"},
      // The size is compared first.
      {"0000", bundle_.size() + 1, "Размер файла " + bundle_url + " не совпал"},
      {" " + digest_ + " ", bundle_.size(), "Хэш tulvo bundle не совпал"},
      {"sha256:" + digest_, bundle_.size(), "Хэш tulvo bundle не совпал"},
      {digest_.substr(0, 63), bundle_.size(), "Хэш tulvo bundle не совпал"},
      {sha256_hex("another bundle"), bundle_.size(), "Хэш tulvo bundle не совпал"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sha256);
    server_.set("/a/manifest.json", {.body = manifest_json("b.zip", c.sha256, c.size)});
    expect_refused_leaving_nothing(server_.url("/a/manifest.json"), c.text);
  }
}

TEST_F(InstallBundle, DownloadFailuresLeaveNothing) {
  // A port with nothing listening, so connecting to it fails.
  testing::ClosedPort closed;
  const std::string closed_url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/m.json";
  server_.set("/html", {.body = "<!DOCTYPE html><html></html>", .content_type = "text/html"});
  server_.set("/empty", {.body = "{}"});
  server_.set("/redirected", {.status = 302, .location = "/gone.json"});
  // The size of 1 never matters for the three manifests below, because fetching or parsing the
  // bundle address fails first.
  server_.set("/to-missing-bundle", {.body = manifest_json("missing.zip", digest_, 1)});
  server_.set("/to-ftp", {.body = manifest_json("ftp://127.0.0.1/b.zip", digest_, 1)});
  // The bundle address does not parse, so the installation fails before any bundle request.
  server_.set("/bad-relative", {.body = manifest_json("http://[::1", digest_, 1)});
  // Only the first 10 bytes arrive before the connection breaks.
  server_.set("/cut-bundle.zip", {.body = bundle_.substr(0, 10), .cut_short = true});
  server_.set("/to-cut-bundle", {.body = manifest_json("cut-bundle.zip", digest_, bundle_.size())});
  server_.set("/slow-bundle.zip", {.body = bundle_.substr(0, 10), .stall = true});
  server_.set("/to-slow-bundle",
              {.body = manifest_json("slow-bundle.zip", digest_, bundle_.size())});

  struct Case {
    std::string manifest_url;
    std::string text;
  };
  // Texts here come wholly from the install and HTTP layers, so they are compared exactly. The
  // redirected case names the final address and says where it was redirected from.
  const Case exact[] = {
      {server_.url("/html"),
       "Не удалось прочитать manifest: Failed to read JSON: expected value at line 1 column 1"},
      {server_.url("/empty"),
       "Не удалось прочитать manifest: Failed to read JSON: missing field `bundle` at line 1 "
       "column 2"},
      {server_.url("/redirected"), "Не удалось получить manifest: " + server_.url("/gone.json") +
                                       ": status code 404 (redirected from " +
                                       server_.url("/redirected") + ")"},
      {server_.url("/to-missing-bundle"), "Не удалось скачать " + server_.url("/missing.zip") +
                                              ": " + server_.url("/missing.zip") +
                                              ": status code 404"},
      {server_.url("/to-ftp"),
       "Не удалось скачать ftp://127.0.0.1/b.zip: ftp://127.0.0.1/b.zip: Unknown Scheme: unknown "
       "scheme 'ftp'"},
      {server_.url("/bad-relative"), "Недопустимый bundle URL: invalid IPv6 address"},
      {server_.url("/to-slow-bundle"),
       "Не удалось прочитать ответ " + server_.url("/slow-bundle.zip") + ": " +
           server_.url("/slow-bundle.zip") + ": Network Error: timed out reading response"},
  };
  for (const Case& c : exact) {
    SCOPED_TRACE(c.manifest_url);
    expect_refused_leaving_nothing(c.manifest_url, c.text);
  }

  // After the error kind, the text comes from the resolver or the OS and differs by platform, so
  // only the start is compared.
  const Case prefixes[] = {
      {"ftp://127.0.0.1/m.json",
       "Не удалось получить manifest: ftp://127.0.0.1/m.json: Unknown Scheme: "},
      {"http://tulvo-missing-host.invalid/m.json",
       "Не удалось получить manifest: http://tulvo-missing-host.invalid/m.json: Dns Failed: "},
      {closed_url, "Не удалось получить manifest: " + closed_url + ": Connection Failed: "},
      {server_.url("/to-cut-bundle"), "Не удалось прочитать ответ " +
                                          server_.url("/cut-bundle.zip") + ": " +
                                          server_.url("/cut-bundle.zip") + ": Network Error: "},
  };
  for (const Case& c : prefixes) {
    SCOPED_TRACE(c.manifest_url);
    auto game_before = game_files();
    auto result = install(c.manifest_url);
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error().text, StartsWith(c.text));
    EXPECT_EQ(game_files(), game_before);
    // Only emptiness of tmp is checked here, since no case gets as far as writing the bundle.
    EXPECT_TRUE(temp_files().empty());
  }
}

// The manifest is cut off mid-object, once by a broken connection and once by a stall.
TEST_F(InstallBundle, ManifestBodyThatBreaksOrStalls) {
  const std::string partial = R"({"bundle":{"url":"b.zip",)";
  server_.set("/cut.json", {.body = partial, .cut_short = true});
  server_.set("/slow.json", {.body = partial, .stall = true});

  // A time-out stands alone; another broken read is the JSON reading's failure.
  expect_refused_leaving_nothing(server_.url("/slow.json"),
                                 "Не удалось прочитать manifest: " + server_.url("/slow.json") +
                                     ": Network Error: timed out reading response");
  // A broken body surfaces inside the JSON reader's failure text, whereas the time-out above is
  // reported directly under the manifest-reading prefix.
  auto cut = install(server_.url("/cut.json"));
  ASSERT_FALSE(cut.has_value());
  EXPECT_THAT(cut.error().text, StartsWith("Не удалось прочитать manifest: Failed to read JSON: " +
                                           server_.url("/cut.json") + ": Network Error: "));
  EXPECT_TRUE(temp_files().empty());
}

// The second bundle overwrites the hand-edited file and adds new.txt. Files absent from it are
// left on disk but dropped from the recorded state.
TEST_F(InstallBundle, SecondInstallationRewritesFilesAndReplacesTheState) {
  expect_installed(install(serve_standard()));
  root_.write("game/tulvo/a.txt", "edited by hand");

  std::string second = testing::libzip_archive({{"tulvo/a.txt", "alpha 2"}, {"new.txt", "delta"}});
  server_.set("/v2/b.zip", {.body = second});
  server_.set("/v2/manifest.json",
              {.body = manifest_json("b.zip", sha256_hex(second), second.size())});
  auto result = install(server_.url("/v2/manifest.json"));
  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_THAT(result->installedFiles, ElementsAre("tulvo/a.txt", "new.txt"));
  EXPECT_EQ(root_.read("game/tulvo/a.txt"), "alpha 2");
  EXPECT_EQ(root_.read("game/new.txt"), "delta");
  // Left over from the first bundle, and no longer recorded.
  EXPECT_EQ(root_.read("game/readme.md"), "charlie");
  auto state = load_install_state(platform::system_file_system(), game_->path());
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->bundleSha256, sha256_hex(second));
  EXPECT_EQ(state->files, (std::vector<InstalledFile>{{"tulvo/a.txt", sha256_hex("alpha 2")},
                                                      {"new.txt", sha256_hex("delta")}}));
}

TEST_F(InstallBundle, WhatALateFailureLeavesOnDisk) {
  expect_installed(install(serve_standard()));
  // The earlier state bytes are kept, to show that a failed installation does not rewrite the
  // state file.
  const std::string earlier_state = root_.read("game/.tirnel-tulvo.json");

  // Extraction fails at its second entry: the first is written, the bundle stays.
  std::string bad = testing::libzip_archive({{"tulvo/a.txt", "new alpha"}, {"../evil.txt", "x"}});
  server_.set("/bad/b.zip", {.body = bad});
  server_.set("/bad/manifest.json", {.body = manifest_json("b.zip", sha256_hex(bad), bad.size())});
  auto extraction = install(server_.url("/bad/manifest.json"));
  ASSERT_FALSE(extraction.has_value());
  EXPECT_EQ(extraction.error().text, "Недопустимый путь в manifest: ../evil.txt");
  EXPECT_EQ(root_.read("game/tulvo/a.txt"), "new alpha");
  EXPECT_FALSE(std::filesystem::exists(root_.fs() / "evil.txt"));
  EXPECT_EQ(root_.read("game/.tirnel-tulvo.json"), earlier_state);
  EXPECT_TRUE(temp_files().empty()) << "the temporary bundle stays";

  // The state file cannot be replaced: every file is written, the bundle is deleted.
  std::filesystem::remove(root_.fs() / "game/.tirnel-tulvo.json");
  std::filesystem::create_directories(root_.fs() / "game/.tirnel-tulvo.json/keep");
  auto state = install(serve_standard());
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(root_.read("game/tulvo/a.txt"), "alpha");
  EXPECT_EQ(root_.read("game/readme.md"), "charlie");
  EXPECT_TRUE(std::filesystem::is_directory(root_.fs() / "game/.tirnel-tulvo.json/keep"));
  EXPECT_TRUE(temp_files().empty()) << "the temporary bundle stays";
}

// The temporary folder does not exist. The error names the atomic write's temporary file, and the
// installation does not create the folder.
TEST_F(InstallBundle, TemporaryBundleThatCannotBeWrittenEndsTheInstallation) {
  const std::string manifest_url = serve_standard();
  set_tmpdir(root_.fs() / "no-such-folder");
  auto before = game_files();
  auto result = install(manifest_url);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text,
            "Не удалось записать " +
                root_.path("no-such-folder").join("tirnel-tulvo-0.1.0.tirnel-tmp").lossy_text() +
                ": " + testing::os_errors::missing_folder());
  EXPECT_EQ(game_files(), before);
  EXPECT_FALSE(std::filesystem::exists(root_.fs() / "no-such-folder"));
}

// The temporary folder is reached through a link inside the game folder, and the bundle's last
// entry replaces that link with a file: the deletion at the end then fails (the path no longer
// leads to a folder), and the installation answers as if it had not.
TEST_F(InstallBundle, TemporaryBundleThatCannotBeDeletedStaysAndTheInstallationSucceeds) {
  // Making folder links can need rights the test lacks, so the test is skipped rather than failed.
  std::error_code link_error;
  std::filesystem::create_directory_symlink(root_.fs() / "tmp", root_.fs() / "game" / "tmp-link",
                                            link_error);
  if (link_error)
    GTEST_SKIP() << "a link to a folder cannot be made here: " << link_error.message();
  set_tmpdir(root_.fs() / "game/tmp-link");
  // The last entry is named tmp-link, so extracting it replaces the link that led to the temporary
  // folder.
  const std::string bundle =
      testing::libzip_archive({{"tulvo/a.txt", "alpha"}, {"tmp-link", "no longer a link"}});
  server_.set("/a/b.zip", {.body = bundle});
  server_.set("/a/manifest.json",
              {.body = manifest_json("b.zip", sha256_hex(bundle), bundle.size())});

  auto result = install(server_.url("/a/manifest.json"));
  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_THAT(result->installedFiles, ElementsAre("tulvo/a.txt", "tmp-link"));
  EXPECT_EQ(root_.read("game/tmp-link"), "no longer a link");
  // The bundle is still present under its final name in the real tmp folder, yet the result below
  // is a success.
  EXPECT_EQ(root_.read("tmp/tirnel-tulvo-0.1.0.zip"), bundle);
  auto state = load_install_state(platform::system_file_system(), game_->path());
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->bundleSha256, sha256_hex(bundle));
}

// The body is compared with the manifest's size as it arrives: one longer than the size is
// refused at once, even one without end, or one that a small compressed body decodes to.
TEST_F(InstallBundle, ABodyLongerThanItsSizeIsRefusedAsSoonAsItIs) {
  const std::string bundle_url = server_.url("/a/b.zip");
  const std::string size_text = "Размер файла " + bundle_url + " не совпал";
  server_.set("/a/manifest.json", {.body = manifest_json("b.zip", digest_, 1000)});
  server_.set("/a/b.zip", {.body = bundle_, .endless = std::string(64 * 1024, 'x')});
  expect_refused_leaving_nothing(server_.url("/a/manifest.json"), size_text);
  // The client stopped reading long before the server would have stopped sending.
  EXPECT_LT(server_.sent(), std::uint64_t{64} << 20);

  // About 64 MiB of zeros gzip to a small body, so the size check has to count decoded bytes, not
  // bytes on the wire.
  server_.set("/a/b.zip",
              {.body = testing::gzip(std::string(64u << 20, '\0')), .content_encoding = "gzip"});
  expect_refused_leaving_nothing(server_.url("/a/manifest.json"), size_text);
}

// The manifest is small by nature: past 4 MiB it is refused, however it is sent, and the
// client decodes no further.
TEST_F(InstallBundle, AManifestLargerThanTheLimitIsRefused) {
  const std::string text =
      "Не удалось прочитать manifest: the manifest is larger than 4194304 bytes";
  server_.set("/bomb.json", {.body = testing::gzip(R"({"bundle":)" + std::string(64u << 20, ' ')),
                             .content_encoding = "gzip"});
  server_.set("/spaces.json", {.body = "{", .endless = std::string(64 * 1024, ' ')});
  server_.set("/string.json",
              {.body = R"({"bundle":{"url":")", .endless = std::string(64 * 1024, 'a')});
  for (const char* path : {"/bomb.json", "/spaces.json", "/string.json"}) {
    SCOPED_TRACE(path);
    expect_refused_leaving_nothing(server_.url(path), text);
  }
  // sent() sums the bytes of both endless routes, so together they stayed far below 64 MiB.
  EXPECT_LT(server_.sent(), std::uint64_t{64} << 20);
  // A manifest just under the limit is read as any other.
  const std::string padded = manifest_json("b.zip", digest_, bundle_.size());
  // The padded manifest lives at /padded.json, so its relative "b.zip" resolves to /b.zip.
  server_.set("/b.zip", {.body = bundle_});
  // Padding brings the manifest to exactly 4194304 bytes, and that length is still accepted.
  server_.set("/padded.json", {.body = padded + std::string((4u << 20) - padded.size(), ' ')});
  expect_installed(install(server_.url("/padded.json")));
}

// A server that sends a few bytes now and then never lets the idle time-out pass, but falls
// below the slowest average a transfer may keep: it fails as a stall does.
TEST_F(InstallBundle, ATrickleFailsAsAStallDoes) {
  server_.set("/a/manifest.json", {.body = manifest_json("b.zip", digest_, bundle_.size())});
  server_.set("/a/b.zip", {.body = bundle_, .trickle = 50ms});
  expect_refused_leaving_nothing(server_.url("/a/manifest.json"),
                                 "Не удалось прочитать ответ " + server_.url("/a/b.zip") + ": " +
                                     server_.url("/a/b.zip") +
                                     ": Network Error: timed out reading response");
  // 400 trailing spaces make the trickled manifest long enough for the slow-transfer check to end
  // it.
  server_.set("/slow.json",
              {.body = manifest_json("b.zip", digest_, bundle_.size()) + std::string(400, ' '),
               .trickle = 50ms});
  expect_refused_leaving_nothing(server_.url("/slow.json"),
                                 "Не удалось прочитать manifest: " + server_.url("/slow.json") +
                                     ": Network Error: timed out reading response");
}

// hold() makes the game folder look held by another installation, so the refusal comes before any
// network request.
TEST_F(InstallBundle, AFolderThatAnotherInstallationHoldsIsRefusedAtOnce) {
  const std::string manifest_url = serve_standard();
  tulvo::testing::FaultyFileSystem files;
  files.hold(game_->path());
  auto before = game_files();
  auto result = install(manifest_url, files);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text, "В этой папке уже идёт установка или удаление Tulvo");
  EXPECT_TRUE(server_.requested().empty());
  EXPECT_EQ(game_files(), before);
  EXPECT_TRUE(temp_files().empty());
}

// A disk that fills up under the temporary bundle: its text, after the download was compared
// with the manifest (a wrong digest is told first), and the partial file is deleted.
TEST_F(InstallBundle, ATemporaryBundleThatCannotBeWrittenIsDeleted) {
  const std::string manifest_url = serve_standard();
  const platform::OsError full = platform::OsError::other("No space left on device (os error 28)");
  tulvo::testing::FaultyFileSystem files;
  // The fault is set on the bundle's final path, yet the text names the atomic write's temporary
  // path.
  files.fail(tulvo::testing::FileOperation::kWrite, bundle_path(), full);
  auto before = game_files();
  auto result = install(manifest_url, files);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text,
            "Не удалось записать " + bundle_temporary_path().lossy_text() + ": " + full.text());
  EXPECT_EQ(game_files(), before);
  EXPECT_TRUE(temp_files().empty());

  // With the same fault still set, a wrong digest is reported instead. So the download is compared
  // with the manifest before the write failure is told, and tmp is still left empty.
  server_.set("/a/manifest.json",
              {.body = manifest_json("b.zip", sha256_hex("other"), bundle_.size())});
  result = install(manifest_url, files);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text, "Хэш tulvo bundle не совпал");
  EXPECT_TRUE(temp_files().empty());
}

// The temporary bundle is written in place, but its failures are told as those of an atomic
// write of it: what holds its name and cannot be removed is a failure to replace the bundle,
// and making, opening or emptying the file is a failure to write the temporary file.
TEST_F(InstallBundle, TemporaryBundleFailuresAreToldAsThoseOfItsAtomicWrite) {
  const std::string manifest_url = serve_standard();
  const platform::OsError cause = platform::OsError::other("Input/output error (os error 5)");
  struct Case {
    const char* what;
    std::optional<tulvo::testing::FileOperation> injected;
    std::string text;
  } const cases[] = {
      {"a folder in its place", std::nullopt,
       "Не удалось заменить " + bundle_path().lossy_text() + ": " +
           testing::os_errors::folder_in_the_way()},
      {"a file that cannot be opened", tulvo::testing::FileOperation::kOpenLocked,
       "Не удалось записать " + bundle_temporary_path().lossy_text() + ": " + cause.text()},
      {"a left-over that cannot be emptied", tulvo::testing::FileOperation::kTruncate,
       "Не удалось записать " + bundle_temporary_path().lossy_text() + ": " + cause.text()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_.fs() / "tmp");
    std::filesystem::create_directories(root_.fs() / "tmp");
    tulvo::testing::FaultyFileSystem files;
    if (c.injected)
      files.fail(*c.injected, bundle_path(), cause);
    else
      root_.write("tmp/tirnel-tulvo-0.1.0.zip/kept.txt", "kept");
    const auto before = game_files();
    const auto temp_before = temp_files();
    auto result = install(manifest_url, files);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, c.text);
    EXPECT_EQ(game_files(), before);
    EXPECT_EQ(temp_files(), temp_before);
  }
}

// Extraction reads the bundle through the file that received it and was checked, never again
// by its name, which another program could have replaced meanwhile.
TEST_F(InstallBundle, ExtractsTheBytesThatWereCheckedThroughTheSameFile) {
  // Any reopening of the bundle by its name fails, so a success shows extraction reused the file
  // that was written and checked.
  tulvo::testing::FaultyFileSystem files;
  files.fail(tulvo::testing::FileOperation::kOpenForReading, bundle_path(),
             platform::OsError::other("opened again by its name"));
  expect_installed(install(serve_standard(), files));
  // The log of file operations must also hold no open-for-reading of the bundle path.
  for (const auto& [operation, path] : files.log()) {
    EXPECT_FALSE(operation == tulvo::testing::FileOperation::kOpenForReading &&
                 path == bundle_path().native());
  }
}

// What an installation finds under the names of its temporary files: a file left over by an
// earlier one, or a link or a second name that leads to a file outside the game folder.
enum class LeftUnderTheName { kLeftOver, kSymbolicLink, kHardLink };

// The same fixture, run once for each way something can lie under a temporary name.
class InstallOverTemporaryNames : public InstallBundle,
                                  public ::testing::WithParamInterface<LeftUnderTheName> {};

// Each of the installation's temporary files (a bundle file's, the state file's, the temporary
// bundle) is made anew: a file that its name leads to keeps its bytes, and the installation
// goes as it does over a plain left-over.
TEST_P(InstallOverTemporaryNames, NeverWritesThroughThem) {
  std::filesystem::create_directories(root_.fs() / "outside");
  std::filesystem::create_directories(root_.fs() / "game" / "tulvo");
  // The temporary name of the extracted tulvo/a.txt, the state file's temporary name, and the
  // temporary bundle's final name.
  const char* const temporary_names[] = {"game/tulvo/a.tirnel-tmp", "game/.tirnel-tulvo.tirnel-tmp",
                                         "tmp/tirnel-tulvo-0.1.0.zip"};
  for (int i = 0; i < 3; ++i) {
    const std::string outside = "outside/" + std::to_string(i) + ".txt";
    root_.write(outside, "outside bytes");
    const auto name = root_.fs() / temporary_names[i];
    if (GetParam() == LeftUnderTheName::kLeftOver) {
      root_.write(temporary_names[i], "left over by an earlier installation");
      continue;
    }
    const auto kind = GetParam() == LeftUnderTheName::kHardLink ? testing::LinkKind::kHard
                                                                : testing::LinkKind::kSymbolic;
    // make_link returns a reason when the link cannot be made, and the test is then skipped.
    if (auto refused = testing::make_link(kind, root_.fs() / outside, name))
      GTEST_SKIP() << "the link cannot be made here: " << *refused;
  }

  expect_installed(install(serve_standard()));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(root_.read("outside/" + std::to_string(i) + ".txt"), "outside bytes");
  // The temporary bundle is not checked here because expect_installed already requires tmp to be
  // empty.
  EXPECT_FALSE(root_.exists("game/tulvo/a.tirnel-tmp"));
  EXPECT_FALSE(root_.exists("game/.tirnel-tulvo.tirnel-tmp"));
  auto state = load_install_state(platform::system_file_system(), game_->path());
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->bundleSha256, digest_);
}

// Gives each instantiation a readable name. The empty name after the switch is reached only for a
// value outside the enum.
INSTANTIATE_TEST_SUITE_P(Kinds, InstallOverTemporaryNames,
                         ::testing::Values(LeftUnderTheName::kLeftOver,
                                           LeftUnderTheName::kSymbolicLink,
                                           LeftUnderTheName::kHardLink),
                         [](const ::testing::TestParamInfo<LeftUnderTheName>& kind) {
                           switch (kind.param) {
                             case LeftUnderTheName::kLeftOver:
                               return "LeftOver";
                             case LeftUnderTheName::kSymbolicLink:
                               return "SymbolicLink";
                             case LeftUnderTheName::kHardLink:
                               return "HardLink";
                           }
                           return "";
                         });

// installed_paths keeps entry order and repeated paths, and an empty list gives an empty result.
TEST(InstalledPaths, KeepsOrderAndRepeats) {
  EXPECT_THAT(installed_paths({{"b/x", "1"}, {"a", "2"}, {"b/x", "3"}}),
              ElementsAre("b/x", "a", "b/x"));
  EXPECT_TRUE(installed_paths({}).empty());
}

}  // namespace
}  // namespace tulvo::install
