/*
 * Tests of the HTTP client's get() and its Response against servers on 127.0.0.1. LoopbackServer
 * serves routes that each test registers before start(), and can serve TLS under a TestAuthority.
 * RawServer sends one fixed answer and keeps the request bytes it received, and ClosedPort gives a
 * port where nothing answers. Each test calls get() with Options, then checks the status, the
 * final url() and the body from read() or read_all(), or the error's kind, status, timed_out flag
 * and text. That text always starts with the address it concerns, then a kind label such as
 * "Network Error: ". The HttpsClient fixture runs a TLS server and a plain one that redirect to
 * each other.
 */
#include "http/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "http/loopback.h"
#include "testing/environment.h"

namespace tulvo::http {

// The generated source of the built-in root certificates.
extern const char kRootCertificatesPem[];
// The PEM text comes with its length rather than relying on a terminator, so BuiltInRoots reads it
// through a string_view of exactly this many bytes.
extern const std::size_t kRootCertificatesPemSize;
extern const std::size_t kRootCertificateCount;

namespace {

using testing::ClosedPort;
using ::testing::HasSubstr;
using testing::LoopbackServer;
using testing::RawServer;
using ::testing::StartsWith;
using testing::TestAuthority;

using namespace std::chrono_literals;

// Options that make a stalled transfer fail within a second.
Options quick_idle() {
  Options options;
  // One second keeps the time-out tests short. The stalls elsewhere are chosen around it: 1.8 s in
  // the reader-pause test, 10 s on the TLS /stall route.
  options.idle_timeout = 1s;
  return options;
}

// A 7-byte buffer forces many read() calls, so bodies are checked across many small piece
// boundaries. The loop ends on the first failure or on a zero-length read, which marks the end. A
// failure is recorded by EXPECT_TRUE, and the body read so far is still returned.
std::string read_in_small_pieces(Response& response) {
  std::string body;
  char buffer[7];
  while (true) {
    auto n = response.read(buffer);
    EXPECT_TRUE(n.has_value()) << n.error().text;
    if (!n || *n == 0)
      return body;
    body.append(buffer, *n);
  }
}

std::string repeated_text(std::size_t size) {
  // Each line carries its own offset, so a mismatch shows where the text went wrong. resize() then
  // trims the last line so the text is exactly `size` bytes long.
  std::string text;
  while (text.size() < size)
    text += "Tirnel Tulvo bundle line " + std::to_string(text.size()) + "\n";
  text.resize(size);
  return text;
}

TEST(HttpClient, SendsOnlyTheFixedHeadersOverHttp11AndReadsThePlainBody) {
  LoopbackServer server;
  std::mutex mutex;
  std::multimap<std::string, std::string> seen;
  std::string version;
  server.routes().Get("/plain", [&](const httplib::Request& request, httplib::Response& answer) {
    std::lock_guard lock(mutex);
    // Only entries that arrived from the client are kept, so that `seen` can be compared with the
    // expected multimap as a whole.
    for (const auto& [name, value] : request.headers) {
      // httplib's own entries about the socket are not request headers.
      if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
          name != "LOCAL_PORT") {
        seen.emplace(name, value);
      }
    }
    version = request.version;
    answer.set_content("plain body", "application/octet-stream");
  });
  server.start();

  auto response = get(server.url("/plain"));
  ASSERT_TRUE(response.has_value()) << response.error().text;
  EXPECT_EQ(response->status(), 200);
  EXPECT_EQ(response->url(), server.url("/plain"));
  auto body = response->read_all();
  ASSERT_TRUE(body.has_value()) << body.error().text;
  EXPECT_EQ(*body, "plain body");

