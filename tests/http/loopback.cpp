/*
 * Runs the download-test servers on threads of the test process. LoopbackServer binds cpp-httplib
 * to a free loopback port and runs its listen loop on its own thread. RawServer accepts one
 * connection at a time on a net listener and answers each with fixed bytes. ClosedPort holds a
 * bound socket that never listens. Each destructor sets stopping_ before it joins, which cuts
 * short the stall() and hold-open waits. gzip compresses a buffer with a single deflate call.
 */
#include "http/loopback.h"

#include <zlib.h>

#include "http/loopback_tls.h"

namespace tulvo::testing {

using net::check;

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

// make_server is called on tls_, so tls_ must exist first; it is declared before server_, so it is
// also initialized first.
LoopbackServer::LoopbackServer(const TestAuthority& authority)
    : tls_(Tls::create(authority)), server_(tls_->make_server()) {
  check(server_->is_valid(), "TLS server");
}

void LoopbackServer::start() {
  // This is the port the server itself listens on; for HTTPS, expose() below replaces it with the
  // port that clients reach over TLS.
  port_ = server_->bind_to_any_port("127.0.0.1");
  check(port_ > 0, "bind_to_any_port");
  // The socket already listens: connections wait in its queue until the loop accepts them.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Until the loop runs, stop() would not reach it and the loop would never end.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  check(server_->is_running(), "listen_after_bind");
  if (tls_)
    port_ = tls_->expose(port_);
}

LoopbackServer::~LoopbackServer() {
  // Setting stopping_ before stop() makes handlers sleeping in stall() return within about 10 ms
  // instead of sleeping out their full time.
  stopping_ = true;
  // thread_ is joinable only after start(), so a server that was never started has no loop to
  // stop.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string LoopbackServer::url(std::string_view path) const {
  // HTTPS uses the name localhost because that is the name the authority's certificate is issued
  // for by default.
  return (tls_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_) +
         std::string(path);
}

void LoopbackServer::stall(std::chrono::milliseconds time) const {
  auto end = std::chrono::steady_clock::now() + time;
  while (!stopping_ && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

RawServer::RawServer(std::string answer, bool hold_open)
    : answer_(std::move(answer)), hold_open_(hold_open) {
  // The backlog of 16 lets clients queue while serve() handles one connection at a time.
  listener_ = net::listen_on_loopback(16, &port_);
  // The thread starts only after listener_ and port_ are set, because serve() reads listener_.
  thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
  // serve() checks stopping_ at least every 20 ms while idle and every 10 ms while holding a
  // connection open.
  stopping_ = true;
  thread_.join();
  // The listener is closed only after the join, so serve() never polls a closed socket.
  net::close_socket(listener_);
}

std::string RawServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string RawServer::last_request() const {
  std::lock_guard lock(mutex_);
  return last_request_;
}

void RawServer::serve() {
  while (!stopping_) {
    // The 20 ms timeout bounds how long stopping_ goes unchecked while no client connects.
    if (!net::wait_readable(listener_, 20))
      continue;
    net::Socket connection = net::accept_connection(listener_);
    if (connection == net::kNoSocket)
      continue;
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the header block. Body bytes that arrive in the same
    // reads stay in request. If the peer closes or an error occurs, the loop stops with whatever
    // has arrived so far.
    while (request.find("\r\n\r\n") == std::string::npos) {
      long n = net::receive_some(connection, buffer, sizeof buffer);
      if (n <= 0)
        break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      // Each connection overwrites the previous request; the mutex guards it against
      // last_request() on the test thread.
      last_request_ = request;
    }
    net::send_all(connection, answer_);
    // With hold_open_ set, the first connection is kept until destruction, so no later connection
    // is accepted.
    while (hold_open_ && !stopping_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    net::close_socket(connection);
  }
}

ClosedPort::ClosedPort() {
  // A backlog of 0 skips listen(), so the port stays taken but nothing accepts on it.
  socket_ = net::listen_on_loopback(0, &port_);
}

ClosedPort::~ClosedPort() {
  net::close_socket(socket_);
}

std::string gzip(std::string_view data) {
  z_stream stream{};
  // A windowBits of 15 + 16 selects the gzip wrapper with a 32 KiB window; a memLevel of 8 is
  // zlib's default.
  check(
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK,
      "deflateInit2");
  // deflateBound sizes out for the worst case, so one Z_FINISH call can complete the stream;
  // total_out then trims out to the bytes actually written.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  check(deflate(&stream, Z_FINISH) == Z_STREAM_END, "deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace tulvo::testing
