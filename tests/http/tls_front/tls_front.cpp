// tulvo_tls_front PROGRAM [ARGUMENT...]
//
// The HTTPS side of the Windows tests' loopback servers, which cannot serve TLS themselves
// (the Windows build has no OpenSSL; the system's TLS serves only the client). It runs PROGRAM,
// a Windows test under Wine, with TULVO_TLS_FRONT naming a control port on 127.0.0.1, serves
// that port while the program runs, and exits with the program's status. So a test's servers
// are ready when the program starts, and nothing of them outlives it.
//
// Control requests, one line each; every answer begins with "ok " or "error ":
//   authority NAME   makes a certificate authority and a server certificate for NAME;
//                    answers "ok ID LENGTH", then LENGTH bytes: the authority's certificate
//                    (PEM), which the test's client trusts
//   serve ID PORT    listens at a new port of 127.0.0.1 and answers "ok PORT2"; each
//                    connection there gets the TLS handshake with the certificate of ID, and
//                    its bytes go to and from a new connection to 127.0.0.1:PORT, the test's
//                    plain HTTP server. A close by that server ends the TLS connection with a
//                    close_notify.
// What was made on a control connection goes when the connection closes.
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/certificates.h"
#include "http/socket.h"

extern char** environ;

namespace tulvo::testing {
namespace {

// How often waiting threads look whether they are to stop.
constexpr int kPollMs = 100;
constexpr auto kHandshakeTime = std::chrono::seconds(30);

class Authority {
 public:
  explicit Authority(const std::string& server_name) : certificates_(server_name) {
    context_ = SSL_CTX_new(TLS_server_method());
    net::check(context_ != nullptr, "SSL_CTX_new");
    net::check(SSL_CTX_use_certificate(context_, certificates_.server_certificate()) == 1 &&
                   SSL_CTX_use_PrivateKey(context_, certificates_.server_key()) == 1,
               "server certificate");
  }
  ~Authority() { SSL_CTX_free(context_); }
  Authority(const Authority&) = delete;
  Authority& operator=(const Authority&) = delete;

  std::string ca_pem() const { return certificates_.ca_pem(); }
  SSL_CTX* context() const { return context_; }

 private:
  Certificates certificates_;
  SSL_CTX* context_ = nullptr;
};

std::mutex authorities_mutex;
std::map<std::string, std::shared_ptr<Authority>> authorities;
std::atomic<int> next_authority{1};

// One TLS connection relayed to the plain server.
class Relay {
 public:
  Relay(net::Socket client, SSL_CTX* context, int backend_port, const std::atomic<bool>& stop)
      : client_(client), backend_port_(backend_port), stop_(stop) {
    ::fcntl(static_cast<int>(client_), F_SETFL,
            ::fcntl(static_cast<int>(client_), F_GETFL) | O_NONBLOCK);
    ssl_ = SSL_new(context);
    if (ssl_ != nullptr)
      SSL_set_fd(ssl_, static_cast<int>(client_));
  }
  ~Relay() {
    SSL_free(ssl_);
    net::close_socket(backend_);
    net::close_socket(client_);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  void run() {
    if (ssl_ == nullptr || !handshake())
      return;
    backend_ = net::connect_to_loopback(backend_port_);
    if (backend_ == net::kNoSocket)
      return;
    char buffer[16384];
    while (!stop_) {
      pollfd fds[2] = {{static_cast<int>(client_), POLLIN, 0},
                       {static_cast<int>(backend_), POLLIN, 0}};
      if (SSL_pending(ssl_) == 0 && ::poll(fds, 2, kPollMs) <= 0)
        continue;
      if (SSL_pending(ssl_) > 0 || fds[0].revents != 0) {
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n > 0) {
          if (!net::send_all(backend_, std::string_view(buffer, static_cast<std::size_t>(n))))
            return;
        } else if (!wants_more(n)) {
          return;  // the client closed or failed
        }
      }
      if (fds[1].revents != 0) {
        const long n = net::receive_some(backend_, buffer, sizeof buffer);
        if (n <= 0) {
          // The server closed: so does the TLS connection, the way a TLS server does.
          SSL_shutdown(ssl_);
          return;
        }
        if (!write_all(buffer, static_cast<std::size_t>(n)))
          return;
      }
    }
  }

 private:
  bool wants_more(int result) {
    const int error = SSL_get_error(ssl_, result);
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
  }

  // Waits until the client's socket is ready for what OpenSSL asked; false when stopping.
  bool wait_for(int result) {
    const short events = SSL_get_error(ssl_, result) == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
    pollfd fd{static_cast<int>(client_), events, 0};
    ::poll(&fd, 1, kPollMs);
    return !stop_;
  }

  bool handshake() {
    const auto give_up = std::chrono::steady_clock::now() + kHandshakeTime;
    while (true) {
      const int result = SSL_accept(ssl_);
      if (result == 1)
        return true;
      if (!wants_more(result) || std::chrono::steady_clock::now() > give_up || !wait_for(result))
        return false;
    }
  }

