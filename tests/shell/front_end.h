#pragma once

// A test front end on the development origin, http://localhost:3000, which the access rules
// let call every command, and a second origin, http://localhost:3001, for a frame inside it
// and for a foreign page that frames the front end.
// The page takes instructions from the test: each is a script expression that it evaluates
// (in itself or in the frame) and whose value, once settled, it posts back. The server also
// publishes a Tulvo manifest and bundle under /tulvo/, so that a relative manifest address
// of the page resolves to it. For a load that stays under way as long as a test needs, the
// front end's origin redirects to any address ("/tulvo/redirect?to="), and the second origin
// holds its answer for "/held" until the test releases it.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tulvo::shell::testing {

// Binds the server's sockets so that no other program can listen on the same port at once:
// httplib's default (SO_REUSEPORT) would let a second one, a test of another build for one,
// quietly take part of the page's connections.
inline void bind_alone(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

// The page: it registers itself, then asks for instructions in a loop; several may be in
// flight at once. Its frame (when the address asks for one) runs the instructions meant for
// it and hands the answers back through the page.
inline constexpr char kPage[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Tulvo test front end</title></head>
<body style="background: rgb(30, 120, 60)">
<script>
"use strict";
const token = String(Math.random()).slice(2) + String(Date.now());
const withFrame = new URLSearchParams(location.search).has("frame");
let frame = null;
const frameAnswers = new Map();
function post(path, value) {
  return fetch(path, { method: "POST", body: JSON.stringify(value) });
}
function report(note) { return post("/progress", { note: note }); }
function settle(id, promise) {
  return Promise.resolve(promise).then(
    (value) => ({ id: id, ok: true, value: value === undefined ? null : value }),
    (error) => ({ id: id, ok: false,
                  error: error instanceof Error ? { jsError: String(error) } : error }));
}
function run(instruction) {
  if (instruction.target === "frame") {
    return new Promise((resolve) => {
      frameAnswers.set(instruction.id, resolve);
      frame.contentWindow.postMessage(instruction, "http://localhost:3001");
    });
  }
  let value;
  try {
    value = new Function("report", "return (" + instruction.expr + ");")(report);
  } catch (error) {
    value = Promise.reject(error);
  }
  return settle(instruction.id, value);
}
window.addEventListener("message", (event) => {
  if (event.origin !== "http://localhost:3001") return;
  const resolve = frameAnswers.get(event.data.id);
  if (resolve) { frameAnswers.delete(event.data.id); resolve(event.data); }
});
async function poll() {
  for (;;) {
    let response;
    try {
      response = await fetch("/next?token=" + token);
    } catch (error) {
      return;
    }
    if (response.status === 410) return;
    if (response.status !== 200) continue;
    const instruction = await response.json();
    run(instruction).then((answer) => post("/answer", answer));
  }
}
function start() {
  post("/ready", {
    token: token,
    href: location.href,
    userAgent: navigator.userAgent,
    api: typeof window.tirnelTulvo
  }).then(poll);
}
if (withFrame) {
  frame = document.createElement("iframe");
  frame.src = "http://localhost:3001/frame";
  frame.addEventListener("load", start);
  document.body.appendChild(frame);
} else {
  start();
}
</script></body></html>
)html";

inline constexpr char kFrame[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
"use strict";
window.addEventListener("message", (event) => {
  if (event.origin !== "http://localhost:3000") return;
  const instruction = event.data;
  let value;
  try {
    value = new Function("return (" + instruction.expr + ");")();
  } catch (error) {
    value = Promise.reject(error);
  }
  Promise.resolve(value).then(
    (v) => ({ id: instruction.id, ok: true, value: v === undefined ? null : v }),
    (e) => ({ id: instruction.id, ok: false,
              error: e instanceof Error ? { jsError: String(e) } : e }))
    .then((answer) => event.source.postMessage(answer, event.origin));
});
</script></body></html>
)html";

// A page of the second origin that shows the front end in a frame; the front end registers
// from inside it as it does on its own.
inline constexpr char kForeignTop[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Another site</title></head><body>
<iframe src="http://localhost:3000/tulvo/app" width="600" height="400"></iframe>
</body></html>
)html";

// The page of the second origin that "/held" answers with.
inline constexpr char kForeignPage[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Another site</title></head><body>elsewhere</body></html>
)html";

// A request as the server saw it.
struct SeenRequest {
  std::string method;
  std::string target;
  std::string host;
  std::string user_agent;
};

// A page that registered itself.
struct PageReady {
  std::string token;
  std::string json;  // the whole registration: href, userAgent, api
};

class FrontEnd {
 public:
  // Starts both servers; `error()` tells why when a port could not be had.
  FrontEnd(std::string manifest, std::string bundle)
      : manifest_(std::move(manifest)), bundle_(std::move(bundle)) {
    page_server_.set_logger([this](const httplib::Request& request, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      seen_.push_back({request.method, request.target, request.get_header_value("Host"),
                       request.get_header_value("User-Agent")});
      changed_.notify_all();
    });
    page_server_.Get("/tulvo/app", [](const httplib::Request&, httplib::Response& out) {
      out.set_content(kPage, "text/html; charset=utf-8");
    });
    page_server_.Get("/tulvo/manifest.json",
                     [this](const httplib::Request&, httplib::Response& out) {
                       out.set_content(manifest_, "application/json");
                     });
    page_server_.Get("/tulvo/bundle.zip", [this](const httplib::Request&, httplib::Response& out) {
      out.set_content(bundle_, "application/zip");
    });
    page_server_.Post("/ready", [this](const httplib::Request& request, httplib::Response&) {
      const std::string token = field(request.body, "token");
      std::lock_guard lock(mutex_);
      current_token_ = token;
      readies_.push_back({token, request.body});
      changed_.notify_all();
    });
    page_server_.Get("/next", [this](const httplib::Request& request, httplib::Response& out) {
      next(request.get_param_value("token"), out);
    });
    page_server_.Post("/answer", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard lock(mutex_);
      answers_[std::stoll(field(request.body, "id"))] = request.body;
      changed_.notify_all();
    });
    page_server_.Post("/progress", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard lock(mutex_);
      progress_.push_back(request.body);
      changed_.notify_all();
    });
    page_server_.Get("/tulvo/redirect",
                     [](const httplib::Request& request, httplib::Response& out) {
                       out.set_redirect(request.get_param_value("to"));
                     });
    frame_server_.Get("/held", [this](const httplib::Request&, httplib::Response& out) {
      hold();
      out.set_content(kForeignPage, "text/html; charset=utf-8");
    });
    frame_server_.Get("/frame", [](const httplib::Request&, httplib::Response& out) {
      out.set_content(kFrame, "text/html; charset=utf-8");
    });
    frame_server_.Get("/top", [](const httplib::Request&, httplib::Response& out) {
      out.set_content(kForeignTop, "text/html; charset=utf-8");
    });

    bind_alone(page_server_);
    bind_alone(frame_server_);
    if (!page_server_.bind_to_port("127.0.0.1", 3000)) {
      error_ =
          "port 3000 of 127.0.0.1 is taken; the development origin http://localhost:3000 "
          "that the access rules allow is needed for this test";
      return;
    }
    if (!frame_server_.bind_to_port("127.0.0.1", 3001)) {
      error_ = "port 3001 of 127.0.0.1 is taken; the test's second origin needs it";
      return;
    }
    page_thread_ = std::thread([this] { page_server_.listen_after_bind(); });
    frame_thread_ = std::thread([this] { frame_server_.listen_after_bind(); });
    // Both sockets listen from bind_to_port on: a page that connects early waits in the queue.
  }

  ~FrontEnd() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    page_server_.stop();
    frame_server_.stop();
    if (page_thread_.joinable())
      page_thread_.join();
    if (frame_thread_.joinable())
      frame_thread_.join();
  }

  const std::optional<std::string>& error() const { return error_; }

  // Sends an instruction to the current page (or its frame); gives its id.
  std::int64_t send(const std::string& expression, bool to_frame = false) {
    std::lock_guard lock(mutex_);
    const std::int64_t id = ++last_id_;
    pending_.push_back("{\"id\":" + std::to_string(id) + ",\"target\":\"" +
                       (to_frame ? "frame" : "page") + "\",\"expr\":" + json_quote(expression) +
                       "}");
    changed_.notify_all();
    return id;
  }

  // The answer to an instruction: {"id":..,"ok":..,"value"|"error":..}.
  std::optional<std::string> answer(std::int64_t id, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return answers_.contains(id); });
    auto it = answers_.find(id);
    if (it == answers_.end())
      return std::nullopt;
    return it->second;
  }

  // The next page registration after the `count` seen so far.
  std::optional<PageReady> ready(std::size_t count, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return readies_.size() > count; });
    if (readies_.size() <= count)
      return std::nullopt;
    return readies_[count];
  }
  std::size_t ready_count() const {
    std::lock_guard lock(mutex_);
    return readies_.size();
  }

  // The progress notes of the page, once there are `count` of them.
  bool wait_progress(std::size_t count, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return progress_.size() >= count; });
  }
  std::size_t progress_count() const {
    std::lock_guard lock(mutex_);
    return progress_.size();
  }

  // Held requests: how many have arrived, and waiting for the next one after `count`.
  std::size_t held_count() const {
    std::lock_guard lock(mutex_);
    return held_;
  }
  bool wait_held(std::size_t count, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return held_ > count; });
  }
  // Lets every held request that has arrived be answered.
  void release_held() {
    std::lock_guard lock(mutex_);
    released_ = held_;
    changed_.notify_all();
  }

  // Waits until the page server has answered a request for `target`, after the first `count`
  // requests it saw.
  bool wait_request(std::size_t count, std::string_view target, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (std::size_t i = count; i < seen_.size(); ++i) {
        if (seen_[i].target == target)
          return true;
      }
      return false;
    });
  }

  std::vector<SeenRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // The text of a member of a flat JSON object, as written (a string without its quotes).
  static std::string field(const std::string& json, const std::string& key) {
    const std::string marker = "\"" + key + "\":";
    const std::size_t at = json.find(marker);
    if (at == std::string::npos)
      return {};
    std::size_t start = at + marker.size();
    if (start < json.size() && json[start] == '"') {
      const std::size_t end = json.find('"', start + 1);
      return json.substr(start + 1, end - start - 1);
    }
    const std::size_t end = json.find_first_of(",}", start);
    return json.substr(start, end - start);
  }

  static std::string json_quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        default:
          out += c;
      }
    }
    return out + "\"";
  }

 private:
  // Long poll: the current page gets the next instruction, or an empty answer after a while;
  // a page that another has replaced is told to stop.
  void next(const std::string& token, httplib::Response& out) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20),
                      [&] { return stopping_ || token != current_token_ || !pending_.empty(); });
    if (stopping_ || token != current_token_) {
      out.status = 410;
      return;
    }
    if (pending_.empty()) {
      out.status = 204;
      return;
    }
    out.set_content(pending_.front(), "application/json");
    pending_.pop_front();
  }

  // Answers once the test has released this request (or the servers stop).
  void hold() {
    std::unique_lock lock(mutex_);
    const std::size_t number = ++held_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stopping_ || released_ >= number; });
  }

  std::string manifest_;
  std::string bundle_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::string current_token_;
  std::deque<std::string> pending_;
  std::int64_t last_id_ = 0;
  std::map<std::int64_t, std::string> answers_;
  std::vector<PageReady> readies_;
  std::vector<std::string> progress_;
  std::size_t held_ = 0;
  std::size_t released_ = 0;
  std::vector<SeenRequest> seen_;
  std::optional<std::string> error_;
  httplib::Server page_server_;
  httplib::Server frame_server_;
  std::thread page_thread_;
  std::thread frame_thread_;
};

}  // namespace tulvo::shell::testing
