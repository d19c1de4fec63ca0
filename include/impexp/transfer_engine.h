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
  // How long the first write waits for another writer's lock on the target, in seconds;
  // 0 refuses a target in use at once.
  int lock_wait_seconds = 0;
  // The target as the caller named it, for the refusals (the property string's
  // database when empty).
  std::string target_name;
};

// Imports `plan` into the database of `target_dsn` (a property string). Throws
// com::Error, before anything is written, when the target cannot be reached, holds no
// payroll tables, cannot be written, or another writer holds it longer than
// `lock_wait_seconds`; row failures are recorded in the report, not thrown.
TransferReport RunImport(const ImportPlan& plan, const std::string& target_dsn,
                         const TransferOptions& options);

}  // namespace impexp::transfer