  bool write_all(const char* data, std::size_t size) {
    while (size > 0) {
      const int result = SSL_write(ssl_, data, static_cast<int>(size));
      if (result > 0) {
        data += result;
        size -= static_cast<std::size_t>(result);
      } else if (!wants_more(result) || !wait_for(result)) {
        return false;
      }
    }
    return true;
  }

  net::Socket client_;
  net::Socket backend_ = net::kNoSocket;
  int backend_port_;
  const std::atomic<bool>& stop_;
  SSL* ssl_ = nullptr;
};

// A TLS port in front of one plain server.
class Front {
 public:
  Front(std::shared_ptr<Authority> authority, int backend_port)
      : authority_(std::move(authority)), backend_port_(backend_port) {
    listener_ = net::listen_on_loopback(64, &port_);
    thread_ = std::thread([this] { accept_loop(); });
  }
  ~Front() {
    stop_ = true;
    thread_.join();
    for (std::thread& relay : relays_)
      relay.join();
    net::close_socket(listener_);
  }
  Front(const Front&) = delete;
  Front& operator=(const Front&) = delete;

  int port() const { return port_; }

 private:
  void accept_loop() {
    while (!stop_) {
      if (!net::wait_readable(listener_, kPollMs))
        continue;
      const net::Socket client = net::accept_connection(listener_);
      if (client == net::kNoSocket)
        continue;
      relays_.emplace_back(
          [this, client] { Relay(client, authority_->context(), backend_port_, stop_).run(); });
    }
  }

  std::shared_ptr<Authority> authority_;
  int backend_port_;
  net::Socket listener_ = net::kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::vector<std::thread> relays_;  // touched by the accept loop only, until it has ended
  std::thread thread_;
};

std::string answer(const std::string& line, std::vector<std::string>& owned_authorities,
                   std::vector<std::unique_ptr<Front>>& fronts) {
  try {
    if (line.starts_with("authority ")) {
      auto authority = std::make_shared<Authority>(line.substr(10));
      const std::string id = std::to_string(next_authority++);
      {
        std::lock_guard lock(authorities_mutex);
        authorities[id] = authority;
      }
      owned_authorities.push_back(id);
      const std::string pem = authority->ca_pem();
      return "ok " + id + " " + std::to_string(pem.size()) + "\n" + pem;
    }
    if (line.starts_with("serve ")) {
      const std::size_t space = line.find(' ', 6);
      std::shared_ptr<Authority> authority;
      {
        std::lock_guard lock(authorities_mutex);
        auto found = authorities.find(line.substr(6, space - 6));
        if (found != authorities.end())
          authority = found->second;
      }
      if (authority == nullptr || space == std::string::npos)
        return "error no such authority\n";
      fronts.push_back(std::make_unique<Front>(authority, std::stoi(line.substr(space + 1))));
      return "ok " + std::to_string(fronts.back()->port()) + "\n";
    }
    return "error unknown request\n";
  } catch (const std::exception& error) {
    return std::string("error ") + error.what() + "\n";
  }
}

void serve_control(net::Socket connection) {
  std::vector<std::string> owned_authorities;
  std::vector<std::unique_ptr<Front>> fronts;
  std::string buffered;
  char buffer[1024];
  long n;
  while ((n = net::receive_some(connection, buffer, sizeof buffer)) > 0) {
    buffered.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = buffered.find('\n')) != std::string::npos) {
      const std::string line = buffered.substr(0, end);
      buffered.erase(0, end + 1);
      if (!net::send_all(connection, answer(line, owned_authorities, fronts)))
        break;
    }
  }
  fronts.clear();
  {
    std::lock_guard lock(authorities_mutex);
    for (const std::string& id : owned_authorities)
      authorities.erase(id);
  }
  net::close_socket(connection);
}

std::atomic<pid_t> child{0};

void pass_on_signal(int signal) {
  if (const pid_t pid = child.load(); pid > 0)
    ::kill(pid, signal);
}

}  // namespace
}  // namespace tulvo::testing

int main(int argc, char** argv) {
  using namespace tulvo::testing;
  if (argc < 2) {
    std::fprintf(stderr, "usage: tulvo_tls_front PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  int control_port = 0;
  net::Socket control;
  try {
    control = net::listen_on_loopback(64, &control_port);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tulvo_tls_front: %s\n", error.what());
    return 2;
  }
  std::thread([control] {
    while (true) {
      const net::Socket connection = net::accept_connection(control);
      if (connection != net::kNoSocket)
        std::thread(serve_control, connection).detach();
    }
  }).detach();

  ::setenv("TULVO_TLS_FRONT", std::to_string(control_port).c_str(), 1);
  struct sigaction action {};
  action.sa_handler = pass_on_signal;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(signal, &action, nullptr);
  pid_t pid = 0;
  if (const int error = ::posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ);
      error != 0) {
    std::fprintf(stderr, "tulvo_tls_front: cannot start %s: %s\n", argv[1], std::strerror(error));
    return 2;
  }
  child = pid;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::fflush(nullptr);
  // The control threads may still be serving: leave without waiting for them.
  std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}
