#pragma once
// Writing a report to any stream; the report itself is public
// (include/impexp/transfer_report.h).
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>

#include "impexp/transfer_report.h"

namespace impexp::transfer {

// The report as WriteReportFile writes it, to a stream: JSON (`json`) or CSV, the CSV
// after a UTF-8 byte-order mark when `bom` is set.
void WriteReport(const TransferReport& report, bool json, std::ostream& out, bool bom = false);

// The causes of the rows not written and of the warnings (GroupOutcomes), one object each:
// outcome, kind, count, facts, what, next_step, line.
nlohmann::ordered_json GroupsJson(const TransferReport& report);

// What every report shares. A CSV cell that a spreadsheet shows as the text it is (one
// that would start a formula gets a hidden apostrophe), quoted when it must be.
std::string CsvField(const std::string& text);
// A text for a JSON report: each byte that is not part of a UTF-8 sequence as \xHH.
std::string JsonSafe(std::string_view text);
// The head of every JSON report: the version, the verb, source and target, both
// classes and the sections.
nlohmann::ordered_json RunJson(const RunDescription& run);
// Writes a report file through `write` (told whether the name asks for JSON): whole, or
// not at all, leaving an earlier file in place when it fails.
void WriteReportFileWith(const std::string& path,
                         const std::function<void(std::ostream& out, bool json)>& write);

}  // namespace impexp::transfer
