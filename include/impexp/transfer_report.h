#pragma once
// The outcome of every row a transfer sent, per-kind totals, and the report files.
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "impexp/import_plan.h"

namespace impexp::transfer {

enum class RowResult {
  kCreated,    // written into the target
  kPresent,    // already there, same values
  kDifferent,  // already there with other values; the target keeps its own
  kSkipped,    // not written: blank key, missing parent, unresolved reference
  kFailed,     // the database or a conversion refused it
};

const char* RowResultName(RowResult result);

struct RowOutcome {
  RowKind kind = RowKind::kProperty;
  int64_t source_id = 0;
  std::string key;
  int64_t target_id = 0;
  RowResult result = RowResult::kCreated;
  std::string reason;                    // why skipped or failed
  std::vector<std::string> differences;  // columns whose values differ (kDifferent)
  std::vector<std::string> warnings;     // references that resolve to nothing in the target
};

struct KindTotals {
  int64_t created = 0, present = 0, different = 0, skipped = 0, failed = 0, warnings = 0;
  int64_t rows() const { return created + present + different + skipped + failed; }
};

struct TransferReport {
  std::vector<RowOutcome> rows;
  bool dry_run = false;
  double seconds = 0;

  std::array<KindTotals, kRowKindCount> Totals() const;
  int64_t Failed() const;
};

// The summary table, one line per kind that had rows, and a total line.
void WriteSummary(const TransferReport& report, std::ostream& out);
// Every row's outcome; the format follows the file name (".json", otherwise CSV).
void WriteReportFile(const TransferReport& report, const std::string& path);

}  // namespace impexp::transfer
