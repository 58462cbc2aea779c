// The program itself, tirnel-tulvo-launcher, under Xvfb: its window, its first connection (to
// the front-end host, seen by a loopback proxy that WebKit is given through https_proxy, as
// for any program), the colour it shows before the page paints, and its end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "testing/temp_dir.h"

// Last: Xlib defines macros (None, Status, Success) that other headers use as names.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace tulvo::shell {
namespace {

using testing::ChildProcess;
using tulvo::testing::TempDir;

constexpr auto kWait = std::chrono::seconds(60);

// A proxy on 127.0.0.1 that records the first line of every request and answers none, so
// that the page never paints.
class SilentProxy {
 public:
  SilentProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~SilentProxy() {
    stopping_ = true;
    thread_.join();
    for (const int fd : connections_)
      ::close(fd);
    ::close(listener_);
  }

  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The first `count` request lines, once there are that many.
  std::vector<std::string> wait_requests(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kWait, [&] { return lines_.size() >= count; });
    return lines_;
  }

 private:
  void serve() {
    std::vector<pollfd> fds;
    std::vector<std::string> partial;
    while (!stopping_) {
      fds.assign(1, pollfd{listener_, POLLIN, 0});
      for (const int fd : connections_)
        fds.push_back(pollfd{fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 50) <= 0)
        continue;
      if (fds[0].revents & POLLIN) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          connections_.push_back(fd);
          partial.emplace_back();
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN))
          continue;
        char buffer[1024];
        const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0)
          continue;
        std::string& text = partial[i - 1];
        const bool had_line = text.find("\r\n") != std::string::npos;
        text.append(buffer, static_cast<std::size_t>(n));
        if (!had_line && text.find("\r\n") != std::string::npos) {
          std::lock_guard lock(mutex_);
          lines_.push_back(text.substr(0, text.find("\r\n")));
          changed_.notify_all();
        }
      }
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::vector<int> connections_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// The launchers make and destroy windows of their own while the test looks through the
// screen's: a request about one that has gone in between fails with BadWindow, for which
// Xlib's default handler would end the test program. Each request's own result tells.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// The top-level windows titled `title`, mapped.
std::vector<Window> windows_titled(Display* display, const std::string& title) {
  std::vector<Window> found;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return found;
  for (unsigned i = 0; i < count; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      XWindowAttributes attributes;
      if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable) {
        found.push_back(children[i]);
      }
      XFree(name);
    }
  }
  if (children != nullptr)
    XFree(children);
  return found;
}

// The colour of a pixel of the screen.
unsigned long pixel_at(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr)
    return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel & 0xFFFFFF;
}

std::optional<long> cardinal(Display* display, Window window, const char* property, int index) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> value;
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 4, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && items > static_cast<unsigned long>(index))
      value = reinterpret_cast<long*>(data)[index];
    XFree(data);
  }
  return value;
}

void close_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

std::map<std::string, std::string> launcher_env(const TempDir& home, const std::string& proxy) {
  return {{"XDG_DATA_HOME", (home.fs() / "data").string()},
          {"XDG_CACHE_HOME", (home.fs() / "cache").string()},
          {"NO_AT_BRIDGE", "1"},
          {"NO_AT_BRIDGE", "1"},
          {"XDG_CONFIG_HOME", (home.fs() / "config").string()},
          {"https_proxy", proxy},
          {"http_proxy", proxy},
          {"no_proxy", ""},
          {"NO_PROXY", ""}};
}

TEST(LauncherWindow, OpensOnTheFrontEndWithItsWindowAndColourAndEndsWhenClosed) {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  ASSERT_TRUE(display) << "no X display: run under xvfb-run";
  XSetErrorHandler(ignore_x_error);
  SilentProxy proxy;
  TempDir home;
  // Two at once: each is a process of its own, with a window of its own.
  ChildProcess first({TULVO_LAUNCHER}, launcher_env(home, proxy.address()));
  ChildProcess second({TULVO_LAUNCHER}, launcher_env(home, proxy.address()));
  ASSERT_TRUE(first.started() && second.started());

  const std::vector<std::string> requests = proxy.wait_requests(2);
  ASSERT_GE(requests.size(), 2u) << first.error_output();
  EXPECT_EQ(requests[0], "CONNECT velmorak.com:443 HTTP/1.1");
  EXPECT_EQ(requests[1], "CONNECT velmorak.com:443 HTTP/1.1");

  std::vector<Window> windows;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while ((windows = windows_titled(display.get(), "Tirnel Tulvo")).size() < 2 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(windows.size(), 2u);
  std::vector<long> pids;
  for (const Window window : windows) {
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display.get(), window, &attributes));
    const int screen_width = WidthOfScreen(attributes.screen);
    const int screen_height = HeightOfScreen(attributes.screen);
    EXPECT_EQ(attributes.width, 740);
    EXPECT_EQ(attributes.height, 480);
    EXPECT_EQ(attributes.x, (screen_width - 740) / 2);
    EXPECT_EQ(attributes.y, (screen_height - 480) / 2);

    // Not resizable, hence not maximizable: its smallest and largest sizes are its size.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display.get(), window, &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 740);
    EXPECT_EQ(hints.max_width, 740);
    EXPECT_EQ(hints.min_height, 480);
    EXPECT_EQ(hints.max_height, 480);
    // The product icon, 32 × 32.
    EXPECT_EQ(cardinal(display.get(), window, "_NET_WM_ICON", 0), 32);
    EXPECT_EQ(cardinal(display.get(), window, "_NET_WM_ICON", 1), 32);
    pids.push_back(cardinal(display.get(), window, "_NET_WM_PID", 0).value_or(0));

    // The background colour, red 9, green 6, blue 4, while the page has not painted.
    const int cx = attributes.x + 370;
    const int cy = attributes.y + 240;
    const auto paint_deadline = std::chrono::steady_clock::now() + kWait;
    while (pixel_at(display.get(), cx, cy) != 0x090604 &&
           std::chrono::steady_clock::now() < paint_deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const auto& [x, y] : {std::pair{cx, cy}, std::pair{attributes.x + 2, attributes.y + 2},
                               std::pair{attributes.x + 737, attributes.y + 477}}) {
      EXPECT_EQ(pixel_at(display.get(), x, y), 0x090604u) << x << "," << y;
    }
  }
  EXPECT_THAT(pids, ::testing::UnorderedElementsAre(first.pid(), second.pid()));
  EXPECT_TRUE(std::filesystem::is_directory(home.fs() / "data" / "com.velmorak.tulvo"));

  for (const Window window : windows)
    close_window(display.get(), window);
  EXPECT_EQ(first.wait_exit(kWait), 0) << first.error_output();
  EXPECT_EQ(second.wait_exit(kWait), 0) << second.error_output();
}

TEST(LauncherWindow, WithoutADisplayEndsWithStatus101) {
  TempDir home;
  ChildProcess launcher({TULVO_LAUNCHER}, {{"DISPLAY", ""},
                                           {"WAYLAND_DISPLAY", ""},
                                           {"GDK_BACKEND", "x11"},
                                           {"XDG_DATA_HOME", (home.fs() / "data").string()}});
  ASSERT_TRUE(launcher.started());
  EXPECT_EQ(launcher.wait_exit(kWait), 101);
  EXPECT_EQ(launcher.error_output(),
            "failed to run Tirnel Tulvo launcher: cannot open a display\n");
  EXPECT_FALSE(std::filesystem::exists(home.fs() / "data"));
}

}  // namespace
}  // namespace tulvo::shell