  std::lock_guard lock(mutex);
  EXPECT_EQ(version, "HTTP/1.1");
  // A multimap compares names, values and how often each pair appears. Any extra header, a missing
  // one or a duplicate makes the comparison fail, as does a different value such as the port in
  // Host.
  std::multimap<std::string, std::string> expected = {
      {"Host", "127.0.0.1:" + std::to_string(server.port())},
      {"user-agent", "TirnelTulvoLauncher/0.1.0"},
      {"Accept", "*/*"},
      {"accept-encoding", "gzip"},
  };
  EXPECT_EQ(seen, expected);
}

// The request's bytes as they reach the server: libcurl adds no header of its own beyond the
// host and "Accept" (no User-Agent, no Expect), and the names are spelt as the client spells them.
TEST(HttpClient, SendsTheRequestHeadersSpeltExactly) {
  // The two-byte body matches its Content-Length, so the exchange completes and last_request()
  // holds the whole request.
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", /*hold_open=*/false);
  auto response = get(server.url("/m.json"));
  ASSERT_TRUE(response.has_value()) << response.error().text;
  std::string request = server.last_request();
  ASSERT_THAT(request, StartsWith("GET /m.json HTTP/1.1\r\n"));
  std::multiset<std::string> lines;
  // Starts just past the request line. The loop takes each CRLF-terminated line and skips the
  // empty one that ends the headers. For "GET / HTTP/1.1\r\nHost: h\r\n\r\n" it yields only "Host:
  // h".
  std::size_t start = request.find("\r\n") + 2;
  for (std::size_t end; (end = request.find("\r\n", start)) != std::string::npos; start = end + 2) {
    if (end > start)
      lines.insert(request.substr(start, end - start));
  }
  // A multiset ignores header order but keeps case and counts, so a header sent twice fails as
  // surely as a missing one.
  EXPECT_EQ(lines, (std::multiset<std::string>{
                       "Host: 127.0.0.1:" + std::to_string(server.port()),
                       "Accept: */*",
                       "accept-encoding: gzip",
                       "user-agent: TirnelTulvoLauncher/0.1.0",
                   }));
}

TEST(HttpClient, DecodesGzipAndXGzipBodies) {
  // 300000 bytes gives read_in_small_pieces tens of thousands of calls, and a compressed body much
  // larger than a token one.
  const std::string text = repeated_text(300000);
  LoopbackServer server;
  for (const char* encoding : {"gzip", "x-gzip"}) {
    // `encoding` is captured by value, since each route needs its own pointer. `text` is captured
    // by reference, and it lives until the test ends.
    server.routes().Get(std::string("/") + encoding,
                        [&, encoding](const httplib::Request&, httplib::Response& answer) {
                          answer.set_header("Content-Encoding", encoding);
                          answer.set_content(testing::gzip(text), "application/octet-stream");
                        });
  }
  server.start();

  for (const char* encoding : {"gzip", "x-gzip"}) {
    SCOPED_TRACE(encoding);
    // Each encoding is fetched twice, once read whole and once in 7-byte pieces, because the two
    // read paths decode separately.
    auto whole = get(server.url(std::string("/") + encoding));
    ASSERT_TRUE(whole.has_value()) << whole.error().text;
    auto body = whole->read_all();
    ASSERT_TRUE(body.has_value()) << body.error().text;
    EXPECT_EQ(*body, text);

    auto streamed = get(server.url(std::string("/") + encoding));
    ASSERT_TRUE(streamed.has_value()) << streamed.error().text;
    EXPECT_EQ(read_in_small_pieces(*streamed), text);
  }
}

TEST(HttpClient, BodyThatClaimsGzipButIsNotIsANetworkErrorOnRead) {
  // Content-Length 9 matches "not gzip!" exactly, so any failure comes from decoding and not from
  // a short body.
  RawServer server(
      "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 9\r\n\r\nnot gzip!",
      /*hold_open=*/false);
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "read_all" : "read");
    auto response = get(server.url("/b.zip"));
    ASSERT_TRUE(response.has_value()) << response.error().text;
    Expected<std::string, ReadError> body;
    if (whole) {
      body = response->read_all();
    } else if (char buffer[64]; auto n = response->read(buffer)) {
      body = std::string(buffer, *n);
    } else {
      body = std::unexpected(n.error());
    }
    ASSERT_FALSE(body.has_value()) << "decoded into: " << *body;
    EXPECT_THAT(body.error().text, StartsWith(server.url("/b.zip") + ": Network Error: "));
    EXPECT_FALSE(body.error().timed_out);
  }
}

