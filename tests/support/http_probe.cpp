#include "tests/support/http_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace impexp::testing {

int ConnectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string HttpRequest(const std::string& method, const std::string& target, int port,
                        const std::string& token, const std::string& body,
                        const std::string& content_type, const std::string& host) {
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: " +
                        (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
                        "\r\nConnection: close\r\n";
  if (!token.empty()) request += "X-Impexp-Token: " + token + "\r\n";
  if (!body.empty() || method == "POST")
    request += "Content-Type: " + content_type +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return request + "\r\n" + body;
}

HttpReply SendHttp(int port, const std::string& request, int timeout_ms) {
  HttpReply reply;
  int fd = ConnectLoopback(port);
  if (fd < 0) return reply;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto left = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  deadline - std::chrono::steady_clock::now())
                  .count();
    return static_cast<int>(ms < 0 ? 0 : ms);
  };
  // Sent while reading, so that a server answering before the whole body is in does
  // not leave both sides waiting.
  size_t sent = 0;
  std::string received;
  char buffer[65536];
  bool open = true;
  while (open && left() > 0) {
    pollfd p{fd, static_cast<short>(POLLIN | (sent < request.size() ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, left()) <= 0) break;
    if (p.revents & POLLIN) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0)
        open = false;
      else
        received.append(buffer, static_cast<size_t>(n));
    } else if (p.revents & POLLOUT) {
      ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
        sent = request.size();
      else
        sent += static_cast<size_t>(n);
    } else if (p.revents & (POLLERR | POLLHUP)) {
      open = false;
    }
  }
  ::close(fd);
  size_t end = received.find("\r\n\r\n");
  if (received.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return reply;
  reply.status = std::stoi(received.substr(9, 3));
  reply.head = received.substr(0, end);
  reply.body = received.substr(end + 4);
  return reply;
}

}  // namespace impexp::testing
