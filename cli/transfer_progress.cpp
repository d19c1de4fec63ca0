#include "cli/transfer_progress.h"

#include <map>
#include <memory>

#include "cli/interruption.h"

namespace impexp::cli {

std::function<void(const transfer::TransferProgress&)> ShowTransferProgress(
    Progress& progress, const transfer::ImportPlan& plan,
    const transfer::TransferOptions& options) {
  auto done_of_kind = std::make_shared<std::map<transfer::RowKind, int64_t>>();
  // Counted once here: the callback runs for every row, and counting a kind walks the plan.
  auto rows_of_kind = std::make_shared<std::map<transfer::RowKind, int64_t>>();
  for (size_t i = 0; i < plan.size(); ++i) ++(*rows_of_kind)[plan.KindAt(i)];
  const bool dry_run = options.dry_run, per_call = options.per_call;
  const int64_t commit_every = options.commit_every;
  return [&progress, done_of_kind, rows_of_kind, dry_run, per_call,
          commit_every](const transfer::TransferProgress& p) {
    int64_t done = ++(*done_of_kind)[p.kind];
    progress.Update(transfer::RowKindName(p.kind), done, (*rows_of_kind)[p.kind], p.done,
                    p.total);
    // The engine commits each call of its own, or every `commit_every` calls; a dry
    // run keeps nothing.
    if (!dry_run)
      InterruptionGuard::SetRowsKept(per_call ? p.done : p.done - p.done % commit_every);
  };
}

}  // namespace impexp::cli
