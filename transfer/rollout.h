#pragma once
// One class carried into several target databases: a few targets at a time, each on a
// thread and connection of its own, all sending the same import plan. A target that
// cannot be reached or refuses (the checks before writing) is recorded with its reason
// and the others go on; a stop request stops every target between two calls.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "impexp/error.h"
#include "impexp/import_plan.h"
#include "impexp/transfer_engine.h"
#include "impexp/transfer_report.h"
#include "transfer/database_name.h"

namespace impexp::transfer {

// What became of one target.
struct TargetOutcome {
  enum class State {
    kWaiting,  // its turn never came: a stop was asked for before it
    kRefused,  // refused or unreachable before anything was sent; `refusal` says why
    kRan,      // its rows were sent (all of them unless report.interrupted)
  };
  State state = State::kWaiting;
  TransferReport report;        // kRan
  std::string refusal;          // kRefused: the refusal's text
  com::DatabaseCode code;       // kRefused: the database's code, if any
  double seconds = 0;           // from its turn to its end, checks included

  // Every row was sent and none failed.
  bool Succeeded() const {
    return state == State::kRan && !report.interrupted && report.Failed() == 0;
  }
};

struct RolloutOptions {
  // Targets at a time; 0: as many as the machine has cores.
  int jobs = 0;
  // Given to every target's run; its progress and target_name are the rollout's own.
  TransferOptions transfer;
  // The run as the reports describe it; the target is each target's own.
  RunDescription run;
  // Refuse a target that is this database (none when null).
  const Database* source = nullptr;
  // Told on the target's thread, as the engine tells its progress.
  std::function<void(size_t target, const TransferProgress&)> progress;
  // Told once when another writer holds a target and the wait for it begins.
  std::function<void(size_t target)> waiting;
  // Told on the target's thread when it is done, refused or not.
  std::function<void(size_t target, const TargetOutcome&)> finished;
  // Runs each target's whole work on its thread (`work` must be called once): for what
  // belongs to a thread, such as a statement trace. None: `work` runs as it is.
  std::function<void(size_t target, const std::function<void()>& work)> around;
};

// The threads a rollout of `targets` uses for `jobs` (0: the machine's cores): at least
// one, never more than there are targets.
int RolloutThreads(int jobs, size_t targets);

// Calls `work(i)` for every i below `count`, `threads` at a time, each on a thread of
// its own; returns when all are done. `work` must not throw.
void ForEachConcurrently(size_t count, int threads, const std::function<void(size_t)>& work);

// Sends `plan` into every one of `targets`, as RunImport does into one, after the checks
// before writing (a payroll database, writable, not held by another writer beyond the
// wait, not the source). Never throws for a target: its outcome says what happened.
std::vector<TargetOutcome> RunRollout(const ImportPlan& plan, const std::vector<Database>& targets,
                                      const RolloutOptions& options);

// The databases listed in the file at `path`, one a line; blank lines and lines that
// start with '#' are left out, and blanks around a name. Throws UsageError when the file
// cannot be read or lists none.
std::vector<std::string> ReadTargetList(const std::string& path);

// The databases `named` (a caller's --to) and those the file `list_file` lists (none
// when empty), in their order. Throws UsageError when there are none.
std::vector<Database> ResolveTargets(const std::vector<std::string>& named,
                                     const std::string& list_file);

// Throws UsageError when two of `targets` are the same database.
void RequireDistinctTargets(const std::vector<Database>& targets);

// The report file of each target: `report` with the target's name before its extension
// ("report.csv" and /data/shop.db give "report-shop.csv"). The name is the file's without
// its extension, or the database's of a connection string; a name two targets share
// gets "-2", "-3", ... after it.
std::vector<std::string> TargetReportPaths(const std::string& report,
                                           const std::vector<Database>& targets);

}  // namespace impexp::transfer
