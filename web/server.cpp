#include "web/server.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iomanip>
#include <random>
#include <sstream>

#include "platform/text/strings.h"
#include "transfer/messages.h"
#include "web/api.h"
#include "web/http_server.h"
#include "web/page_message.h"
#include "web/web_assets.h"

namespace impexp::web {

namespace {

constexpr const char* kTokenHeader = "X-Impexp-Token";
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

// Equal texts, compared in a time that does not tell how much of a guess was right.
bool SameToken(const std::string& given, const std::string& token) {
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

void Refuse(http::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(WithMessage({{"error", message}})
                      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

// The language a browser asks for first among ours: Accept-Language "zh-TW,zh;q=0.9"
// -> "CHT", "zh-CN" or "zh" -> "CHS", anything else -> "EN".
std::string BrowserLanguage(const std::string& accept) {
  std::string first = accept.substr(0, accept.find_first_of(",;"));
  std::replace(first.begin(), first.end(), '-', '_');
  return transfer::LanguageOfLocale(text::TrimBlanks(first));
}

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The page a browser gets at the server's address without the token: how to get in, in
// the browser's language.
void RefuseWithPage(http::Response& res, const std::string& accept_language) {
  std::string language = BrowserLanguage(accept_language);
  auto text = [&](const char* key) {
    return HtmlEscaped(transfer::MessageText({key, {}}, language));
  };
  std::string lang = language == "CHS" ? "zh-CN" : language == "CHT" ? "zh-TW" : "en";
  res.status = 401;
  res.set_content("<!DOCTYPE html>\n<html lang=\"" + lang +
                      "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                      "content=\"width=device-width, initial-scale=1\"><title>" +
                      text("page.token_title") +
                      "</title></head><body style=\"font-family:sans-serif;max-width:40rem;"
                      "margin:2rem auto;padding:0 1rem;line-height:1.6\"><h1 style=\"font-size:"
                      "1.3rem\">" +
                      text("page.token_title") + "</h1><p id=\"way-in\">" +
                      text("page.token_help") + "</p></body></html>\n",
                  "text/html; charset=utf-8");
}

}  // namespace

bool AllowedHost(const std::string& host, const std::string& bind) {
  // The name without its port: "[::1]:8470" -> "[::1]", "localhost:8470" -> "localhost".
  std::string name = host;
  size_t colon = name.rfind(':');
  if (colon != std::string::npos && name.find(']', colon) == std::string::npos &&
      (name.front() == '[' || name.find(':') == colon))
    name.resize(colon);
  name = text::AsciiLower(name);
  std::string bound = bind.find(':') != std::string::npos ? "[" + bind + "]" : bind;
  return name == "127.0.0.1" || name == "localhost" || name == "[::1]" ||
         name == text::AsciiLower(bound);
}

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

namespace {

// What the server bounds, whoever connects: see http::Limits.
http::Limits LimitsFor(const ServeOptions& options) {
  http::Limits limits;
  limits.file_body_bytes = options.max_body_bytes;
  limits.memory_body_bytes = std::min<size_t>(options.max_body_bytes, 1 << 20);
  return limits;
}

}  // namespace

struct WebServer::Impl {
  explicit Impl(ServeOptions o)
      : options(std::move(o)),
        context{Places(options.data_dir, options.connections_file), JobBoard(options.max_jobs),
                options.max_body_bytes},
        server(LimitsFor(options)) {
    if (options.token.empty()) options.token = RandomToken();
  }

  ServeOptions options;
  ApiContext context;
  http::Server server;
  int port = 0;
};

WebServer::WebServer(ServeOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  http::Server& server = impl_->server;
  const std::string& token = impl_->options.token;
  const std::string& bind = impl_->options.bind;
  const size_t max_body = impl_->options.max_body_bytes;

  // Every request carries the token; one that changes anything carries it in a header,
  // which a form or a link from another site cannot add.
  server.SetGate([&token, &bind](const http::Request& req, http::Response& res) {
    // A page of another site that a DNS answer turned to this address names its own host.
    if (!AllowedHost(req.get_header_value("Host"), bind)) {
      Refuse(res, 421, "this server answers only to the addresses it listens on");
      return true;
    }
    // Browsers ask for it on their own, without the token.
    if (req.path == "/favicon.ico") {
      res.status = 204;
      return true;
    }
    bool changes = req.method != "GET" && req.method != "HEAD";
    std::string given = req.get_header_value(kTokenHeader);
    if (given.empty() && !changes) given = req.get_param_value("token");
    if (!SameToken(given, token)) {
      if (changes && !req.get_param_value("token").empty())
        Refuse(res, 403, "a request that changes something needs the X-Impexp-Token header");
      else if (!changes && (req.path == "/" || req.path == "/index.html"))
        RefuseWithPage(res, req.get_header_value("Accept-Language"));
      else
        Refuse(res, 401, "this page needs the token printed by impexp serve in its address");
      return true;
    }
    return false;
  });
  server.SetErrorBody([max_body](http::Response& res) {
    if (res.status == 413)
      Refuse(res, 413,
             "the request is larger than the limit of " + std::to_string(max_body >> 20) +
                 " MB set by impexp serve --max-body (JSON requests: 1 MB)");
    else if (res.status == 431)
      Refuse(res, 431, "the request's head is larger than 16 KB");
    else if (res.status == 400)
      Refuse(res, 400, "not a well-formed HTTP request");
    else if (res.status == 503)
      Refuse(res, 503, "the server is busy with too many connections; try again in a moment");
    else
      Refuse(res, res.status, "not found");
  });
  // The page runs only its own files (no inline script or style, nothing from elsewhere)
  // and is shown in no frame of another page.
  server.SetDefaultHeaders({{"Cache-Control", "no-store"},
                            {"X-Content-Type-Options", "nosniff"},
                            {"Referrer-Policy", "no-referrer"},
                            {"Content-Security-Policy", kContentSecurityPolicy},
                            {"X-Frame-Options", "DENY"}});

  // The page: index.html with the token written into the addresses of its files.
  auto page = [&token](const http::Request&, http::Response& res) {
    std::string html(FindAsset("index.html").data);
    for (size_t at; (at = html.find("{{TOKEN}}")) != std::string::npos;) html.replace(at, 9, token);
    res.set_content(html, std::string(ContentTypeOf("index.html")));
  };
  server.Get("/", page);
  server.Get("/index.html", page);
  server.Get(R"(/(app\.js|style\.css))", [](const http::Request& req, http::Response& res) {
    std::string name = req.matches[1];
    res.set_content(std::string(FindAsset(name).data), std::string(ContentTypeOf(name)));
  });
  // The page's texts in a language: its labels (by their Simplified Chinese text, none
  // for "CHS") and the catalog's messages by key.
  server.Get("/api/catalog", [](const http::Request& req, http::Response& res) {
    std::string language = req.get_param_value("lang");
    if (std::find(transfer::MessageLanguages().begin(), transfer::MessageLanguages().end(),
                  language) == transfer::MessageLanguages().end())
      language = "CHS";
    Asset labels = FindAsset("web." + language + ".json");
    nlohmann::json catalog = {
        {"labels", labels.found ? nlohmann::json::parse(labels.data) : nlohmann::json::object()},
        {"messages", transfer::MessageTexts(language)}};
    res.set_content(catalog.dump(), "application/json; charset=utf-8");
  });
  AddApiRoutes(server, impl_->context);
}

WebServer::~WebServer() = default;

int WebServer::Bind() {
  const ServeOptions& o = impl_->options;
  impl_->port = impl_->server.Bind(o.bind, o.port);
  return impl_->port;
}

std::string WebServer::Url() const {
  const std::string& bind = impl_->options.bind;
  std::string host = bind == "0.0.0.0" || bind == "::" ? "127.0.0.1" : bind;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(impl_->port) + "/?token=" + impl_->options.token;
}

void WebServer::Listen() { impl_->server.Run(); }

void WebServer::Stop() { impl_->server.Stop(); }

}  // namespace impexp::web
