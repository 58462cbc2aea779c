#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <string_view>

// A certificate authority made afresh with OpenSSL, and a server certificate it issued, for
// the loopback HTTPS servers: in the test process on Linux, in the TLS front (tls_front/) for
// the Windows tests.
namespace tulvo::testing {

class Certificates {
 public:
  // The server certificate names `server_name` (a DNS name; "localhost" also gets 127.0.0.1).
  explicit Certificates(std::string_view server_name);
  ~Certificates();
  Certificates(const Certificates&) = delete;
  Certificates& operator=(const Certificates&) = delete;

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

}  // namespace tulvo::testing
