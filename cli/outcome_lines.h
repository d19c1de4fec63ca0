#pragma once
// What the command prints after a transfer's summary table: one line per cause of the
// rows it did not write and of its warnings (transfer/outcome_groups.h), and on stderr
// the first few failed rows of each cause.
#include <ostream>
#include <string>

#include "impexp/transfer_report.h"

namespace impexp::cli {

// Failed rows shown per cause on stderr; the rest are in the report.
inline constexpr size_t kFailuresShown = 3;

// The cause lines go to `out`, the failed rows to `err`: a failure's statement text only
// with `statements` (--trace). `report_path` is where the rest can be read ("" when no
// report is written).
void PrintOutcomeGroups(const transfer::TransferReport& report, bool statements,
                        const std::string& report_path, std::ostream& out, std::ostream& err);

// True when the run left rows skipped or failed, or warnings: what --strict refuses.
bool AnythingAmiss(const transfer::TransferReport& report);

}  // namespace impexp::cli
