#include "platform/ado/trace.h"

namespace impexp::ado {

namespace {
thread_local std::vector<TraceHook*> hooks;
}  // namespace

TraceScope::TraceScope(TraceHook hook) : index_(hooks.size()) {
  hooks.push_back(new TraceHook(std::move(hook)));
}

TraceScope::~TraceScope() {
  delete hooks[index_];
  hooks[index_] = nullptr;
  while (!hooks.empty() && hooks.back() == nullptr) hooks.pop_back();
}

StatementRecorder::StatementRecorder()
    : scope_([this](std::string_view text) { statements_.emplace_back(text); }) {}

void TraceStatement(std::string_view command_text) {
  for (TraceHook* hook : hooks)
    if (hook) (*hook)(command_text);
}

}  // namespace impexp::ado