// The stream gives the first bytes while the server still holds back the rest.
TEST(HttpClient, StreamsTheBodyWhileItArrives) {
  LoopbackServer server;
  std::mutex mutex;
  std::condition_variable changed;
  bool first_part_read = false;
  bool server_was_told = false;
  server.routes().Get("/slow", [&](const httplib::Request&, httplib::Response& answer) {
    // The first call sends the first part. The second blocks until the client says it has read
    // that part, or until 5 s pass.
    answer.set_chunked_content_provider(
        "application/octet-stream", [&](std::size_t offset, httplib::DataSink& sink) {
          if (offset == 0) {
            sink.write("first part;", 11);
            return true;
          }
          std::unique_lock lock(mutex);
          // wait_for returns false only on the 5 s time-out. So server_was_told is true only when
          // the client got the first part before the server sent the rest, which a client that
          // waits for the whole body never does.
          server_was_told = changed.wait_for(lock, 5s, [&] { return first_part_read; });
          sink.write("second part", 11);
          sink.done();
          return true;
        });
  });
  server.start();

  auto response = get(server.url("/slow"));
  ASSERT_TRUE(response.has_value()) << response.error().text;
  // Eleven bytes is exactly the length of "first part;", so one read can return the whole first
  // part and nothing of the second.
  char buffer[11];
  auto n = response->read(buffer);
  ASSERT_TRUE(n.has_value()) << n.error().text;
  EXPECT_EQ(std::string(buffer, *n), "first part;");
  {
    std::lock_guard lock(mutex);
    first_part_read = true;
  }
  changed.notify_all();
  auto rest = response->read_all();
  ASSERT_TRUE(rest.has_value()) << rest.error().text;
  EXPECT_EQ(*rest, "second part");
  std::lock_guard lock(mutex);
  EXPECT_TRUE(server_was_told);
}

// Only the time spent waiting for the server counts towards the idle time-out, not the time
// the reader takes between two reads.
TEST(HttpClient, ReaderPausesDoNotCountAsIdleTime) {
  LoopbackServer server;
  server.routes().Get("/paced", [&](const httplib::Request&, httplib::Response& answer) {
    answer.set_chunked_content_provider("application/octet-stream",
                                        [&](std::size_t offset, httplib::DataSink& sink) {
                                          if (offset == 0) {
                                            sink.write("early;", 6);
                                          } else {
                                            // The stall starts about when "early;" goes out. The
                                            // reader sleeps 1.2 s of those 1.8 s, so the client
                                            // itself waits only about 0.6 s, within its one-second
                                            // idle time, though the whole gap is longer than it.
                                            server.stall(1800ms);
                                            sink.write("late", 4);
                                            sink.done();
                                          }
                                          return true;
                                        });
  });
  server.start();

  auto response = get(server.url("/paced"), quick_idle());
  ASSERT_TRUE(response.has_value()) << response.error().text;
  char buffer[6];
  auto n = response->read(buffer);
  ASSERT_TRUE(n.has_value()) << n.error().text;
  EXPECT_EQ(std::string(buffer, *n), "early;");
  // Busy for longer than the idle time; the server answers within it after the next read.
  std::this_thread::sleep_for(1200ms);
  auto rest = response->read_all();
  ASSERT_TRUE(rest.has_value()) << rest.error().text;
  EXPECT_EQ(*rest, "late");
}

// "/hop/N" redirects to "/hop/N-1" with a relative Location until "/hop/0" answers; the
// chain from "/hop/5" passes through every redirect status, each answer with a body of its own.
TEST(HttpClient, FollowsAtMostFourRedirectsInARow) {
  LoopbackServer server;
  server.routes().Get(R"(/hop/(\d+))",
                      [](const httplib::Request& request, httplib::Response& answer) {
                        // The number after "/hop/" is the count of redirects still to come. The
                        // relative Location "N-1" resolves against "/hop/N" to "/hop/N-1".
                        int left = std::stoi(request.matches[1]);
                        if (left == 0) {
                          answer.set_content("arrived", "application/octet-stream");
                          return;
                        }
                        // left % 5 picks the status: from 5 down to 1 the chain gives 301, 308,
                        // 307, 303 and 302, so the chain from /hop/5 uses all five.
                        static constexpr int kStatuses[] = {301, 302, 303, 307, 308};
                        answer.status = kStatuses[left % 5];
                        answer.set_header("Location", std::to_string(left - 1));
                        answer.set_content("redirect page " + std::to_string(left), "text/html");
                      });
  server.start();

  for (int redirects = 1; redirects <= 4; ++redirects) {
    SCOPED_TRACE(redirects);
    auto response = get(server.url("/hop/" + std::to_string(redirects)));
    ASSERT_TRUE(response.has_value()) << response.error().text;
    EXPECT_EQ(response->url(), server.url("/hop/0"));
    auto body = response->read_all();
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, "arrived");
  }

  // From /hop/5 the fifth redirect, the one /hop/1 answers with, is refused, and the error names
  // /hop/1, the address where the limit was reached.
  auto fifth = get(server.url("/hop/5"));
  ASSERT_FALSE(fifth.has_value());
  EXPECT_EQ(fifth.error().kind, FailureKind::kTooManyRedirects);
  EXPECT_EQ(fifth.error().text,
            server.url("/hop/1") + ": Too Many Redirects: reached max redirects (5)");
}

