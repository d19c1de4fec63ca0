#pragma once
// Verify's findings as lines for people and as a report file in the transfer report's
// style (JSON or CSV): one entry per source row and finding, in the order of the rows.
#include <ostream>
#include <string>
#include <vector>

#include "impexp/transfer_report.h"
#include "impexp/verify.h"

namespace impexp::transfer {

// What verify says of one source row: "different" (with its differences), "missing"
// or "no counterpart" (with the reason).
struct VerifyFinding {
  RowKind kind = RowKind::kProperty;
  std::string key;
  const char* result = "";
  std::string reason;
  std::vector<const VerifyDifference*> differences;

  // The finding on one line: "employee 000001: FName: 'a' in the source, 'b' in the target".
  std::string Line() const;
};

// The findings of `result` by the place of their rows, a row's differences together.
// They point into `result`, which must outlive them.
std::vector<VerifyFinding> FindingsOf(const VerifyResult& result);

// A verify run for its report: the run (verb "verify"), the filters it was given and
// what it found.
struct VerifyReport {
  RunDescription run;
  std::string dep_filter, emp_filter;
  const VerifyResult* result = nullptr;
};

// The JSON document: the run, whether the target agrees, the counts per kind and
// finding, and every finding with its differences.
std::string VerifyReportJson(const VerifyReport& report);
// JSON (`json`) or CSV: kind, key, result, reason, differences.
void WriteVerifyReport(const VerifyReport& report, bool json, std::ostream& out);
// The format follows the file name (".json", otherwise CSV).
void WriteVerifyReportFile(const VerifyReport& report, const std::string& path);

}  // namespace impexp::transfer
