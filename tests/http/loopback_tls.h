#pragma once

#include <memory>

#include "http/loopback.h"

namespace tulvo::testing {

// The system's TLS side of an HTTPS loopback server: in the test process with OpenSSL
// (tls_posix.cpp), or a TLS front that forwards to the plain server (tls_win.cpp).
class LoopbackServer::Tls {
 public:
  static std::unique_ptr<Tls> create(const TestAuthority& authority);
  virtual ~Tls() = default;

  // The server that the routes are registered on.
  virtual std::unique_ptr<httplib::Server> make_server() = 0;
  // Given the port the server listens on, the port where clients reach it over TLS.
  virtual int expose(int listening_port) = 0;
};

}  // namespace tulvo::testing