TEST(HttpClient, StatusOf400OrMoreIsAnErrorNamingTheAddresses) {
  LoopbackServer server;
  server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& answer) {
    answer.status = 404;
    answer.set_content("not here", "text/plain");
  });
  server.routes().Get(
      "/broken", [](const httplib::Request&, httplib::Response& answer) { answer.status = 500; });
  server.routes().Get("/moved", [](const httplib::Request&, httplib::Response& answer) {
    answer.status = 301;
    answer.set_header("Location", "/missing");
  });
  server.routes().Get("/no-location", [](const httplib::Request&, httplib::Response& answer) {
    answer.status = 302;
    answer.set_content("stay", "application/octet-stream");
  });
  server.start();

  struct Case {
    const char* path;
    int status;
    std::string text;
  };
  // The /moved case follows its 301 and fails at /missing. The text names the final address and
  // adds the one first asked for.
  const Case cases[] = {
      {"/missing", 404, server.url("/missing") + ": status code 404"},
      {"/broken", 500, server.url("/broken") + ": status code 500"},
      {"/moved", 404,
       server.url("/missing") + ": status code 404 (redirected from " + server.url("/moved") + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto response = get(server.url(c.path));
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, FailureKind::kStatus);
    EXPECT_EQ(response.error().status, c.status);
    EXPECT_EQ(response.error().text, c.text);
  }

  // A redirect status without a Location is an answer like any other below 400.
  auto stay = get(server.url("/no-location"));
  ASSERT_TRUE(stay.has_value()) << stay.error().text;
  EXPECT_EQ(stay->status(), 302);
  EXPECT_EQ(stay->read_all().value_or(""), "stay");
}

TEST(HttpClient, BodyCutShortIsANetworkErrorOnRead) {
  // The answer promises 100 bytes but sends 10, so the body ends early when the server closes.
  RawServer server(
      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nContent-Type: application/octet-stream\r\n\r\n"
      "only ten b",
      /*hold_open=*/false);
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "read_all" : "read");
    auto response = get(server.url("/cut"));
    ASSERT_TRUE(response.has_value()) << response.error().text;
    Expected<std::string, ReadError> body;
    if (whole) {
      body = response->read_all();
    } else {
      // The piecewise read must still hand over the ten bytes that did arrive before reporting the
      // failure.
      std::string got;
      char buffer[64];
      while (true) {
        auto n = response->read(buffer);
        if (!n) {
          body = std::unexpected(n.error());
          break;
        }
        if (*n == 0) {
          body = got;
          break;
        }
        got.append(buffer, *n);
      }
      EXPECT_EQ(got, "only ten b");
    }
    ASSERT_FALSE(body.has_value());
    EXPECT_THAT(body.error().text, StartsWith(server.url("/cut") + ": Network Error: "));
    EXPECT_FALSE(body.error().timed_out);
    // The failure stays.
    char buffer[8];
    // A read after the failure repeats the same error rather than returning zero, which would look
    // like a clean end.
    auto again = response->read(buffer);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().text, body.error().text);
  }
}

TEST(HttpClient, TransferThatReceivesNothingForTheIdleTimeFailsAsTimedOut) {
  // Stalls before the status line, and in the middle of the body.
  RawServer silent("", /*hold_open=*/true);
  RawServer midway("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nsome", /*hold_open=*/true);

  auto before = std::chrono::steady_clock::now();
  auto no_answer = get(silent.url("/m.json"), quick_idle());
  ASSERT_FALSE(no_answer.has_value());
  EXPECT_EQ(no_answer.error().kind, FailureKind::kNetworkError);
  EXPECT_TRUE(no_answer.error().timed_out);
  EXPECT_EQ(no_answer.error().text,
            silent.url("/m.json") + ": Network Error: timed out reading response");

  auto response = get(midway.url("/b.zip"), quick_idle());
  ASSERT_TRUE(response.has_value()) << response.error().text;
  auto body = response->read_all();
  ASSERT_FALSE(body.has_value());
  EXPECT_TRUE(body.error().timed_out);
  EXPECT_EQ(body.error().text,
            midway.url("/b.zip") + ": Network Error: timed out reading response");
  // Each of the two stalls should end after about the one-second idle time, so both together stay
  // well under 10 s.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
}

