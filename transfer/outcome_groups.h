#pragma once
// The rows a transfer did not write, and its warnings, gathered by what caused them: one
// line per cause with its count, the facts it names (which parents, which departments)
// and what to do next, so that the command, the page and the Python module say the same.
// The texts of the causes that group by a fact are made here too, so that the engine's
// reasons and this reading of them cannot drift apart.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "impexp/transfer_report.h"

namespace impexp::transfer {

// The reasons and warnings the engine writes that name one fact each.
std::string ParentMissingReason(const std::string& parent);  // not in the target
std::string ParentNotWrittenReason(const std::string& parent, RowResult parent_result);
std::string LinkedAsNoneWarning(RowKind points_at, const std::string& number_or_name);

enum class GroupOutcome { kSkipped, kFailed, kWarning };
const char* GroupOutcomeName(GroupOutcome outcome);  // "skipped", "failed", "warning"

struct OutcomeGroup {
  GroupOutcome outcome = GroupOutcome::kSkipped;
  RowKind kind = RowKind::kProperty;  // the kind of the rows
  int64_t count = 0;                  // rows (warnings, for kWarning)
  std::vector<std::string> facts;  // what the cause names (parent numbers, ...), first seen first
  std::string what;                // "27 departments skipped: their parent department 01 ..."
  std::string next_step;           // "add --with-parents to bring it"; may be empty
  std::vector<size_t> rows;        // indexes into the report's rows, in order

  // `what`, then " — " and the next step when there is one.
  std::string Line() const;
};

// The groups of `report`, failed first, then skipped, then warnings; within each in the
// order their first row was sent. A report without skipped or failed rows or warnings has
// none.
std::vector<OutcomeGroup> GroupOutcomes(const TransferReport& report);

// A failure's message without the statement text the driver appends to it.
std::string WithoutStatement(const std::string& message);

}  // namespace impexp::transfer
