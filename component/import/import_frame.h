#pragma once
// The frame every import method runs in: vote SetAbort first (outside any handler, so
// a call outside the host fails there), then, under a handler that swallows every
// error, the per-call initialisation, one connection and the method's work. Only a
// work that completes votes SetComplete; the outcome record says how the call ended.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "impexp/error.h"
#include "impexp/object_context.h"
#include "impexp/pa_imp_exp_update.h"
#include "impexp/service_object.h"
#include "platform/ado/connection.h"

namespace impexp::importing {

// How a method's work left the frame.
enum class Exit { kComplete, kGuard, kMissingParent };

template <class Result>
class ImportWork {
 public:
  ImportWork(ado::Connection& connection, Result& result, ImportOutcome& outcome)
      : connection_(connection), result_(result), outcome_(outcome) {}

  ado::Connection& connection() { return connection_; }
  std::shared_ptr<ado::Recordset> Execute(std::string_view sql) { return connection_.Execute(sql); }
  Result& result() { return result_; }
  void set_target_id(int64_t id) { outcome_.target_id = id; }

  // The work ends normally: vote SetComplete and record what it did.
  Exit Complete(OutcomeKind kind) {
    com::GetObjectContext().SetComplete();
    outcome_.kind = kind;
    return Exit::kComplete;
  }
  // The guard stopped the call: no vote.
  Exit Guard() {
    outcome_.kind = OutcomeKind::kGuardStopped;
    return Exit::kGuard;
  }
  // A tree node's parent is not in the target: no vote.
  Exit MissingParent() {
    outcome_.kind = OutcomeKind::kMissingParent;
    return Exit::kMissingParent;
  }

 private:
  ado::Connection& connection_;
  Result& result_;
  ImportOutcome& outcome_;
};

class ImportCall {
 public:
  explicit ImportCall(PaImpExpUpdate& self) : self_(self) {
    // The first step, ahead of the handler: outside the host this throws to the caller.
    com::GetObjectContext().SetAbort();
  }

  // Runs `work(ImportWork<Result>&) -> Exit` inside the handler and returns the result
  // it holds when the work ends or fails.
  template <class Result, class Work>
  Result Run(std::string_view sDsn, Result initial, Work&& work) {
    Result result = std::move(initial);
    ImportOutcome& outcome = self_.last_outcome_;
    outcome = ImportOutcome{};
    try {
      self_.PrepareCall(sDsn, /*dirty_read=*/false, /*keep_language=*/true);
      std::shared_ptr<ado::Connection> connection = self_.data_source()->Connection();
      ImportWork<Result> w(*connection, result, outcome);
      work(w);
    } catch (const com::Error& e) {
      outcome.kind = OutcomeKind::kFailed;
      outcome.message = e.description();
      outcome.database_code = e.database_code();
    } catch (const std::exception& e) {
      outcome.kind = OutcomeKind::kFailed;
      outcome.message = e.what();
    }
    return result;
  }

 private:
  PaImpExpUpdate& self_;
};

}  // namespace impexp::importing