// A server that sends a little now and then is never idle for long, but a transfer that keeps
// below the slowest average over the window fails as one that stalled does; one that keeps
// above it goes on however long it takes. Here the window is a second and the floor 1 KiB a
// second; the trickle gives 16 bytes every 40 ms (400 bytes a second).
TEST(HttpClient, TransferBelowTheSlowestAverageFailsAsTimedOut) {
  LoopbackServer server;
  // Builds a route handler that sends `total` bytes in pieces of `piece`, pausing `pause` before
  // each one. The result of sink.write is returned so that the provider stops once the client is
  // gone.
  const auto paced = [&](std::size_t piece, std::chrono::milliseconds pause, std::size_t total) {
    return [&server, piece, pause, total](const httplib::Request&, httplib::Response& answer) {
      answer.set_chunked_content_provider(
          "application/octet-stream",
          [&server, piece, pause, total](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= total) {
              sink.done();
              return true;
            }
            server.stall(pause);
            const std::string bytes(std::min(piece, total - offset), 'b');
            return sink.write(bytes.data(), bytes.size());
          });
    };
  };
  // At 400 bytes a second, 100000 bytes would take about 250 s, so only the slow-transfer floor
  // can end this transfer early.
  server.routes().Get("/trickle", paced(16, 40ms, 100000));
  // 4 KiB every 40 ms: 100 KiB a second, for two and a half windows.
  server.routes().Get("/steady", paced(4096, 40ms, 250 * 1024));
  server.start();

  Options options;
  // Five seconds of idle time is longer than the 4 s bound below and far above the 40 ms gaps, so
  // the trickle's failure can only come from the slow-transfer floor.
  options.idle_timeout = 5s;
  options.slow_transfer_window = 1s;
  options.slow_transfer_floor = 1024;

  const auto before = std::chrono::steady_clock::now();
  auto trickle = get(server.url("/trickle"), options);
  ASSERT_TRUE(trickle.has_value()) << trickle.error().text;
  auto failed = trickle->read_all();
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().timed_out);
  EXPECT_EQ(failed.error().text,
            server.url("/trickle") + ": Network Error: timed out reading response");
  EXPECT_LT(std::chrono::steady_clock::now() - before, 4s);

  auto steady = get(server.url("/steady"), options);
  ASSERT_TRUE(steady.has_value()) << steady.error().text;
  EXPECT_EQ(read_in_small_pieces(*steady).size(), 250u * 1024);
}

// Zeros compressed in the gzip format without end, made as they are sent.
class EndlessGzipZeros {
 public:
  EndlessGzipZeros() {
    // A window of 15 + 16 asks zlib for a gzip header and trailer around the deflate data. The
    // stream is never finished, so no trailer is ever written.
    deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  }
  ~EndlessGzipZeros() { deflateEnd(&stream_); }
  EndlessGzipZeros(const EndlessGzipZeros&) = delete;
  EndlessGzipZeros& operator=(const EndlessGzipZeros&) = delete;

  // The compressed form of the next 16 MiB of zeros.
  std::string next() {
    // The same 16 MiB of zeros serves every call, and it is shared across instances as a static.
    static const std::string zeros(16u << 20, '\0');
    std::string out(64 * 1024, '\0');
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream_.avail_in = static_cast<uInt>(zeros.size());
    std::size_t filled = 0;
    // Deflating goes on while input remains, or while the last pass filled the buffer completely,
    // since more output may still be waiting. When the buffer is full it doubles, and `filled`
    // tracks how much of it holds output.
    while (stream_.avail_in > 0 || stream_.avail_out == 0) {
      if (filled == out.size())
        out.resize(out.size() * 2);
      stream_.next_out = reinterpret_cast<Bytef*>(out.data() + filled);
      stream_.avail_out = static_cast<uInt>(out.size() - filled);
      // Z_SYNC_FLUSH makes each returned piece decodable up to its end without ending the stream,
      // so the receiver can go on decoding zeros for as long as it keeps reading.
      deflate(&stream_, Z_SYNC_FLUSH);
      filled = out.size() - stream_.avail_out;
    }
    out.resize(filled);
    return out;
  }

 private:
  z_stream stream_{};
};

