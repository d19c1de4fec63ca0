#pragma once
// The host that stands in for the transactional component runtime: it gives each call
// an object context and decides the call's database work from its vote.
//
// - Required: the call's connections work inside a transaction that commits only when
//   the call voted SetComplete and rolls back otherwise.
// - Supported: inside the caller's transaction when there is one, else none.
// - None: no context transaction at all.
// Inside a caller transaction (BeginTransaction) every call gets its own savepoint,
// released on SetComplete and rolled back otherwise, so each call still keeps or loses
// its writes on its own vote. Physical connections are pooled per connection string.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "impexp/object_context.h"

namespace impexp::ado {
class EnlistmentScope;
class Session;
}  // namespace impexp::ado

namespace impexp::host {

enum class TransactionAttribute { kNone, kSupported, kRequired };

// Threads: one Runtime per thread. It holds the thread's object context, connections
// and transaction; nothing in it is synchronized, and it must not move to another thread.
class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `call` as one activation with its own object context. Returns what `call`
  // returns; an exception from `call` counts as no SetComplete and passes on.
  template <class F>
  auto Call(TransactionAttribute attribute, F&& call) -> std::invoke_result_t<F> {
    CallScope scope(*this, attribute);
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      call();
      scope.Finish();
    } else {
      auto result = call();
      scope.Finish();
      return result;
    }
  }

  // The caller's transaction: calls until Commit or Rollback share it.
  void BeginTransaction();
  // Commits what the calls so far kept; the caller transaction stays open when `keep_open`.
  void Commit(bool keep_open = false);
  void Rollback();
  bool InTransaction() const { return in_caller_transaction_; }

  // The vote of the last finished call.
  com::Vote last_vote() const { return last_vote_; }

 private:
  class CallEnlistment;
  class CallScope {
   public:
    CallScope(Runtime& runtime, TransactionAttribute attribute);
    ~CallScope();  // without Finish (an exception): the call's work is undone
    void Finish();

   private:
    Runtime& runtime_;
    com::ObjectContext context_;
    std::unique_ptr<CallEnlistment> enlistment_;
    com::ContextScope context_scope_;
    std::unique_ptr<ado::EnlistmentScope> enlistment_scope_;
    bool finished_ = false;
  };

  std::shared_ptr<ado::Session> PooledSession(std::string_view connection_string);

  std::map<std::string, std::shared_ptr<ado::Session>> pool_;
  bool in_caller_transaction_ = false;
  int64_t savepoint_counter_ = 0;
  com::Vote last_vote_ = com::Vote::kNone;
};

}  // namespace impexp::host
