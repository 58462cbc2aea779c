#include "http/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <new>
#include <optional>
#include <utility>

#include "base/text.h"
#include "base/version.h"
#include "http/curl_handle.h"
#include "url/url.h"

namespace tulvo::http {

// Generated at build time from the Mozilla set of root certificates (see
// cmake/TulvoRootCertificates.cmake).
extern const char kRootCertificatesPem[];
extern const std::size_t kRootCertificatesPemSize;

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kReceiveBufferSize = 128 * 1024;
// A size the body is reserved for up front when the server announces it; larger
// announcements are not trusted that far.
constexpr curl_off_t kMaxReserve = curl_off_t{1} << 30;

void global_init() {
  // Thread-safe once; the result is checked through curl_easy_init failing.
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)code;
}

bool is_http_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "{address}: {kind}: {detail}: {cause}", leaving out the parts that are empty.
std::string transport_text(std::string_view address, FailureKind kind, std::string_view detail,
                           std::string_view cause = {}) {
  std::string text;
  if (!address.empty()) {
    text.append(address).append(": ");
  }
  text.append(kind_name(kind));
  if (!detail.empty())
    text.append(": ").append(detail);
  if (!cause.empty())
    text.append(": ").append(cause);
  return text;
}

Error transport_error(std::string_view address, FailureKind kind, std::string_view detail,
                      std::string_view cause = {}, bool timed_out = false) {
  return Error{kind, transport_text(address, kind, detail, cause), timed_out, 0};
}

std::string_view trim_header_value(std::string_view value) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!value.empty() && is_space(value.front()))
    value.remove_prefix(1);
  while (!value.empty() && is_space(value.back()))
    value.remove_suffix(1);
  return value;
}

}  // namespace

std::string_view kind_name(FailureKind kind) {
  // In the order of FailureKind.
  static constexpr std::string_view kNames[] = {
      "",           "Bad URL",           "Unknown Scheme",
      "Dns Failed", "Connection Failed", "Too Many Redirects",
      "Bad Status", "Bad Header",        "Network Error",
  };
  static_assert(std::size(kNames) == static_cast<std::size_t>(FailureKind::kNetworkError) + 1);
  return kNames[static_cast<std::size_t>(kind)];
}