// Past the largest size the transfer ends: the reader gets one byte more than the size, then
// the failure. A compressed body is decoded no further than that, so that a body that would
// decode without end stops as soon as the others do.
TEST(HttpClient, BodyPastItsLargestSizeEndsTheTransfer) {
  LoopbackServer server;
  server.routes().Get("/plain", [](const httplib::Request&, httplib::Response& answer) {
    answer.set_content(std::string(5000, 'p'), "application/octet-stream");
  });
  server.routes().Get("/bomb", [&](const httplib::Request&, httplib::Response& answer) {
    answer.set_header("Content-Encoding", "gzip");
    // httplib stores the provider as a copyable std::function, so the single-owner zlib stream is
    // held through a shared_ptr. Every copy then uses one stream, and that stream lives until the
    // last copy is gone.
    auto zeros = std::make_shared<EndlessGzipZeros>();
    answer.set_chunked_content_provider("application/octet-stream",
                                        [zeros](std::size_t, httplib::DataSink& sink) {
                                          const std::string piece = zeros->next();
                                          return sink.write(piece.data(), piece.size());
                                        });
  });
  server.start();

  Options limited;
  // The /plain body is 5000 bytes against a limit of 1000, so the limit is crossed well before the
  // end of the body.
  limited.max_body_size = 1000;
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "read_all" : "read");
    auto response = get(server.url("/plain"), limited);
    ASSERT_TRUE(response.has_value()) << response.error().text;
    std::string got;
    Expected<std::string, ReadError> failure;
    if (whole) {
      failure = response->read_all();
    } else {
      char buffer[300];
      for (;;) {
        auto n = response->read(buffer);
        if (!n) {
          failure = std::unexpected(n.error());
          break;
        }
        // A zero-length read here would mean the oversized body ended cleanly, which the limit
        // must prevent.
        ASSERT_NE(*n, 0u) << "the body ended without its failure";
        got.append(buffer, *n);
      }
      // With 300-byte reads the reader gets 300, 300, 300 and then 101 bytes, for 1001 in all, the
      // limit plus one, before the failure.
      EXPECT_EQ(got.size(), 1001u);
    }
    ASSERT_FALSE(failure.has_value());
    EXPECT_EQ(failure.error().text,
              server.url("/plain") + ": Network Error: response body larger than 1000 bytes");
    EXPECT_FALSE(failure.error().timed_out);
  }

  // 4 MiB is 4194304 bytes, the number that appears in the expected error text.
  limited.max_body_size = 4u << 20;
  auto bomb = get(server.url("/bomb"), limited);
  ASSERT_TRUE(bomb.has_value()) << bomb.error().text;
  std::size_t decoded = 0;
  for (;;) {
    char buffer[65536];
    auto n = bomb->read(buffer);
    if (!n) {
      EXPECT_EQ(n.error().text,
                server.url("/bomb") + ": Network Error: response body larger than 4194304 bytes");
      break;
    }
    ASSERT_NE(*n, 0u);
    decoded += *n;
  }
  // Decoding stops at the limit plus one byte, 4194305, even though the stream would go on giving
  // zeros.
  EXPECT_EQ(decoded, (4u << 20) + 1);
}

TEST(HttpClient, MalformedAnswersAreBadStatusOrBadHeader) {
  struct Case {
    const char* answer;
    FailureKind kind;
    const char* kind_text;
  };
  // The cases are a status line of another protocol, a four-digit status, a header line without a
  // colon, and a Content-Length that is not a number.
  const Case cases[] = {
      {"SPDY/9 banana\r\n\r\n", FailureKind::kBadStatus, "Bad Status"},
      {"HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok", FailureKind::kBadStatus, "Bad Status"},
      {"HTTP/1.1 200 OK\r\nno colon here\r\nContent-Length: 2\r\n\r\nok", FailureKind::kBadHeader,
       "Bad Header"},
      {"HTTP/1.1 200 OK\r\nContent-Length: many\r\n\r\nok", FailureKind::kBadHeader, "Bad Header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    RawServer server(c.answer, /*hold_open=*/false);
    auto response = get(server.url("/"));
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, c.kind);
    EXPECT_THAT(response.error().text, StartsWith(server.url("/") + ": " + c.kind_text + ": "));
  }
}

TEST(HttpClient, FailuresBeforeAnAnswerNameTheirKind) {
  ClosedPort closed;
  const std::string closed_url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/m.json";
  struct Case {
    std::string address;
    FailureKind kind;
    std::string text_start;
  };
  const Case cases[] = {
      {"ftp://127.0.0.1/m.json", FailureKind::kUnknownScheme,
       "ftp://127.0.0.1/m.json: Unknown Scheme: unknown scheme 'ftp'"},
      {"FILE:///etc/passwd", FailureKind::kUnknownScheme,
       "file:///etc/passwd: Unknown Scheme: unknown scheme 'file'"},
      {"no scheme at all", FailureKind::kBadUrl, "Bad URL: relative URL without a base"},
      {"http://tulvo-missing-host.invalid/m.json", FailureKind::kDnsFailed,
       "http://tulvo-missing-host.invalid/m.json: Dns Failed: "},
      {closed_url, FailureKind::kConnectionFailed, closed_url + ": Connection Failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto response = get(c.address);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, c.kind);
    EXPECT_THAT(response.error().text, StartsWith(c.text_start));
    EXPECT_FALSE(response.error().timed_out);
  }
}

// Proxy settings of the environment, pointing at a port where nothing listens.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::string& proxy) {
    // Both spellings of each variable are set, since programs differ in which one they read.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      environment_.set(name, proxy);
    }
    environment_.unset("no_proxy");
    environment_.unset("NO_PROXY");
  }

 private:
  testing::ScopedEnvironment environment_;
};

