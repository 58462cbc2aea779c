#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Loopback servers for download tests: an HTTP or HTTPS server (cpp-httplib) on 127.0.0.1,
// a raw TCP server that answers with canned bytes, and a certificate authority made afresh
// for each test.
namespace tulvo::testing {

// A test certificate authority and a server certificate it issued for "localhost" and
// 127.0.0.1.
class TestAuthority {
 public:
  TestAuthority();
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  // The authority's certificate as PEM, to be trusted by the client.
  std::string ca_pem() const;

  X509* server_certificate() const { return server_cert_; }
  EVP_PKEY* server_key() const { return server_key_; }

 private:
  EVP_PKEY* ca_key_ = nullptr;
  X509* ca_cert_ = nullptr;
  EVP_PKEY* server_key_ = nullptr;
  X509* server_cert_ = nullptr;
};

// An HTTP server on 127.0.0.1 at a free port, or an HTTPS one with a certificate of the
// given authority. Register routes with `routes()`, then `start()`.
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

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

// A TCP server on 127.0.0.1 that reads each request's header block, keeps it, and answers
// with fixed bytes; then it closes the connection, or holds it open without sending more until the
// server is stopped.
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
  int listener_ = -1;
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
  int socket_ = -1;
  int port_ = 0;
};

// The bytes compressed in the gzip format.
std::string gzip(std::string_view data);

}  // namespace tulvo::testing
