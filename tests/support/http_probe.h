#pragma once
// A plain HTTP/1.1 client on the loopback address for the tests of the page's server:
// raw bytes out, so that a test can send what a browser never would (another Host, an
// endless head), and the status and body back.
#include <string>

namespace impexp::testing {

struct HttpReply {
  int status = 0;  // 0: no answer (refused, closed or timed out)
  std::string head;
  std::string body;
};

// A request with "Connection: close": `target` is the path and query; `host` the Host
// header's value (empty: 127.0.0.1:port); `token` goes into X-Impexp-Token when given.
std::string HttpRequest(const std::string& method, const std::string& target, int port,
                        const std::string& token = {}, const std::string& body = {},
                        const std::string& content_type = "application/json",
                        const std::string& host = {});

// Connects to 127.0.0.1:port, sends `request` and reads until the server closes or
// `timeout_ms` passes.
HttpReply SendHttp(int port, const std::string& request, int timeout_ms = 30000);

// A connected socket to 127.0.0.1:port (-1 when refused); the caller closes it.
int ConnectLoopback(int port);

}  // namespace impexp::testing
