#pragma once
// A request the page sent that the server refuses, with the HTTP status to answer and a
// message for people (never holding a connection string or a password).
#include <stdexcept>
#include <string>

namespace impexp::web {

class WebError : public std::runtime_error {
 public:
  WebError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace impexp::web
