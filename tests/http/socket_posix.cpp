/*
 * Implements the net calls with BSD sockets. Setup failures throw through check(). Failed connect,
 * accept and recv calls instead return kNoSocket or a negative count. Calls interrupted by a
 * signal (EINTR) are retried. Every socket is opened with SOCK_CLOEXEC, so child processes do not
 * inherit it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "http/socket.h"

namespace tulvo::testing::net {

void check(bool ok, const char* what) {
  if (!ok)
    throw std::runtime_error(std::string("test setup failed: ") + what);
}

namespace {

sockaddr_in loopback_address(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system to choose a free port at bind time.
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace

Socket listen_on_loopback(int backlog, int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(fd >= 0, "socket");
  sockaddr_in address = loopback_address(0);
  check(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  if (backlog > 0)
    check(::listen(fd, backlog) == 0, "listen");
  socklen_t length = sizeof address;
  // After binding port 0, getsockname reports which port the system assigned.
  check(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
  *port = ntohs(address.sin_port);
  return fd;
}

Socket connect_to_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(fd >= 0, "socket");
  sockaddr_in address = loopback_address(port);
  // A refused connection closes the socket and returns kNoSocket rather than throwing, so a test
  // against ClosedPort can observe the refusal.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

bool wait_readable(Socket socket, int timeout_ms) {
  pollfd waiting{static_cast<int>(socket), POLLIN, 0};
  int ready;
  // Each retry after EINTR starts the full timeout again. A timeout (0) and an error (-1) both
  // return false.
  while ((ready = ::poll(&waiting, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

Socket accept_connection(Socket listener) {
  int fd;
  while ((fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC)) < 0 &&
         errno == EINTR) {
  }
  return fd < 0 ? kNoSocket : fd;
}

long receive_some(Socket socket, char* buffer, std::size_t size) {
  ssize_t n;
  while ((n = ::recv(static_cast<int>(socket), buffer, size, 0)) < 0 && errno == EINTR) {
  }
  return static_cast<long>(n);
}

bool send_all(Socket socket, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes sending to a closed peer fail with EPIPE instead of raising SIGPIPE,
    // which would end the test process. Partial sends loop on the remaining bytes.
    ssize_t n = ::send(static_cast<int>(socket), data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    // A return of 0 also counts as failure, so the loop cannot spin without making progress.
    if (n <= 0)
      return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void close_socket(Socket socket) {
  if (socket != kNoSocket)
    ::close(static_cast<int>(socket));
}

}  // namespace tulvo::testing::net
