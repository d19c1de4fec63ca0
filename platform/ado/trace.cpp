#include "platform/ado/trace.h"

#include <memory>

namespace impexp::ado {

namespace {
// Each hook lives on the heap so that it stays in place while a hook that runs
// installs or removes another (the vector may move its elements then).
thread_local std::vector<std::unique_ptr<TraceHook>> hooks;
}  // namespace

TraceScope::TraceScope(TraceHook hook) : index_(hooks.size()) {
  hooks.push_back(std::make_unique<TraceHook>(std::move(hook)));
}

TraceScope::~TraceScope() {
  hooks[index_].reset();
  while (!hooks.empty() && !hooks.back()) hooks.pop_back();
}

StatementRecorder::StatementRecorder()
    : scope_([this](std::string_view text) { statements_.emplace_back(text); }) {}

void TraceStatement(std::string_view command_text) {
  for (size_t i = 0; i < hooks.size(); ++i)
    if (TraceHook* hook = hooks[i].get()) (*hook)(command_text);
}

}  // namespace impexp::ado
