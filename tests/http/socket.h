#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// TCP sockets on the loopback address for the test servers, the same calls on every system
// (BSD sockets on POSIX, Winsock on Windows). Failures to set a server up throw; the test then
// fails with the reason.
namespace tulvo::testing::net {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// A socket bound to 127.0.0.1 at a free port, listening when `backlog` is above 0; its port.
Socket listen_on_loopback(int backlog, int* port);
// A connection to 127.0.0.1 at the port.
Socket connect_to_loopback(int port);
// Waits until the socket can be read (or accepted from), at most `timeout_ms`.
bool wait_readable(Socket socket, int timeout_ms);
Socket accept_connection(Socket listener);
// Up to `size` bytes; 0 when the peer has closed, below 0 on an error.
long receive_some(Socket socket, char* buffer, std::size_t size);
bool send_all(Socket socket, std::string_view data);
void close_socket(Socket socket);

// Throws with "test setup failed: {what}" when `ok` is false.
void check(bool ok, const char* what);

}  // namespace tulvo::testing::net
