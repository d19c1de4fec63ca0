#pragma once
// A request and an answer of the page's HTTP server, as its handlers see them.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace impexp::web::http {

struct Request {
  std::string method;                              // "GET", "POST", ...
  std::string path;                                // decoded, without the query
  std::multimap<std::string, std::string> params;  // the query, decoded
  std::vector<std::pair<std::string, std::string>> headers;
  // The body of a route that takes it in memory; empty for one that takes it as a file.
  std::string body;
  // The body of a route that takes it as a file: a descriptor of an unnamed temporary
  // file, read from its start; -1 otherwise. The server closes it after the handler.
  int body_file = -1;
  // The pattern's groups: [0] the whole path, [1] the first group, ...
  std::vector<std::string> matches;

  // The first value of a header (names compared without regard to case), or "".
  std::string get_header_value(const std::string& name) const;
  // The first value of a query parameter, or "".
  std::string get_param_value(const std::string& key) const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;

  void set_content(std::string text, std::string type) {
    body = std::move(text);
    content_type = std::move(type);
  }
  void set_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
};

}  // namespace impexp::web::http