// One download: a libcurl easy handle driven through a multi handle, so that the body is
// taken from the connection only as fast as the reader asks for it. Redirects are followed
// here rather than by libcurl, to count them, refuse a downgrade to plain http and resolve
// Location by the same URL rules as every other address of the program.
class Transfer {
 public:
  explicit Transfer(const Options& options) : options_(options) {
    global_init();
    multi_.reset(curl_multi_init());
    easy_.reset(curl_easy_init());
    // libcurl adds the host and "Accept: */*" itself. The encoding header is given here, in
    // the spelling the client sends, and takes the place of libcurl's own; decoding is still
    // turned on by CURLOPT_ACCEPT_ENCODING.
    const std::string user_agent = std::string("user-agent: ") + USER_AGENT;
    for (const char* header : {user_agent.c_str(), "accept-encoding: gzip"}) {
      if (!append(headers_, header)) {
        headers_.reset();
        break;
      }
    }
  }

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Applies the fixed settings; false when the client cannot be made.
  bool configure() {
    // Never without the built-in roots: a TLS library left without them may fall back to the
    // system's store, or (Schannel under Wine) accept any certificate.
    if (!multi_ || !easy_ || !headers_ || kRootCertificatesPemSize == 0) {
      return false;
    }
    std::string roots(kRootCertificatesPem, kRootCertificatesPemSize);
    if (!options_.extra_root_certificates.empty()) {
      roots.append("\n").append(options_.extra_root_certificates);
    }
    curl_blob blob{roots.data(), roots.size(), CURL_BLOB_COPY};
    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
      ok = ok && curl_easy_setopt(easy_.get(), option, value) == CURLE_OK;
    };
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, error_buffer_);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTPHEADER, headers_.get());
    set(CURLOPT_ACCEPT_ENCODING, "gzip");
    // An empty proxy turns off every proxy, the environment's included.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::chrono::milliseconds(kConnectTimeout).count()));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Only the built-in certificates: the system's file and folder are turned off, and a TLS
    // library that cannot take the roots from memory leaves the client unmade. One that has no
    // certificate folder at all (Schannel) refuses the folder option: nothing to turn off then.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    if (const CURLcode folder =
            curl_easy_setopt(easy_.get(), CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        folder != CURLE_OK && folder != CURLE_NOT_BUILT_IN) {
      ok = false;
    }
    set(CURLOPT_CAINFO_BLOB, &blob);
    set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set(CURLOPT_WRITEDATA, this);
    return ok;
  }

  // Sends the request for one address, dropping whatever the previous one left.
  std::optional<Error> start(const std::string& address) {
    membership_.reset();
    url_ = address;
    status_line_seen_ = false;
    headers_done_ = false;
    done_ = false;
    result_ = CURLE_OK;
    status_ = 0;
    location_.reset();
    pending_.clear();
    pending_pos_ = 0;
    error_buffer_[0] = '\0';
    last_received_ = 0;
    body_received_ = 0;
    too_large_ = false;
    header_bytes_ = 0;
    waited_ = Clock::duration::zero();
    samples_.assign(1, Sample{});
    if (curl_easy_setopt(easy_.get(), CURLOPT_URL, url_.c_str()) != CURLE_OK) {
      return transport_error(url_, FailureKind::kBadUrl, "the address cannot be requested");
    }
    if (CURLMcode code = curl_multi_add_handle(multi_.get(), easy_.get()); code != CURLM_OK) {
      return transport_error(url_, FailureKind::kNetworkError, curl_multi_strerror(code));
    }
    membership_.reset(CurlMembership{multi_.get(), easy_.get()});
    return std::nullopt;
  }

  // Waits for the status and headers of the answer. Gives the failure when the transfer ended
  // without them.
  std::optional<Error> wait_for_headers() {
    if (auto error = pump([this] { return headers_done_; }))
      return error;
    if (headers_done_)
      return std::nullopt;
    if (result_ == CURLE_OK) {
      // Ended without a complete header block.
      return transport_error(url_, FailureKind::kBadStatus, "no answer from the server");
    }
    return completion_error();
  }

  int status() const { return status_; }
  const std::string& url() const { return url_; }
  const std::optional<std::string>& location() const { return location_; }

  Expected<std::size_t, ReadError> read(std::span<char> buffer) {
    while (true) {
      if (pending_pos_ < pending_.size()) {
        std::size_t n = std::min(buffer.size(), pending_.size() - pending_pos_);
        std::memcpy(buffer.data(), pending_.data() + pending_pos_, n);
        pending_pos_ += n;
        return n;
      }
      if (buffer.empty())
        return 0;
      if (read_error_)
        return std::unexpected(*read_error_);
      if (done_) {
        if (result_ == CURLE_OK)
          return 0;
        read_error_ = to_read_error(completion_error());
        continue;
      }
      pending_.clear();
      pending_pos_ = 0;
      if (auto error = pump([this] { return !pending_.empty(); })) {
        read_error_ = to_read_error(*error);
      }
    }
  }

  Expected<std::string, ReadError> read_all() {
    std::string body;
    reserve_for_announced_length(body);
    body.append(pending_, pending_pos_);
    pending_.clear();
    pending_pos_ = 0;
    if (!read_error_ && !done_) {
      sink_ = &body;
      std::optional<Error> error = pump([] { return false; });
      sink_ = nullptr;
      if (error)
        read_error_ = to_read_error(*error);
    }
    if (!read_error_ && done_ && result_ != CURLE_OK) {
      read_error_ = to_read_error(completion_error());
    }
    if (read_error_)
      return std::unexpected(*read_error_);
    return body;
  }

 private:
  static ReadError to_read_error(const Error& error) {
    return ReadError{error.text, error.timed_out};
  }

  void reserve_for_announced_length(std::string& body) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
      return;
    if (length <= 0 || length > kMaxReserve)
      return;
    try {
      body.reserve(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
      // Only a hint: the body still grows as it arrives.
    }
  }

  // Whether the transfer has received less than the floor on average over the last window of
  // waiting, `received` bytes of body (as they came, before decoding) so far.
  bool too_slow(curl_off_t received) {
    const std::uint64_t total = static_cast<std::uint64_t>(received) + header_bytes_;
    const Clock::duration window = options_.slow_transfer_window;
    // A few dozen samples per window are enough to measure it.
    if (waited_ - samples_.back().waited >= window / 64)
      samples_.push_back(Sample{waited_, total});
    if (waited_ < window)
      return false;
    // The newest sample that is at least a window old measures the last window.
    while (samples_.size() >= 2 && samples_[1].waited <= waited_ - window)
      samples_.pop_front();
    const Sample& start = samples_.front();
    const double seconds = std::chrono::duration<double>(waited_ - start.waited).count();
    return static_cast<double>(total - start.received) <
           static_cast<double>(options_.slow_transfer_floor) * seconds;
  }

  // Drives the transfer until `ready()` holds or the transfer ends. Fails when nothing has
  // arrived for the idle time-out, or too little over the slow-transfer window; the transfer
  // is then over.
  template <class Ready>
  std::optional<Error> pump(Ready ready) {
    // Only waiting counts: the time the reader spent between two reads is not the server's.
    last_progress_ = Clock::now();
    Clock::time_point last_tick = last_progress_;
    const auto timed_out = [this] {
      done_ = true;
      result_ = CURLE_OPERATION_TIMEDOUT;
      return transport_error(url_, FailureKind::kNetworkError, "timed out reading response", {},
                             true);
    };
    while (!ready() && !done_) {
      int running = 0;
      if (CURLMcode code = curl_multi_perform(multi_.get(), &running); code != CURLM_OK) {
        done_ = true;
        result_ = CURLE_RECV_ERROR;
        return transport_error(url_, FailureKind::kNetworkError, curl_multi_strerror(code));
      }
      collect_completion();
      Clock::time_point now = Clock::now();
      waited_ += now - last_tick;
      last_tick = now;
      if (ready() || done_)
        break;

      curl_off_t received = 0;
      curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_DOWNLOAD_T, &received);
      if (progress_ || received != last_received_) {
        progress_ = false;
        last_received_ = received;
        last_progress_ = now;
      }
      auto idle_left = std::chrono::duration_cast<std::chrono::milliseconds>(
          options_.idle_timeout - (now - last_progress_));
      if (idle_left.count() <= 0 || too_slow(received))
        return timed_out();
      int wait_ms = static_cast<int>(std::clamp<long long>(idle_left.count(), 1, 1000));
      if (CURLMcode code = curl_multi_poll(multi_.get(), nullptr, 0, wait_ms, nullptr);
          code != CURLM_OK) {
        done_ = true;
        result_ = CURLE_RECV_ERROR;
        return transport_error(url_, FailureKind::kNetworkError, curl_multi_strerror(code));
      }
    }
    return std::nullopt;
  }

  void collect_completion() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
        done_ = true;
        result_ = message->data.result;
      }
    }
  }

  // The client's error for the transfer's failed result.
  Error completion_error() const {
    if (too_large_) {
      return transport_error(
          url_, FailureKind::kNetworkError,
          fill("response body larger than {} bytes", {std::to_string(options_.max_body_size)}));
    }
    std::string_view detail = error_buffer_[0] != '\0'
                                  ? std::string_view(error_buffer_)
                                  : std::string_view(curl_easy_strerror(result_));
    FailureKind kind = FailureKind::kNetworkError;
    bool timed_out = false;
    switch (result_) {
      case CURLE_URL_MALFORMAT:
        kind = FailureKind::kBadUrl;
        break;
      case CURLE_COULDNT_RESOLVE_HOST:
        kind = FailureKind::kDnsFailed;
        break;
      case CURLE_OPERATION_TIMEDOUT:
        // The connect time-out is the only one given to libcurl.
        kind = FailureKind::kConnectionFailed;
        timed_out = true;
        break;
      case CURLE_COULDNT_CONNECT:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SSL_INVALIDCERTSTATUS:
      case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        kind = FailureKind::kConnectionFailed;
        break;
      case CURLE_UNSUPPORTED_PROTOCOL:  // an answer that is not HTTP/1.x
      case CURLE_WEIRD_SERVER_REPLY:
        kind = status_line_seen_ ? FailureKind::kBadHeader : FailureKind::kBadStatus;
        break;
      default:
        break;
    }
    return transport_error(url_, kind, detail, {}, timed_out);
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    std::size_t length = size * count;
    std::string_view line(data, length);
    self->progress_ = true;
    self->header_bytes_ += length;
    if (line.starts_with("HTTP/")) {
      // A new answer begins (after an interim 1xx one, if any).
      self->status_line_seen_ = true;
      self->location_.reset();
    } else if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(self->easy_.get(), CURLINFO_RESPONSE_CODE, &code);
      if (code >= 200) {
        self->status_ = static_cast<int>(code);
        self->headers_done_ = true;
      }
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      if (equal_ignoring_ascii_case(line.substr(0, colon), "location")) {
        self->location_ = std::string(trim_header_value(line.substr(colon + 1)));
      }
    }
    return length;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    std::size_t length = size * count;
    self->progress_ = true;
    // Past the largest size, one byte more is kept, for a reader to tell, and the transfer
    // ends: decoding goes no further than the piece being decoded now.
    const std::uint64_t room = self->options_.max_body_size - self->body_received_;
    const bool too_large = length > room;
    const std::size_t kept = too_large ? static_cast<std::size_t>(room) + 1 : length;
    std::string& out = self->sink_ != nullptr ? *self->sink_ : self->pending_;
    try {
      out.append(data, kept);
    } catch (const std::bad_alloc&) {
      return CURL_WRITEFUNC_ERROR;
    }
    self->body_received_ += kept;
    if (too_large) {
      self->too_large_ = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return length;
  }

  Options options_;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  std::string url_;
  bool status_line_seen_ = false;
  bool headers_done_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  int status_ = 0;
  std::optional<std::string> location_;

  // Body bytes received and not yet read, from pending_pos_ on.
  std::string pending_;
  std::size_t pending_pos_ = 0;
  // While the whole body is read, it goes straight here instead.
  std::string* sink_ = nullptr;
  std::optional<ReadError> read_error_;

  bool progress_ = false;
  curl_off_t last_received_ = 0;
  Clock::time_point last_progress_;

  // The decoded body kept so far, and whether it passed the largest size.
  std::uint64_t body_received_ = 0;
  bool too_large_ = false;
  // For the slow-transfer floor: header bytes received, the time spent waiting for the server,
  // and samples of the bytes received (header and body as they came) by that time.
  struct Sample {
    Clock::duration waited{};
    std::uint64_t received = 0;
  };
  std::uint64_t header_bytes_ = 0;
  Clock::duration waited_{};
  std::deque<Sample> samples_{1};

  // libcurl's resources, declared last so that they are released first, while everything
  // their callbacks reach still lives, and in this order: the easy handle leaves the multi
  // handle, then the easy handle, the multi handle and the header list that the easy handle
  // was given are released.
  CurlList headers_;
  CurlMulti multi_;
  CurlEasy easy_;
  CurlMultiMember membership_;
};

Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