TEST(HttpClient, IgnoresProxiesOfTheEnvironment) {
  ClosedPort closed;
  // The proxy points at a port where nothing listens, so a client that used it would fail to
  // connect instead of reading "direct".
  ProxyEnvironment proxies("http://127.0.0.1:" + std::to_string(closed.port()));
  LoopbackServer server;
  server.routes().Get("/direct", [](const httplib::Request&, httplib::Response& answer) {
    answer.set_content("direct", "application/octet-stream");
  });
  server.start();
  auto response = get(server.url("/direct"));
  ASSERT_TRUE(response.has_value()) << response.error().text;
  EXPECT_EQ(response->read_all().value_or(""), "direct");
}

class HttpsClient : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so authority_ exists before tls_ uses it.
  // tls_'s routes reach plain_ through `this`, and the handlers run only after both servers have
  // started at the end of the constructor.
  HttpsClient() : tls_(authority_), plain_() {
    tls_.routes().Get("/secure", [](const httplib::Request&, httplib::Response& answer) {
      answer.set_content("secure body", "application/octet-stream");
    });
    tls_.routes().Get("/to-http", [this](const httplib::Request&, httplib::Response& answer) {
      answer.status = 302;
      answer.set_header("Location", plain_.url("/plain"));
    });
    tls_.routes().Get("/to-https", [](const httplib::Request&, httplib::Response& answer) {
      answer.status = 302;
      answer.set_header("Location", "/secure");
    });
    tls_.routes().Get("/gzip", [](const httplib::Request&, httplib::Response& answer) {
      answer.set_header("Content-Encoding", "gzip");
      answer.set_content(testing::gzip("secure body"), "application/octet-stream");
    });
    tls_.routes().Get("/missing", [](const httplib::Request&, httplib::Response& answer) {
      answer.status = 404;
    });
    tls_.routes().Get("/stall", [this](const httplib::Request&, httplib::Response& answer) {
      answer.set_chunked_content_provider("application/octet-stream",
                                          [this](std::size_t offset, httplib::DataSink& sink) {
                                            if (offset == 0) {
                                              sink.write("sec", 3);
                                            } else {
                                              // Ten seconds is far past the one-second idle time
                                              // that the TLS time-out test uses, so the body never
                                              // completes within it.
                                              tls_.stall(10s);
                                              sink.done();
                                            }
                                            return true;
                                          });
    });
    plain_.routes().Get("/plain", [](const httplib::Request&, httplib::Response& answer) {
      answer.set_content("plain body", "application/octet-stream");
    });
    plain_.routes().Get("/to-https", [this](const httplib::Request&, httplib::Response& answer) {
      answer.status = 301;
      answer.set_header("Location", tls_.url("/secure"));
    });
    tls_.start();
    plain_.start();
  }

  Options trusting_test_authority() const { return trusting(authority_); }

  // The authority's PEM is passed in extra_root_certificates. The first case of the refusal test
  // shows it is needed: the built-in roots alone do not accept this authority's servers.
  static Options trusting(const TestAuthority& authority) {
    Options options;
    options.extra_root_certificates = authority.ca_pem();
    return options;
  }

  TestAuthority authority_;
  LoopbackServer tls_;
  LoopbackServer plain_;
};

// The built-in roots are the Mozilla set as Debian ships it, one file per certificate, and
// nothing that the build machine's own trust store adds to it.
TEST(BuiltInRoots, AreTheMozillaSetAlone) {
  // TULVO_ROOT_CERTIFICATES_DIR comes from the build. When that folder is absent on this machine,
  // there is nothing to compare against and the test is skipped.
  const std::filesystem::path folder = TULVO_ROOT_CERTIFICATES_DIR;
  if (!std::filesystem::is_directory(folder))
    GTEST_SKIP() << folder << " is absent";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files += entry.path().extension() == ".crt" ? 1 : 0;
  EXPECT_EQ(kRootCertificateCount, files);
  const std::string_view pem(kRootCertificatesPem, kRootCertificatesPemSize);
  std::size_t begins = 0;
  // `at` is advanced one past each marker it finds, so the next search starts after it and each
  // certificate is counted once.
  for (std::size_t at = 0; (at = pem.find("-----BEGIN CERTIFICATE-----", at)) != pem.npos; ++at)
    ++begins;
  EXPECT_EQ(begins, files);
}

