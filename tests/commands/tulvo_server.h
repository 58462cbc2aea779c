#pragma once

// A loopback HTTP server that publishes a Tulvo bundle as the maker's server does.

#include <cctype>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "http/loopback.h"
#include "install/digest.h"
#include "zip/zip_writer.h"

namespace tulvo::commands::testing {

// Serves "/tulvo/manifest.json", which names "bundle.zip" with the bundle's size and its
// digest in capital letters (a digest is reported as the manifest wrote it), and
// "/tulvo/bundle.zip"; every other path is answered with 404. Records the targets asked for.
class TulvoServer {
 public:
  explicit TulvoServer(const std::vector<tulvo::testing::ZipFile>& files)
      : bundle_(tulvo::testing::libzip_archive(files)), digest_(install::sha256_hex(bundle_)) {
    for (char& c : digest_)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    server_.routes().Get(".*", [this](const httplib::Request& request, httplib::Response& out) {
      {
        std::lock_guard lock(mutex_);
        requested_.push_back(request.target);
      }
      if (request.path == "/tulvo/manifest.json") {
        out.set_content(R"({"bundle":{"url":"bundle.zip","sha256":")" + digest_ + R"(","size":)" +
                            std::to_string(bundle_.size()) + "}}",
                        "application/json");
      } else if (request.path == "/tulvo/bundle.zip") {
        out.set_content(bundle_, "application/zip");
      } else {
        out.status = 404;
      }
    });
    server_.start();
  }

  std::string url(std::string_view path) const { return server_.url(path); }
  const std::string& digest() const { return digest_; }

  std::vector<std::string> requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  const std::string bundle_;
  std::string digest_;
  mutable std::mutex mutex_;
  std::vector<std::string> requested_;
  // Last, so that it stops before what its handler touches goes away.
  tulvo::testing::LoopbackServer server_;
};

}  // namespace tulvo::commands::testing
