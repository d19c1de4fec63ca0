#pragma once
// What a running transfer or import shows and keeps track of as its rows are sent.
#include <functional>

#include "cli/progress.h"
#include "impexp/import_plan.h"
#include "impexp/transfer_engine.h"

namespace impexp::cli {

// The engine's progress callback for sending `plan` with `options`: draws `progress`
// naming the kind of row and counting within it ("employee 175/1666"), and tells the
// interruption guard how many rows are committed so far.
std::function<void(const transfer::TransferProgress&)> ShowTransferProgress(
    Progress& progress, const transfer::ImportPlan& plan, const transfer::TransferOptions& options);

}  // namespace impexp::cli
