#pragma once
// Statement tracing: every command text a Connection sends goes to the hooks
// installed on the sending thread (tests record statements, the command's --trace prints them).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace impexp::ado {

using TraceHook = std::function<void(std::string_view command_text)>;

// Installs a hook on this thread for the life of the scope.
class TraceScope {
 public:
  explicit TraceScope(TraceHook hook);
  ~TraceScope();
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  size_t index_;
};

// Records every statement sent on this thread while it lives.
class StatementRecorder {
 public:
  StatementRecorder();
  const std::vector<std::string>& statements() const { return statements_; }
  void Clear() { statements_.clear(); }

 private:
  std::vector<std::string> statements_;
  TraceScope scope_;
};

// Called by Connection for each statement it sends.
void TraceStatement(std::string_view command_text);

}  // namespace impexp::ado
