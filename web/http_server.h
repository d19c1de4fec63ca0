#pragma once
// The page's HTTP/1.1 server, with every resource a client can hold bounded: a deadline
// for the whole request head and a cap on its bytes (431 beyond it), a cap on open
// connections (at the cap the connection that has waited longest for a whole request
// head is dropped to make room; when every connection is busy with a request a newcomer
// gets 503), a listen queue for bursts, bodies taken into memory only for small JSON
// requests and streamed to an unnamed temporary file for uploads, and a fixed pool of
// threads for the handlers. One thread does all the network work without blocking, so a
// slow client holds nothing but its connection. A request whose framing could be read
// two ways (a second Host, a Transfer-Encoding other than "chunked" alone or beside a
// Content-Length, a chunk size beyond 64 bits) is refused with 400.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "web/http_message.h"

namespace impexp::web::http {

struct Limits {
  std::chrono::milliseconds head_deadline{10000};  // from the connection (or the last answer)
  size_t head_bytes = 16 << 10;                    // request line and headers
  std::chrono::milliseconds idle{30000};           // body reads and answer writes
  size_t max_connections = 512;
  int backlog = 512;
  size_t memory_body_bytes = 1 << 20;   // routes that take their body in memory
  size_t file_body_bytes = 256u << 20;  // routes that take it as a file
  size_t handler_threads = 4;
};

using Handler = std::function<void(const Request&, Response&)>;
// Runs before the route's handler, once the head is in: true when it answered already.
using Gate = std::function<bool(const Request&, Response&)>;

class Server {
 public:
  explicit Server(Limits limits);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // `pattern` is a regular expression the whole path must match.
  void Get(const std::string& pattern, Handler handler);
  void Post(const std::string& pattern, Handler handler);
  // A POST route whose body arrives in Request::body_file, up to file_body_bytes.
  void PostFile(const std::string& pattern, Handler handler);
  void SetGate(Gate gate);
  // Headers every answer carries.
  void SetDefaultHeaders(std::vector<std::pair<std::string, std::string>> headers);
  // Answers for statuses the server gives on its own (404, 413, 431, ...): the
  // response's status is set; the function fills its body.
  void SetErrorBody(std::function<void(Response&)> fill);

  // Binds `address` (port 0: any free one); returns the port. Throws std::runtime_error.
  int Bind(const std::string& address, int port);
  // Serves until Stop (from another thread).
  void Run();
  void Stop();

  // The state its connections share (defined with them, in the .cpp).
  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace impexp::web::http
