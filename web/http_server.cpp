#include "web/http_server.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <limits>
#include <list>
#include <optional>
#include <regex>
#include <stdexcept>

#include "platform/text/strings.h"

namespace impexp::web::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded (and '+' as a blank in a query); a broken escape stays as it is.
std::string Decoded(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += plus_is_blank && text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

void ParseQuery(std::string_view query, std::multimap<std::string, std::string>& params) {
  while (!query.empty()) {
    size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    size_t eq = pair.find('=');
    if (!pair.empty())
      params.emplace(Decoded(pair.substr(0, eq), true), eq == std::string_view::npos
                                                            ? std::string()
                                                            : Decoded(pair.substr(eq + 1), true));
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
}

struct Route {
  std::string method;
  std::regex pattern;
  Handler handler;
  bool body_to_file = false;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// What a head must hold besides what the parser checks: one Host, and a body framed
// one way only: Transfer-Encoding exactly "chunked" and no Content-Length beside it.
// Two readings of one request (a proxy's and ours) could otherwise differ on where it
// ends.
bool FramedOneWay(const bhttp::request_parser<bhttp::empty_body>& parser) {
  const auto& head = parser.get();
  if (head.count(bhttp::field::host) > 1) return false;
  size_t encodings = head.count(bhttp::field::transfer_encoding);
  if (encodings == 0) return true;
  if (encodings > 1 || head.count(bhttp::field::content_length) > 0) return false;
  beast::string_view encoding = head[bhttp::field::transfer_encoding];
  return text::EqualsIgnoringAsciiCase(
      text::TrimBlanks(std::string_view(encoding.data(), encoding.size())), "chunked");
}

// A body that broke the rules of its framing (a chunk size beyond 64 bits, a bad chunk
// line), as against one that never came whole (the client left, the deadline passed).
bool MalformedBody(const beast::error_code& ec) {
  return ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
         ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message &&
         ec != bhttp::error::need_buffer;
}

}  // namespace

std::string Request::get_header_value(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (::strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return {};
}

std::string Request::get_param_value(const std::string& key) const {
  auto found = params.find(key);
  return found == params.end() ? std::string() : found->second;
}

namespace {
class Session;
}

// Members are destroyed bottom up: the handler threads are joined first, then the
// network work still queued (and the connections it holds) goes, while the routes, the
// count and the list of waiting connections it touches are still there.
struct Server::Impl {
  explicit Impl(Limits l) : limits(l), acceptor(io), pool(l.handler_threads) {}

  void Accept();
  // At the cap: drops the connection that has waited longest for a whole request head
  // (an idle keep-alive connection, a slow or silent client). False when every
  // connection is busy with a request.
  bool DropOldestWaiting();
  // Answers 503 on a connection the server cannot take, then closes it.
  void RefuseBusy(tcp::socket socket);

  const Limits limits;
  std::vector<Route> routes;
  Gate gate;
  std::vector<std::pair<std::string, std::string>> default_headers;
  std::function<void(Response&)> error_body;
  std::atomic<size_t> connections{0};
  // Connections waiting for a request head, the longest waiting first. Touched on the
  // network thread only; a session leaves it before it goes.
  std::list<Session*> waiting;
  std::atomic<size_t> refusing{0};  // 503 answers being written
  asio::io_context io{1};
  tcp::acceptor acceptor;
  asio::thread_pool pool;
};

namespace {

// One connection: heads and bodies read without blocking under their deadlines, the
// handler run on the pool, the answer written back; kept alive while the client wants.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server::Impl& server) : stream_(std::move(socket)), server_(server) {
    ++server_.connections;
  }
  ~Session() {
    CloseBodyFile();
    StopWaiting();
    Uncount();
  }

  // Dropped to make room for another connection: it leaves the count at once, and its
  // pending read ends (aborted) with nothing more said.
  void Drop() {
    StopWaiting();
    Uncount();
    Close();
  }

  void ReadHead() {
    StartWaiting();
    head_.emplace();
    head_->header_limit(static_cast<std::uint32_t>(server_.limits.head_bytes));
    // The route decides the body's limit once the head is in.
    head_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(server_.limits.head_deadline);
    bhttp::async_read_header(
        stream_, buffer_, *head_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHead(ec); });
  }

 private:
  void StartWaiting() {
    if (!waiting_at_) waiting_at_ = server_.waiting.insert(server_.waiting.end(), this);
  }
  void StopWaiting() {
    if (waiting_at_) server_.waiting.erase(*waiting_at_);
    waiting_at_.reset();
  }
  void Uncount() {
    if (counted_) --server_.connections;
    counted_ = false;
  }

  void OnHead(beast::error_code ec) {
    StopWaiting();
    if (ec == bhttp::error::header_limit) return Refuse(431);
    // A head that broke the rules is told so; one that never came (the client left, or
    // the deadline passed) ends the connection without a word.
    bool malformed = ec && ec != bhttp::error::end_of_stream &&
                     ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category();
    if (malformed) return Refuse(400);
    if (ec) return Close();
    if (!FramedOneWay(*head_)) return Refuse(400);
    const auto& head = head_->get();
    request_ = Request{};
    request_.method = std::string(head.method_string());
    std::string_view target(head.target().data(), head.target().size());
    size_t question = target.find('?');
    request_.path = Decoded(target.substr(0, question), false);
    if (question != std::string_view::npos)
      ParseQuery(target.substr(question + 1), request_.params);
    for (const auto& field : head)
      request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    keep_alive_ = head.keep_alive();

    Response gated;
    if (server_.gate && server_.gate(request_, gated)) return Answer(std::move(gated));
    route_ = nullptr;
    for (const Route& route : server_.routes) {
      std::smatch match;
      if (route.method == request_.method &&
          std::regex_match(request_.path, match, route.pattern)) {
        route_ = &route;
        for (const auto& group : match) request_.matches.push_back(group.str());
        break;
      }
    }
    if (!route_) return Refuse(404);
    size_t limit =
        route_->body_to_file ? server_.limits.file_body_bytes : server_.limits.memory_body_bytes;
    if (auto length = head_->content_length(); length && *length > limit) return Refuse(413);
    if (head_->is_done()) return Dispatch();
    if (route_->body_to_file) {
      body_fd_ = ::open(std::filesystem::temp_directory_path().c_str(),
                        O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      if (body_fd_ < 0) return Refuse(500);
      file_body_.emplace(std::move(*head_));
      head_.reset();
      file_body_->body_limit(limit);
      return ReadFileBody();
    }
    memory_body_.emplace(std::move(*head_));
    head_.reset();
    memory_body_->body_limit(limit);
    stream_.expires_after(server_.limits.idle);
    bhttp::async_read(stream_, buffer_, *memory_body_,
                      [self = shared_from_this()](beast::error_code read, size_t) {
                        if (read == bhttp::error::body_limit) return self->Refuse(413);
                        if (MalformedBody(read)) return self->Refuse(400);
                        if (read) return self->Close();
                        self->request_.body = std::move(self->memory_body_->get().body());
                        self->memory_body_.reset();
                        self->Dispatch();
                      });
  }

  void ReadFileBody() {
    auto& body = file_body_->get().body();
    body.data = chunk_.data();
    body.size = chunk_.size();
    stream_.expires_after(server_.limits.idle);
    bhttp::async_read_some(
        stream_, buffer_, *file_body_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnFileBody(ec); });
  }

  void OnFileBody(beast::error_code ec) {
    if (ec == bhttp::error::need_buffer) ec = {};
    if (ec == bhttp::error::body_limit) return Refuse(413);
    if (MalformedBody(ec)) return Refuse(400);
    if (ec) return Close();
    size_t got = chunk_.size() - file_body_->get().body().size;
    if (got > 0 && !WriteAll(body_fd_, chunk_.data(), got)) return Refuse(507);
    if (!file_body_->is_done()) return ReadFileBody();
    file_body_.reset();
    ::lseek(body_fd_, 0, SEEK_SET);
    request_.body_file = body_fd_;
    Dispatch();
  }

  // The handler on the pool; its answer back on the network thread.
  void Dispatch() {
    asio::post(server_.pool, [self = shared_from_this()] {
      Response res;
      try {
        self->route_->handler(self->request_, res);
      } catch (const std::exception&) {
        res = Response{};
        res.status = 500;
      }
      asio::post(self->stream_.get_executor(),
                 [self, res = std::move(res)]() mutable { self->Answer(std::move(res)); });
    });
  }

  // An answer the server gives on its own; what is left of the request is not read.
  void Refuse(int status) {
    Response res;
    res.status = status;
    keep_alive_ = false;
    linger_ = true;
    Answer(std::move(res));
  }

  void Answer(Response res) {
    if (res.status >= 400 && res.body.empty() && server_.error_body) server_.error_body(res);
    // A request whose body was not read to its end cannot be followed by another.
    if ((head_ && !head_->is_done()) || memory_body_ || file_body_) keep_alive_ = false;
    auto message = std::make_shared<bhttp::response<bhttp::string_body>>();
    message->version(11);
    message->result(static_cast<unsigned>(res.status));
    for (const auto& [name, value] : server_.default_headers) message->set(name, value);
    for (const auto& [name, value] : res.headers) message->set(name, value);
    if (!res.content_type.empty()) message->set(bhttp::field::content_type, res.content_type);
    message->body() = std::move(res.body);
    message->keep_alive(keep_alive_);
    message->prepare_payload();
    stream_.expires_after(server_.limits.idle);
    bhttp::async_write(stream_, *message,
                       [self = shared_from_this(), message](beast::error_code ec, size_t) {
                         self->CloseBodyFile();
                         if (ec) return self->Close();
                         if (self->linger_) return self->Linger();
                         if (!self->keep_alive_) return self->Close();
                         self->ReadHead();
                       });
  }

  void CloseBodyFile() {
    if (body_fd_ >= 0) ::close(body_fd_);
    body_fd_ = -1;
    request_.body_file = -1;
  }

  // After an answer given before the request was read to its end, what the client still
  // sends is read and dropped for a moment (bounded in time and bytes) before closing:
  // a socket closed with unread data is reset, and a client still sending its body would
  // see the reset instead of the answer.
  void Linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(2));
    Drain(4 << 20);
  }

  void Drain(size_t left) {
    stream_.async_read_some(asio::buffer(chunk_),
                            [self = shared_from_this(), left](beast::error_code ec, size_t got) {
                              if (ec || got >= left) return self->Close();
                              self->Drain(left - got);
                            });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  Server::Impl& server_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::empty_body>> head_;
  std::optional<bhttp::request_parser<bhttp::string_body>> memory_body_;
  std::optional<bhttp::request_parser<bhttp::buffer_body>> file_body_;
  std::array<char, 64 << 10> chunk_;
  int body_fd_ = -1;
  Request request_;
  const Route* route_ = nullptr;
  bool keep_alive_ = false;
  bool linger_ = false;  // answered before the request was read to its end
  bool counted_ = true;  // still in the server's count of connections
  std::optional<std::list<Session*>::iterator> waiting_at_;  // in the server's waiting list
};

}  // namespace

