#pragma once
// Writing a report to any stream; the report itself is public
// (include/impexp/transfer_report.h).
#include <nlohmann/json.hpp>
#include <ostream>

#include "impexp/transfer_report.h"

namespace impexp::transfer {

// The report as WriteReportFile writes it, to a stream: JSON (`json`) or CSV, the CSV
// after a UTF-8 byte-order mark when `bom` is set.
void WriteReport(const TransferReport& report, bool json, std::ostream& out, bool bom = false);

// The causes of the rows not written and of the warnings (GroupOutcomes), one object each:
// outcome, kind, count, facts, what, next_step, line.
nlohmann::ordered_json GroupsJson(const TransferReport& report);

}  // namespace impexp::transfer
