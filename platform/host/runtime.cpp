#include <memory>
#include <string>
#include <vector>

#include "impexp/host_runtime.h"
#include "platform/ado/connection.h"

namespace impexp::host {

namespace {

// A call's savepoint: undone (rolled back to, then released) unless kept.
class SavepointGuard {
 public:
  SavepointGuard(std::shared_ptr<ado::Session> session, std::string name)
      : session_(std::move(session)), name_(std::move(name)) {
    session_->Savepoint(name_);
  }
  ~SavepointGuard() {
    if (!open_) return;
    try {
      Undo();
    } catch (...) {
      // A destructor never throws: the call that left this open has its error already.
    }
  }
  SavepointGuard(const SavepointGuard&) = delete;
  SavepointGuard& operator=(const SavepointGuard&) = delete;

  void Keep() {
    open_ = false;
    session_->ReleaseSavepoint(name_);
  }
  void Undo() {
    open_ = false;
    session_->RollbackToSavepoint(name_);
    session_->ReleaseSavepoint(name_);
  }

 private:
  std::shared_ptr<ado::Session> session_;
  std::string name_;
  bool open_ = true;
};

// A call's own transaction: rolled back unless committed.
class TransactionGuard {
 public:
  explicit TransactionGuard(std::shared_ptr<ado::Session> session) : session_(std::move(session)) {
    session_->BeginTransaction();
  }
  ~TransactionGuard() {
    if (!open_) return;
    try {
      Rollback();
    } catch (...) {
      // A destructor never throws: the call that left this open has its error already.
    }
  }
  TransactionGuard(const TransactionGuard&) = delete;
  TransactionGuard& operator=(const TransactionGuard&) = delete;

  void Commit() {
    open_ = false;
    session_->Commit();
  }
  void Rollback() {
    open_ = false;
    session_->Rollback();
  }

 private:
  std::shared_ptr<ado::Session> session_;
  bool open_ = true;
};

}  // namespace

// Hands the call's connections their physical session, in the right transaction, and
// settles that transaction when the call ends; what is not settled is undone when the
// enlistment goes (an exception ended the call).
class Runtime::CallEnlistment : public ado::Enlistment {
 public:
  CallEnlistment(Runtime& runtime, TransactionAttribute attribute)
      : runtime_(runtime), attribute_(attribute) {}

  std::shared_ptr<ado::Session> Enlist(std::string_view connection_string) override {
    auto session = runtime_.PooledSession(connection_string);
    for (const auto& e : enlisted_)
      if (e.session == session) return session;
    Entry entry{session, nullptr, nullptr};
    if (runtime_.in_caller_transaction_ && attribute_ != TransactionAttribute::kNone) {
      if (!session->InTransaction()) session->BeginTransaction();
      entry.savepoint = std::make_unique<SavepointGuard>(
          session, "impexp_call_" + std::to_string(++runtime_.savepoint_counter_));
    } else if (attribute_ == TransactionAttribute::kRequired) {
      entry.transaction = std::make_unique<TransactionGuard>(session);
    }
    enlisted_.push_back(std::move(entry));
    return session;
  }

  // Keeps (commit = true) or undoes the call's work on every enlisted session.
  void Settle(bool commit) {
    for (auto& e : enlisted_) {
      if (e.savepoint) {
        if (commit)
          e.savepoint->Keep();
        else
          e.savepoint->Undo();
      } else if (e.transaction) {
        if (commit)
          e.transaction->Commit();
        else
          e.transaction->Rollback();
      }
    }
    enlisted_.clear();
  }

 private:
  struct Entry {
    std::shared_ptr<ado::Session> session;
    std::unique_ptr<SavepointGuard> savepoint;
    std::unique_ptr<TransactionGuard> transaction;
  };
  Runtime& runtime_;
  TransactionAttribute attribute_;
  std::vector<Entry> enlisted_;
};

Runtime::CallScope::CallScope(Runtime& runtime, TransactionAttribute attribute)
    : runtime_(runtime),
      enlistment_(std::make_unique<CallEnlistment>(runtime, attribute)),
      context_scope_(context_),
      enlistment_scope_(std::make_unique<ado::EnlistmentScope>(enlistment_.get())) {}

Runtime::CallScope::~CallScope() {
  if (!finished_) runtime_.last_vote_ = context_.vote();
  // Whatever was not settled (an exception ended the call) is undone by the guards.
  enlistment_.reset();
}

void Runtime::CallScope::Finish() {
  finished_ = true;
  runtime_.last_vote_ = context_.vote();
  enlistment_->Settle(context_.vote() == com::Vote::kComplete);
}

Runtime::Runtime() = default;

Runtime::~Runtime() {
  if (in_caller_transaction_) {
    try {
      Rollback();
    } catch (...) {
    }
  }
}

std::shared_ptr<ado::Session> Runtime::PooledSession(std::string_view connection_string) {
  auto it = pool_.find(std::string(connection_string));
  if (it != pool_.end()) return it->second;
  std::shared_ptr<ado::Session> session = ado::OpenSession(connection_string);
  pool_.emplace(std::string(connection_string), session);
  return session;
}

void Runtime::BeginTransaction() { in_caller_transaction_ = true; }

void Runtime::Commit(bool keep_open) {
  for (auto& [name, session] : pool_)
    if (session->InTransaction()) session->Commit();
  in_caller_transaction_ = keep_open;
}

void Runtime::Rollback() {
  for (auto& [name, session] : pool_)
    if (session->InTransaction()) session->Rollback();
  in_caller_transaction_ = false;
}

}  // namespace impexp::host
