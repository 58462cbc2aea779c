/*
 * Implements the net calls with Winsock. Winsock is started lazily on the first listen or connect.
 * Unlike the POSIX version, nothing is retried after an interruption. Lengths passed to recv and
 * send are clamped to INT_MAX because Winsock takes them as int. SOCKET handles are stored as
 * Socket (intptr_t), and raw() converts them back.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "http/socket.h"

namespace tulvo::testing::net {

void check(bool ok, const char* what) {
  if (!ok)
    throw std::runtime_error(std::string("test setup failed: ") + what);
}

namespace {

// Winsock wants one WSAStartup per process before any other call; it stays started.
void start_winsock() {
  // A function-local static is initialized once even when several threads reach it first. A failed
  // start is remembered, so every later call throws again.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  check(started, "WSAStartup");
}

sockaddr_in loopback_address(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  return address;
}

// INVALID_SOCKET has all bits set, which as intptr_t is -1, the value of kNoSocket.
SOCKET raw(Socket socket) {
  return static_cast<SOCKET>(socket);
}

}  // namespace

Socket listen_on_loopback(int backlog, int* port) {
  // WSAStartup must succeed before any socket call in the process.
  start_winsock();
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  check(s != INVALID_SOCKET, "socket");
  sockaddr_in address = loopback_address(0);
  check(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  if (backlog > 0)
    check(::listen(s, backlog) == 0, "listen");
  // Winsock's getsockname takes its length as int, not socklen_t.
  int length = sizeof address;
  check(::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
  *port = ntohs(address.sin_port);
  return static_cast<Socket>(s);
}

Socket connect_to_loopback(int port) {
  start_winsock();
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  check(s != INVALID_SOCKET, "socket");
  sockaddr_in address = loopback_address(port);
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::closesocket(s);
    return kNoSocket;
  }
  return static_cast<Socket>(s);
}

bool wait_readable(Socket socket, int timeout_ms) {
  // POLLRDNORM reports both pending data and pending accepts on a listener. WSAPoll returns
  // SOCKET_ERROR (-1) on failure, which yields false.
  WSAPOLLFD waiting{raw(socket), POLLRDNORM, 0};
  return ::WSAPoll(&waiting, 1, timeout_ms) > 0;
}

Socket accept_connection(Socket listener) {
  SOCKET s = ::accept(raw(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s);
}

long receive_some(Socket socket, char* buffer, std::size_t size) {
  // For a 3 GiB buffer, one call reads at most INT_MAX bytes; callers loop for the rest.
  // SOCKET_ERROR comes back as -1, matching the contract that errors are below 0.
  const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  return ::recv(raw(socket), buffer, chunk, 0);
}

bool send_all(Socket socket, std::string_view data) {
  while (!data.empty()) {
    // Clamped the same way; the loop then sends whatever remains after each partial send.
    const int chunk = data.size() > INT_MAX ? INT_MAX : static_cast<int>(data.size());
    const int n = ::send(raw(socket), data.data(), chunk, 0);
    // SOCKET_ERROR (-1) or a send of 0 ends the loop with false.
    if (n <= 0)
      return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void close_socket(Socket socket) {
  if (socket != kNoSocket)
    ::closesocket(raw(socket));
}

}  // namespace tulvo::testing::net
