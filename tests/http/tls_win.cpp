// HTTPS for the Windows tests, which have no OpenSSL: the plain loopback server in the test
// process, behind the TLS front (tls_front/tls_front.cpp) that ctest runs the test program
// under. The front makes the certificates and terminates TLS; it is reached at the port that
// the environment variable TULVO_TLS_FRONT names, one control connection per authority and
// per server, each living as long as its connection.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "http/loopback_tls.h"

namespace tulvo::testing {
namespace {

using net::check;

constexpr int kAnswerTimeoutMs = 30'000;

class FrontConnection {
 public:
  FrontConnection() {
    const char* port = std::getenv("TULVO_TLS_FRONT");
    check(port != nullptr && *port != '\0',
          "TULVO_TLS_FRONT is not set: run the test through tulvo_tls_front, as ctest does");
    socket_ = net::connect_to_loopback(std::atoi(port));
    check(socket_ != net::kNoSocket, "connecting to the TLS front");
  }
  ~FrontConnection() { net::close_socket(socket_); }
  FrontConnection(const FrontConnection&) = delete;
  FrontConnection& operator=(const FrontConnection&) = delete;

  // Sends one request line; gives the answer's line after "ok ".
  std::string ask(const std::string& request) {
    check(net::send_all(socket_, request + "\n"), "writing to the TLS front");
    std::size_t end;
    while ((end = buffered_.find('\n')) == std::string::npos)
      fill();
    std::string line = buffered_.substr(0, end);
    buffered_.erase(0, end + 1);
    if (!line.starts_with("ok "))
      throw std::runtime_error("test setup failed: the TLS front answered '" + line + "' to '" +
                               request + "'");
    return line.substr(3);
  }

  std::string read_exactly(std::size_t size) {
    while (buffered_.size() < size)
      fill();
    std::string bytes = buffered_.substr(0, size);
    buffered_.erase(0, size);
    return bytes;
  }

 private:
  void fill() {
    check(net::wait_readable(socket_, kAnswerTimeoutMs), "waiting for the TLS front");
    char buffer[4096];
    const long n = net::receive_some(socket_, buffer, sizeof buffer);
    check(n > 0, "reading from the TLS front");
    buffered_.append(buffer, static_cast<std::size_t>(n));
  }

  net::Socket socket_ = net::kNoSocket;
  std::string buffered_;
};

}  // namespace

struct TestAuthority::Impl {
  FrontConnection front;
  std::string id;
  std::string ca_pem;
};

TestAuthority::TestAuthority(std::string_view server_name) : impl_(std::make_unique<Impl>()) {
  // "ok {id} {length}", then the authority's certificate (PEM) of that length.
  const std::string answer = impl_->front.ask("authority " + std::string(server_name));
  const std::size_t space = answer.find(' ');
  check(space != std::string::npos, "the TLS front's authority answer");
  impl_->id = answer.substr(0, space);
  impl_->ca_pem = impl_->front.read_exactly(std::stoul(answer.substr(space + 1)));
}

TestAuthority::~TestAuthority() = default;

std::string TestAuthority::ca_pem() const {
  return impl_->ca_pem;
}

namespace {

class FrontTls final : public LoopbackServer::Tls {
 public:
  explicit FrontTls(const TestAuthority& authority) : authority_id_(authority.impl().id) {}

  std::unique_ptr<httplib::Server> make_server() override {
    return std::make_unique<httplib::Server>();
  }

  int expose(int listening_port) override {
    // "ok {port}": the front listens there until this connection closes.
    return std::stoi(front_.ask("serve " + authority_id_ + " " + std::to_string(listening_port)));
  }

 private:
  std::string authority_id_;
  FrontConnection front_;
};

}  // namespace

std::unique_ptr<LoopbackServer::Tls> LoopbackServer::Tls::create(const TestAuthority& authority) {
  return std::make_unique<FrontTls>(authority);
}

}  // namespace tulvo::testing
