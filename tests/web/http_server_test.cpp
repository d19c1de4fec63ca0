// The page's HTTP server on its own, with small limits, in this process on a free
// loopback port: what it does at its connection cap and with heads whose framing could
// be read two ways.
#include "web/http_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/http_probe.h"

namespace impexp::web::http {
namespace {

using impexp::testing::ConnectLoopback;
using impexp::testing::HttpReply;
using impexp::testing::SendHttp;

std::string GetRequest(const char* path) {
  return std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// True when the server closed `fd` within `timeout_ms` (what it had sent is skipped).
bool ClosedByServer(int fd, int timeout_ms) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return true;
  }
}

class HttpServerTest : public ::testing::Test {
 protected:
  static constexpr size_t kCap = 3;

  void SetUp() override {
    Limits limits;
    limits.max_connections = kCap;
    server_ = std::make_unique<Server>(limits);
    server_->Get("/ok", [](const Request&, Response& res) { res.set_content("ok", "text/plain"); });
    // Holds its connection busy until the test lets it go.
    server_->Get("/wait", [this](const Request&, Response& res) {
      std::unique_lock lock(mutex_);
      ++waiting_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      res.set_content("done", "text/plain");
    });
    server_->Post("/echo", [](const Request& req, Response& res) {
      res.set_content(req.body, "text/plain");
    });
    port_ = server_->Bind("127.0.0.1", 0);
    runner_ = std::thread([this] { server_->Run(); });
  }
  void TearDown() override {
    Release();
    server_->Stop();
    runner_.join();
    server_.reset();
    for (int fd : fds_) ::close(fd);
  }

  int Connect() {
    int fd = ConnectLoopback(port_);
    fds_.push_back(fd);
    return fd;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool AwaitWaiting(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ >= count; });
  }

  std::unique_ptr<Server> server_;
  std::thread runner_;
  int port_ = 0;
  std::vector<int> fds_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool released_ = false;
};

// Connections that never sent a whole request make room for new ones, the one that
// waited longest first; the request of the newcomer is answered.
TEST_F(HttpServerTest, AtTheCapTheLongestWaitingConnectionMakesRoom) {
  int silent = Connect();
  int partial = Connect();
  ASSERT_GE(partial, 0);
  const std::string part = "GET /ok HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ASSERT_EQ(::send(partial, part.data(), part.size(), 0), static_cast<ssize_t>(part.size()));
  int idle = Connect();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all three accepted

  HttpReply reply = SendHttp(port_, GetRequest("/ok"), 5000);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "ok");
  EXPECT_TRUE(ClosedByServer(silent, 2000));
  // Full again: the partial head is the longest waiting now.
  int idle_too = Connect();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(SendHttp(port_, GetRequest("/ok"), 5000).status, 200);
  EXPECT_TRUE(ClosedByServer(partial, 2000));
  EXPECT_FALSE(ClosedByServer(idle, 200));
  EXPECT_FALSE(ClosedByServer(idle_too, 200));
}

// When every connection is busy with a request, a new one is told so with 503, and the
// busy ones are answered as if nothing had happened.
TEST_F(HttpServerTest, AtTheCapWithEveryConnectionBusyANewcomerGets503) {
  std::vector<std::thread> busy;
  std::atomic<int> answered{0};
  for (size_t i = 0; i < kCap; ++i)
    busy.emplace_back([&] {
      if (SendHttp(port_, GetRequest("/wait"), 20000).status == 200)
        ++answered;
    });
  ASSERT_TRUE(AwaitWaiting(static_cast<int>(kCap)));
  HttpReply refused = SendHttp(port_, GetRequest("/ok"), 5000);
  EXPECT_EQ(refused.status, 503);
  EXPECT_NE(refused.head.find("Retry-After: 1"), std::string::npos) << refused.head;
  Release();
  for (auto& t : busy) t.join();
  EXPECT_EQ(answered.load(), static_cast<int>(kCap));
  EXPECT_EQ(SendHttp(port_, GetRequest("/ok"), 5000).status, 200);
}

// A request is read one way only: one Host, and a body framed by Content-Length or by
// "Transfer-Encoding: chunked" alone; anything else is refused with 400, as is a chunk
// size that does not fit 64 bits.
TEST_F(HttpServerTest, HeadsThatFrameABodyTwoWaysAreRefused) {
  const std::string post = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  const struct {
    const char* what;
    std::string request;
    int status;
    const char* body;
  } cases[] = {
      {"one host", GetRequest("/ok"), 200, "ok"},
      {"two hosts",
       "GET /ok HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n",
       400, ""},
      {"content length", post + "Content-Length: 3\r\n\r\nabc", 200, "abc"},
      {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200, "abc"},
      {"chunked in capitals", post + "Transfer-Encoding: CHUNKED\r\n\r\n1\r\nx\r\n0\r\n\r\n", 200,
       "x"},
      {"xchunked beside a length",
       post + "Transfer-Encoding: xchunked\r\nContent-Length: 3\r\n\r\nabc", 400, ""},
      {"chunked, identity beside a length",
       post + "Transfer-Encoding: chunked, identity\r\nContent-Length: 3\r\n\r\nabc", 400, ""},
      {"chunked beside a length",
       post + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 400,
       ""},
      {"two encodings", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       400, ""},
      {"identity alone", post + "Transfer-Encoding: identity\r\n\r\nabc", 400, ""},
      {"chunk size beyond 64 bits",
       post + "Transfer-Encoding: chunked\r\n\r\n1ffffffffffffffff\r\nabc\r\n0\r\n\r\n", 400, ""},
  };
  for (const auto& c : cases) {
    HttpReply reply = SendHttp(port_, c.request, 5000);
    EXPECT_EQ(reply.status, c.status) << c.what;
    if (c.status == 200) {
      EXPECT_EQ(reply.body, c.body) << c.what;
    }
  }
}

}  // namespace
}  // namespace impexp::web::http
