/*
 * Prints the report's outcome groups. Each group's line goes to one stream; for failed groups, up
 * to kFailuresShown rows with reason and database code go to the other, then a count of the rest.
 * AnythingAmiss separately scans every row for skips, failures or warnings.
 */
#include "cli/outcome_lines.h"

#include <fmt/format.h>

#include "cli/cli_support.h"
#include "transfer/outcome_groups.h"

namespace impexp::cli {

void PrintOutcomeGroups(const transfer::TransferReport& report, bool statements,
                        const std::string& report_path, std::ostream& out, std::ostream& err) {
  // Worked out once, for the overflow line of every failed group.
  const std::string elsewhere =
      report_path.empty() ? "--report FILE lists them all" : "the rest are in " + report_path;
  for (const transfer::OutcomeGroup& group : transfer::GroupOutcomes(report)) {
    out << group.Line() << '\n';
    if (group.outcome != transfer::GroupOutcome::kFailed) continue;
    // Without statements, each reason passes through WithoutStatement before it is printed.
    for (size_t i = 0; i < group.rows.size() && i < kFailuresShown; ++i) {
      const transfer::RowOutcome& row = report.rows[group.rows[i]];
      err << "failed: " << transfer::RowKindName(row.kind) << " " << row.key
          << (row.name.empty() ? "" : " (" + row.name + ")") << ": "
          << (statements ? row.reason : transfer::WithoutStatement(row.reason))
          << CodeSuffix(row.database_code) << '\n';
    }
    // For example, 5 failed rows of one cause print 3 rows, then "2 more like these".
    if (group.rows.size() > kFailuresShown)
      err << fmt::format("failed: {} more like these; {}\n", group.rows.size() - kFailuresShown,
                         elsewhere);
  }
}

bool AnythingAmiss(const transfer::TransferReport& report) {
  for (const transfer::RowOutcome& row : report.rows)
    if (row.result == transfer::RowResult::kSkipped || row.result == transfer::RowResult::kFailed ||
        !row.warnings.empty())
      return true;
  return false;
}

}  // namespace impexp::cli
