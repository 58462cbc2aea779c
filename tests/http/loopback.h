#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "http/socket.h"

// Loopback servers for download tests: an HTTP or HTTPS server (cpp-httplib) on 127.0.0.1,
// a raw TCP server that answers with canned bytes, and a certificate authority made afresh
// for each test.
//
// HTTPS is served in the test process with OpenSSL on Linux. The Windows tests have no
// OpenSSL: their HTTPS servers are the same HTTP servers in the test process behind a TLS front
// on Linux (tls_front/), which makes the certificates and through which ctest starts them.
namespace tulvo::testing {

// A test certificate authority and a server certificate it issued, by default for
// "localhost" (and 127.0.0.1); for another name, to show that a server whose certificate names
// another host is refused.
class TestAuthority {
 public:
  explicit TestAuthority(std::string_view server_name = "localhost");
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  // The authority's certificate as PEM, to be trusted by the client.
  std::string ca_pem() const;

  // What the system's TLS side keeps of it (tls_posix.cpp, tls_win.cpp).
  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// An HTTP server on 127.0.0.1 at a free port, or an HTTPS one named "localhost" with a
// certificate of the given authority. Register routes with `routes()`, then `start()`.
class LoopbackServer {
 public:
  LoopbackServer();
  explicit LoopbackServer(const TestAuthority& authority);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& routes() { return *server_; }
  void start();

  // "http://127.0.0.1:{port}" or "https://localhost:{port}", followed by the path.
  std::string url(std::string_view path) const;
  int port() const { return port_; }

  // For handlers that stall: sleeps until the time has passed or the server is stopping.
  void stall(std::chrono::milliseconds time) const;

  // The system's TLS side of an HTTPS server (tls_posix.cpp, tls_win.cpp).
  class Tls;

 private:
  std::unique_ptr<Tls> tls_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

// A TCP server on 127.0.0.1 that reads each request's header block, keeps it, and answers
// with fixed bytes; then it closes the connection, or holds it open without sending more until
// the server is stopped.
class RawServer {
 public:
  RawServer(std::string answer, bool hold_open);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string url(std::string_view path) const;
  int port() const { return port_; }
  // The header block of the last request received, exactly as its bytes came.
  std::string last_request() const;

 private:
  void serve();

  std::string answer_;
  mutable std::mutex mutex_;
  std::string last_request_;
  bool hold_open_;
  net::Socket listener_ = net::kNoSocket;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens, for as long as the object lives.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int port() const { return port_; }

 private:
  net::Socket socket_ = net::kNoSocket;
  int port_ = 0;
};

// The bytes compressed in the gzip format.
std::string gzip(std::string_view data);

}  // namespace tulvo::testing