void Server::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (!ec) {
      // At the cap a connection that has not sent a whole request makes room; when
      // every one is busy with a request, the newcomer is told so.
      if (connections.load() >= limits.max_connections && !DropOldestWaiting())
        RefuseBusy(std::move(socket));
      else
        std::make_shared<Session>(std::move(socket), *this)->ReadHead();
    }
    Accept();
  });
}

bool Server::Impl::DropOldestWaiting() {
  if (waiting.empty()) return false;
  waiting.front()->Drop();
  return true;
}

void Server::Impl::RefuseBusy(tcp::socket socket) {
  // A flood of them is not answered one by one: each answer holds a little memory.
  if (refusing.load() >= 64) {
    beast::error_code ignored;
    socket.close(ignored);
    return;
  }
  ++refusing;
  Response res;
  res.status = 503;
  if (error_body) error_body(res);
  struct Refusal {
    beast::tcp_stream stream;
    bhttp::response<bhttp::string_body> message;
    std::array<char, 4096> drain;
  };
  auto refusal = std::make_shared<Refusal>(Refusal{beast::tcp_stream(std::move(socket)), {}, {}});
  auto& message = refusal->message;
  message.version(11);
  message.result(bhttp::status::service_unavailable);
  for (const auto& [name, value] : default_headers) message.set(name, value);
  message.set(bhttp::field::retry_after, "1");
  if (!res.content_type.empty()) message.set(bhttp::field::content_type, res.content_type);
  message.body() = std::move(res.body);
  message.keep_alive(false);
  message.prepare_payload();
  refusal->stream.expires_after(std::chrono::seconds(2));
  bhttp::async_write(refusal->stream, message, [this, refusal](beast::error_code ec, size_t) {
    beast::error_code ignored;
    refusal->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (ec) {
      --refusing;
      refusal->stream.socket().close(ignored);
      return;
    }
    // Read what the client sent meanwhile (once, within the same 2 s), so that the
    // close does not reset the connection before the client has read the answer.
    refusal->stream.async_read_some(asio::buffer(refusal->drain),
                                    [this, refusal](beast::error_code, size_t) {
                                      beast::error_code ignored_too;
                                      refusal->stream.socket().close(ignored_too);
                                      --refusing;
                                    });
  });
}

