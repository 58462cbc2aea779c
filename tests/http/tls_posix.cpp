// HTTPS in the test process: cpp-httplib's server with OpenSSL.
#include "http/certificates.h"
#include "http/loopback_tls.h"

namespace tulvo::testing {

// Holds the certificates made for the server name; InProcessTls reads them through
// authority.impl().
struct TestAuthority::Impl {
  explicit Impl(std::string_view server_name) : certificates(server_name) {}
  Certificates certificates;
};

TestAuthority::TestAuthority(std::string_view server_name)
    : impl_(std::make_unique<Impl>(server_name)) {}

TestAuthority::~TestAuthority() = default;

std::string TestAuthority::ca_pem() const {
  return impl_->certificates.ca_pem();
}

namespace {

class InProcessTls final : public LoopbackServer::Tls {
 public:
  explicit InProcessTls(const TestAuthority& authority) : authority_(authority) {}

  // Each server made here does the TLS handshake itself, with the authority's server certificate
  // and key.
  std::unique_ptr<httplib::Server> make_server() override {
    const Certificates& certificates = authority_.impl().certificates;
    return std::make_unique<httplib::SSLServer>(certificates.server_certificate(),
                                                certificates.server_key());
  }

  // The server made above already speaks TLS at its own listening port, so clients reach it there,
  // unchanged.
  int expose(int listening_port) override { return listening_port; }

 private:
  // Only a reference is kept: the TestAuthority must outlive this object.
  const TestAuthority& authority_;
};

}  // namespace

std::unique_ptr<LoopbackServer::Tls> LoopbackServer::Tls::create(const TestAuthority& authority) {
  return std::make_unique<InProcessTls>(authority);
}

}  // namespace tulvo::testing