int Response::status() const {
  return transfer_->status();
}
const std::string& Response::url() const {
  return transfer_->url();
}

Expected<std::size_t, ReadError> Response::read(std::span<char> buffer) {
  return transfer_->read(buffer);
}

Expected<std::string, ReadError> Response::read_all() {
  return transfer_->read_all();
}

Expected<Response, Error> get(std::string_view address, const Options& options) {
  auto parsed = url::parse(address);
  if (!parsed) {
    return std::unexpected(transport_error({}, FailureKind::kBadUrl, parsed.error().reason()));
  }
  return get(*parsed, options);
}

Expected<Response, Error> get(const url::Url& address, const Options& options) {
  if (!is_http_scheme(address.scheme())) {
    return std::unexpected(transport_error(address.href(), FailureKind::kUnknownScheme,
                                           fill("unknown scheme '{}'", {address.scheme()})));
  }

  auto transfer = std::make_unique<Transfer>(options);
  if (!transfer->configure()) {
    return std::unexpected(transport_error(address.href(), FailureKind::kNetworkError,
                                           "the HTTP client cannot be created"));
  }

  url::Url current = address;
  int followed = 0;
  while (true) {
    if (auto error = transfer->start(current.href()))
      return std::unexpected(*error);
    if (auto error = transfer->wait_for_headers())
      return std::unexpected(*error);

    const int status = transfer->status();
    if (is_redirect(status) && transfer->location()) {
      if (followed == kMaxRedirectsFollowed) {
        return std::unexpected(transport_error(
            current.href(), FailureKind::kTooManyRedirects,
            fill("reached max redirects ({})", {std::to_string(kMaxRedirectsFollowed + 1)})));
      }
      const std::string& location = *transfer->location();
      auto next = url::parse(location, current);
      if (!next) {
        return std::unexpected(transport_error(current.href(), FailureKind::kBadUrl,
                                               fill("bad redirection: {}", {location}),
                                               next.error().reason()));
      }
      if (!is_http_scheme(next->scheme())) {
        return std::unexpected(transport_error(next->href(), FailureKind::kUnknownScheme,
                                               fill("unknown scheme '{}'", {next->scheme()})));
      }
      // A redirect may not leave TLS: what the https address vouches for would then come
      // over a connection that anyone on the way can alter.
      if (current.scheme() == "https" && next->scheme() == "http") {
        return std::unexpected(transport_error(next->href(), FailureKind::kBadUrl,
                                               "redirect from https to http refused"));
      }
      current = std::move(*next);
      ++followed;
      continue;
    }
    if (status >= 400) {
      std::string text = fill("{}: status code {}", {current.href(), std::to_string(status)});
      if (followed > 0)
        text += fill(" (redirected from {})", {address.href()});
      return std::unexpected(Error{FailureKind::kStatus, std::move(text), false, status});
    }
    return Response(std::move(transfer));
  }
}

}  // namespace tulvo::http
