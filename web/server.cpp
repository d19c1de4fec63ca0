#include "web/server.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <iomanip>
#include <random>
#include <sstream>

#include "web/api.h"
#include "web/web_assets.h"

namespace impexp::web {

namespace {

constexpr const char* kTokenHeader = "X-Impexp-Token";

// Equal texts, compared in a time that does not tell how much of a guess was right.
bool SameToken(const std::string& given, const std::string& token) {
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

void Refuse(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(nlohmann::json{{"error", message}}.dump(-1, ' ', false,
                                                          nlohmann::json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

}  // namespace

bool IsLoopback(const std::string& address) {
  if (address == "localhost" || address == "::1") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return false;
}

std::string RandomToken() {
  std::random_device random;
  std::ostringstream out;
  for (int i = 0; i < 4; ++i) out << std::hex << std::setw(8) << std::setfill('0') << random();
  return out.str();
}

struct WebServer::Impl {
  explicit Impl(ServeOptions o)
      : options(std::move(o)),
        context{Places(options.data_dir, options.connections_file), {}, options.max_body_bytes} {
    if (options.token.empty()) options.token = RandomToken();
  }

  ServeOptions options;
  ApiContext context;
  httplib::Server server;
  int port = 0;
};

WebServer::WebServer(ServeOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  httplib::Server& server = impl_->server;
  const std::string& token = impl_->options.token;
  const size_t max_body = impl_->options.max_body_bytes;
  server.set_payload_max_length(max_body);

  // Every request carries the token; one that changes anything carries it in a header,
  // which a form or a link from another site cannot add.
  server.set_pre_routing_handler([&token](const httplib::Request& req, httplib::Response& res) {
    bool changes = req.method != "GET" && req.method != "HEAD";
    std::string given = req.get_header_value(kTokenHeader);
    if (given.empty() && !changes) given = req.get_param_value("token");
    if (!SameToken(given, token)) {
      if (changes && !req.get_param_value("token").empty())
        Refuse(res, 403, "a request that changes something needs the X-Impexp-Token header");
      else
        Refuse(res, 401, "this page needs the token printed by impexp serve in its address");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_error_handler([max_body](const httplib::Request&, httplib::Response& res) {
    if (res.status == 413)
      Refuse(res, 413,
             "the request is larger than the limit of " + std::to_string(max_body >> 20) +
                 " MB set by impexp serve --max-body");
    else if (res.body.empty())
      Refuse(res, res.status, "not found");
  });
  server.set_default_headers({{"Cache-Control", "no-store"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"}});

  // The page: index.html with the token written into the addresses of its files.
  auto page = [&token](const httplib::Request&, httplib::Response& res) {
    std::string html(FindAsset("index.html").data);
    for (size_t at; (at = html.find("{{TOKEN}}")) != std::string::npos;) html.replace(at, 9, token);
    res.set_content(html, std::string(ContentTypeOf("index.html")));
  };
  server.Get("/", page);
  server.Get("/index.html", page);
  server.Get(R"(/(app\.js|style\.css))", [](const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches[1];
    res.set_content(std::string(FindAsset(name).data), std::string(ContentTypeOf(name)));
  });
  server.Get("/api/catalog", [](const httplib::Request& req, httplib::Response& res) {
    std::string language = req.get_param_value("lang");
    Asset catalog = FindAsset("web." + language + ".json");
    if (language.find_first_of("./") != std::string::npos || !catalog.found)
      return res.set_content("{}", "application/json; charset=utf-8");
    res.set_content(std::string(catalog.data), "application/json; charset=utf-8");
  });
  AddApiRoutes(server, impl_->context);
}

WebServer::~WebServer() = default;

int WebServer::Bind() {
  httplib::Server& server = impl_->server;
  const ServeOptions& o = impl_->options;
  if (o.port == 0) {
    impl_->port = server.bind_to_any_port(o.bind);
    if (impl_->port < 0) impl_->port = 0;
  } else if (server.bind_to_port(o.bind, o.port)) {
    impl_->port = o.port;
  }
  if (impl_->port <= 0)
    throw std::runtime_error("cannot listen on " + o.bind + ":" + std::to_string(o.port));
  return impl_->port;
}

std::string WebServer::Url() const {
  const std::string& bind = impl_->options.bind;
  std::string host = bind == "0.0.0.0" || bind == "::" ? "127.0.0.1" : bind;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(impl_->port) + "/?token=" + impl_->options.token;
}

void WebServer::Listen() { impl_->server.listen_after_bind(); }

void WebServer::Stop() { impl_->server.stop(); }

}  // namespace impexp::web
