#pragma once
// The transfer engine: sends the rows of an import plan to the import methods, in
// order, inside the host, and records each row's outcome.
#include <cstdint>
#include <functional>
#include <string>

#include "impexp/import_plan.h"
#include "impexp/transfer_report.h"

namespace impexp::transfer {

struct TransferProgress {
  RowKind kind;
  int64_t done = 0;   // rows handled so far, all kinds
  int64_t total = 0;  // rows in the plan
};

struct TransferOptions {
  // Do all the work, then roll everything back: the target stays as it was.
  bool dry_run = false;
  // Give every call its own transaction (otherwise one transaction with a savepoint
  // per call, committed every `commit_every` calls and at the end).
  bool per_call = false;
  int64_t commit_every = 2000;
  std::function<void(const TransferProgress&)> progress;
  // Asked before every call: when it answers true the engine sends nothing more, keeps
  // what the finished calls wrote (or, under dry_run, rolls back) and returns the report
  // of the rows done, marked interrupted.
  std::function<bool()> stop_requested;
};

// Imports `plan` into the database of `target_dsn` (a property string). Throws
// com::Error when the target cannot be reached or holds no payroll tables; row
// failures are recorded in the report, not thrown.
TransferReport RunImport(const ImportPlan& plan, const std::string& target_dsn,
                         const TransferOptions& options);

}  // namespace impexp::transfer
