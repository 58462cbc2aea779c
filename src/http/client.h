#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_source.h"
#include "url/url.h"

// The download client: blocking HTTP/1.1 GET requests over libcurl, one new client per
// download, with the program's fixed settings:
//   - the one added header "user-agent: TirnelTulvoLauncher/0.1.0", besides the host,
//     "Accept: */*" and "accept-encoding: gzip"; gzip and x-gzip bodies are decoded;
//   - redirects followed at most four in a row (the fifth redirect answer fails with
//     "Too Many Redirects"), never from https to plain http;
//   - 30 seconds for a connection attempt, no proxy whatever the environment says, http and
//     https only;
//   - a transfer that receives nothing for 60 seconds fails as timed out, and so does one that
//     receives less than 1 KiB a second on average over a minute (a trickle that never quite
//     stops); only the time spent waiting for the server counts, not the time the reader takes
//     between two reads;
//   - a body may be given a largest size: the transfer stops as soon as the decoded body passes
//     it, so that a small compressed body cannot grow without end as it is decoded;
//   - servers verified against the public root certificates built into the program, never
//     the system's store.
namespace tulvo::http {

// How long a connection attempt (name lookup and TLS handshake included) may take.
inline constexpr std::chrono::seconds kConnectTimeout{30};
// How long a transfer may go without receiving anything.
inline constexpr std::chrono::seconds kIdleTimeout{60};
// A transfer that receives fewer than kSlowTransferFloor bytes a second on average over
// kSlowTransferWindow of waiting fails as timed out.
inline constexpr std::chrono::seconds kSlowTransferWindow{60};
inline constexpr std::uint64_t kSlowTransferFloor = 1024;
// How many redirect answers in a row are followed; the next one fails.
inline constexpr int kMaxRedirectsFollowed = 4;

// The client's names of the failures that come before a usable answer.
enum class FailureKind {
  kStatus,  // a final status of 400 or more
  kBadUrl,
  kUnknownScheme,
  kDnsFailed,
  kConnectionFailed,
  kTooManyRedirects,
  kBadStatus,
  kBadHeader,
  kNetworkError,
};

// "Bad URL", "Unknown Scheme", ... as they appear in error texts; empty for kStatus.
std::string_view kind_name(FailureKind kind);

// A failed request or a failed read of the body.
struct Error {
  FailureKind kind = FailureKind::kNetworkError;
  // The text for the user. A status failure reads "{final address}: status code {n}" with
  // " (redirected from {first address})" after a followed redirect; any other failure reads
  // "{address}: {kind}: {detail}: {cause}", each part present only where it is known.
  std::string text;
  bool timed_out = false;
  int status = 0;  // the final status, for kStatus
};

// Settings of one download. The program sets only the largest body; tests change the rest.
struct Options {
  // The largest decoded body read. Once the body passes it, the transfer ends: reading gives
  // the first max_body_size + 1 bytes, by which a reader that counts them knows the body is too
  // large, and then fails with "response body larger than {} bytes".
  std::uint64_t max_body_size = std::numeric_limits<std::uint64_t>::max();
  // PEM certificates trusted in addition to the built-in ones (a test's own authority).
  std::string extra_root_certificates;
  // How long a transfer may go without receiving anything.
  std::chrono::milliseconds idle_timeout = kIdleTimeout;
  // The slowest average a transfer may keep up, and the waiting time it is measured over.
  std::chrono::milliseconds slow_transfer_window = kSlowTransferWindow;
  std::uint64_t slow_transfer_floor = kSlowTransferFloor;  // bytes a second
};

class Transfer;

// The answer of a successful request (a final status below 400): its body is read while it
// arrives, as a stream, or whole.
class Response final : public ByteSource {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response() override;

  // The final status and address (after redirects).
  int status() const;
  const std::string& url() const;

  // Reads the next bytes of the decoded body; 0 at its end. A failure (the connection broke,
  // the body was cut short, nothing or too little arrived in time, the body passed its largest
  // size) has the client's error text, and `timed_out` set for a time-out; it is given again by
  // every later read.
  Expected<std::size_t, ReadError> read(std::span<char> buffer) override;

  // The rest of the decoded body, whole.
  Expected<std::string, ReadError> read_all();

 private:
  friend Expected<Response, Error> get(const url::Url& address, const Options& options);
  explicit Response(std::unique_ptr<Transfer> transfer);

  std::unique_ptr<Transfer> transfer_;
};

// Sends a GET request for the address and waits for the final answer's status and headers.
// Error texts name the address by its serialization.
Expected<Response, Error> get(const url::Url& address, const Options& options = {});

// The same for an address text, parsed first as an absolute URL by the WHATWG rules; a text
// that is no address fails as kBadUrl with the parser's reason.
Expected<Response, Error> get(std::string_view address, const Options& options = {});

}  // namespace tulvo::http
