#pragma once
// The local web page's HTTP server: the page itself and a JSON API over the transfer
// engine, behind a random token. It listens on the loopback address unless told
// otherwise; every request must carry the token, and every state-changing request must
// carry it in the X-Impexp-Token header, which a cross-site form cannot send.
#include <cstddef>
#include <memory>
#include <string>

namespace impexp::web {

struct ServeOptions {
  std::string data_dir;
  std::string connections_file;  // JSON object: name -> connection string; may be empty
  std::string bind = "127.0.0.1";
  int port = 8470;                     // 0: any free port
  size_t max_body_bytes = 256u << 20;  // request bodies and uploads
  size_t max_jobs = 4;                 // previews and runs at once, over all targets
  std::string token;                   // empty: a fresh random one
};

class WebServer {
 public:
  // Throws std::runtime_error for a data folder or connections file that cannot be used.
  explicit WebServer(ServeOptions options);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds the address; returns the port. Throws std::runtime_error when it cannot.
  int Bind();
  // The address to open in a browser, token included.
  std::string Url() const;
  // Serves until Stop (from another thread).
  void Listen();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True when a request's Host header (port or not) names this server: 127.0.0.1,
// localhost, [::1] or the address it was told to bind.
bool AllowedHost(const std::string& host, const std::string& bind);
// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopback(const std::string& address);
// 128 random bits as 32 hex digits.
std::string RandomToken();

}  // namespace impexp::web
