#include "platform/host/runtime.h"

#include <string>
#include <vector>

namespace impexp::host {

// Hands the call's connections their physical session, in the right transaction, and
// settles that transaction when the call ends.
class Runtime::CallEnlistment : public ado::Enlistment {
 public:
  CallEnlistment(Runtime& runtime, TransactionAttribute attribute)
      : runtime_(runtime), attribute_(attribute) {}

  std::shared_ptr<ado::Session> Enlist(std::string_view connection_string) override {
    auto session = runtime_.PooledSession(connection_string);
    for (const auto& e : enlisted_)
      if (e.session == session) return session;
    Entry entry{session, Mode::kNone, {}};
    if (runtime_.in_caller_transaction_ && attribute_ != TransactionAttribute::kNone) {
      if (!session->InTransaction()) session->BeginTransaction();
      entry.mode = Mode::kSavepoint;
      entry.savepoint = "impexp_call_" + std::to_string(++runtime_.savepoint_counter_);
      session->Savepoint(entry.savepoint);
    } else if (attribute_ == TransactionAttribute::kRequired) {
      session->BeginTransaction();
      entry.mode = Mode::kOwnTransaction;
    }
    enlisted_.push_back(std::move(entry));
    return session;
  }

  // Keeps (commit = true) or undoes the call's work on every enlisted session.
  void Settle(bool commit) {
    for (auto& e : enlisted_) {
      switch (e.mode) {
        case Mode::kSavepoint:
          if (!commit) e.session->RollbackToSavepoint(e.savepoint);
          e.session->ReleaseSavepoint(e.savepoint);
          break;
        case Mode::kOwnTransaction:
          if (commit)
            e.session->Commit();
          else
            e.session->Rollback();
          break;
        case Mode::kNone:
          break;
      }
    }
    enlisted_.clear();
  }

  // On an exception: undo without letting a second error escape a destructor.
  void SettleQuietly() noexcept {
    try {
      Settle(false);
    } catch (...) {
      enlisted_.clear();
    }
  }

 private:
  enum class Mode { kNone, kSavepoint, kOwnTransaction };
  struct Entry {
    std::shared_ptr<ado::Session> session;
    Mode mode;
    std::string savepoint;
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
  if (!finished_) {
    runtime_.last_vote_ = context_.vote();
    enlistment_->SettleQuietly();
  }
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