Server::Server(Limits limits) : impl_(std::make_shared<Impl>(limits)) {}

Server::~Server() { Stop(); }

void Server::Get(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"GET", std::regex(pattern), std::move(handler), false});
}

void Server::Post(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"POST", std::regex(pattern), std::move(handler), false});
}

void Server::PostFile(const std::string& pattern, Handler handler) {
  impl_->routes.push_back({"POST", std::regex(pattern), std::move(handler), true});
}

void Server::SetGate(Gate gate) { impl_->gate = std::move(gate); }

void Server::SetDefaultHeaders(std::vector<std::pair<std::string, std::string>> headers) {
  impl_->default_headers = std::move(headers);
}

void Server::SetErrorBody(std::function<void(Response&)> fill) {
  impl_->error_body = std::move(fill);
}

int Server::Bind(const std::string& address, int port) {
  try {
    tcp::endpoint endpoint(asio::ip::make_address(address == "localhost" ? "127.0.0.1" : address),
                           static_cast<unsigned short>(port));
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(impl_->limits.backlog);
    return impl_->acceptor.local_endpoint().port();
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                             e.code().message());
  }
}

void Server::Run() {
  impl_->Accept();
  impl_->io.run();
}

void Server::Stop() {
  asio::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
  });
  impl_->io.stop();
}

}  // namespace impexp::web::http