TEST_F(HttpsClient, VerifiesTheServerAgainstTrustedRoots) {
  auto response = get(tls_.url("/secure"), trusting_test_authority());
  ASSERT_TRUE(response.has_value()) << response.error().text;
  EXPECT_EQ(response->read_all().value_or(""), "secure body");
}

TEST_F(HttpsClient, RefusesServersThatTheRootsDoNotVouchFor) {
  TestAuthority other;                             // not trusted
  TestAuthority misnamed_issuer("tulvo.invalid");  // trusted, for another host
  LoopbackServer foreign(other);
  LoopbackServer misnamed(misnamed_issuer);
  for (LoopbackServer* server : {&foreign, &misnamed}) {
    server->routes().Get("/secure", [](const httplib::Request&, httplib::Response& answer) {
      answer.set_content("secure body", "application/octet-stream");
    });
    server->start();
  }
  struct Case {
    const char* label;
    std::string address;
    Options options;
  };
  const Case cases[] = {
      {"the built-in roots alone", tls_.url("/secure"), Options{}},
      {"a certificate of another authority", foreign.url("/secure"), trusting_test_authority()},
      {"a certificate for another host", misnamed.url("/secure"), trusting(misnamed_issuer)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto refused = get(c.address, c.options);
    ASSERT_FALSE(refused.has_value()) << "the server was trusted";
    // All three refusals happen during the TLS handshake, before any HTTP answer, so they share
    // the connection-failure kind.
    EXPECT_EQ(refused.error().kind, FailureKind::kConnectionFailed);
    EXPECT_THAT(refused.error().text, StartsWith(c.address + ": Connection Failed: "));
  }
}

// Over TLS the client answers as it does over plain HTTP.
TEST_F(HttpsClient, DecodesFollowsRefusesAndTimesOutAsOverPlainHttp) {
  auto gzipped = get(tls_.url("/gzip"), trusting_test_authority());
  ASSERT_TRUE(gzipped.has_value()) << gzipped.error().text;
  EXPECT_EQ(gzipped->read_all().value_or(""), "secure body");

  auto redirected = get(tls_.url("/to-https"), trusting_test_authority());
  ASSERT_TRUE(redirected.has_value()) << redirected.error().text;
  EXPECT_EQ(redirected->url(), tls_.url("/secure"));

  auto missing = get(tls_.url("/missing"), trusting_test_authority());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text, tls_.url("/missing") + ": status code 404");

  // The idle time counts from the request on: on a loaded machine the handshake alone may use
  // it up, and the request fails before the body with the same time-out.
  Options impatient = trusting_test_authority();
  impatient.idle_timeout = 1s;
  auto stalled = get(tls_.url("/stall"), impatient);
  // The time-out may come from get() itself, if the handshake uses up the second, or from
  // read_all(). Either way it is reduced to one ReadError so both paths are checked alike.
  ReadError failure;
  if (stalled) {
    auto body = stalled->read_all();
    ASSERT_FALSE(body.has_value()) << "read " << *body;
    failure = body.error();
  } else {
    failure = ReadError{stalled.error().text, stalled.error().timed_out};
  }
  EXPECT_TRUE(failure.timed_out);
  EXPECT_EQ(failure.text, tls_.url("/stall") + ": Network Error: timed out reading response");
}

TEST_F(HttpsClient, RedirectsMayNotLeaveTls) {
  // Going from https to http is refused before anything is fetched, and the error names the http
  // address it would have gone to.
  auto downgraded = get(tls_.url("/to-http"), trusting_test_authority());
  ASSERT_FALSE(downgraded.has_value());
  EXPECT_EQ(downgraded.error().text,
            plain_.url("/plain") + ": Bad URL: redirect from https to http refused");

  // Both a plain-to-TLS redirect and a redirect within TLS are followed, and each arrives at
  // /secure.
  for (const std::string& address : {plain_.url("/to-https"), tls_.url("/to-https")}) {
    SCOPED_TRACE(address);
    auto upgraded = get(address, trusting_test_authority());
    ASSERT_TRUE(upgraded.has_value()) << upgraded.error().text;
    EXPECT_EQ(upgraded->url(), tls_.url("/secure"));
    EXPECT_EQ(upgraded->read_all().value_or(""), "secure body");
  }
}

}  // namespace
}  // namespace tulvo::http
