#include "platform/ado/connection.h"

#include "platform/ado/trace.h"

namespace impexp::ado {

namespace {
thread_local Enlistment* current_enlistment = nullptr;
}

EnlistmentScope::EnlistmentScope(Enlistment* enlistment) : previous_(current_enlistment) {
  current_enlistment = enlistment;
}

EnlistmentScope::~EnlistmentScope() { current_enlistment = previous_; }

Connection::Connection(std::shared_ptr<Session> session) : session_(std::move(session)) {
  if (session_) session_->SetCommandTimeout(command_timeout_);
}

void Connection::SetCommandTimeout(int seconds) {
  command_timeout_ = seconds;
  session_->SetCommandTimeout(seconds);
}

std::shared_ptr<Connection> Connection::Open(std::string_view connection_string) {
  if (current_enlistment)
    return std::make_shared<Connection>(current_enlistment->Enlist(connection_string));
  return std::make_shared<Connection>(OpenSession(connection_string));
}

std::shared_ptr<Recordset> Connection::Execute(std::string_view command_text) {
  TraceStatement(command_text);
  return session_->Execute(command_text);
}

std::vector<std::shared_ptr<Recordset>> Connection::ExecuteEach(std::string_view command_text) {
  TraceStatement(command_text);
  return session_->ExecuteEach(command_text);
}

void Connection::Stream(std::string_view command_text, RowSink& sink) {
  TraceStatement(command_text);
  session_->Stream(command_text, sink);
}

void Connection::BeginTrans() { session_->BeginTransaction(); }
void Connection::CommitTrans() { session_->Commit(); }
void Connection::RollbackTrans() { session_->Rollback(); }

}  // namespace impexp::ado
