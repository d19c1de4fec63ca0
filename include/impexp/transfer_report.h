#pragma once
// The outcome of every row a transfer sent, per-kind totals, and the report files.
#include <array>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "impexp/error.h"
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

// A column whose value in the target differs from the row's: both values as shown to
// people (NULL for a missing value, texts quoted; links by the number or name they
// point at).
struct ColumnDifference {
  std::string column, source, target;
};

struct RowOutcome {
  RowKind kind = RowKind::kProperty;
  int64_t source_id = 0;
  std::string key;
  int64_t target_id = 0;  // 0: not known (written as empty in the reports)
  RowResult result = RowResult::kCreated;
  std::string reason;                         // why skipped or failed
  std::vector<ColumnDifference> differences;  // columns whose values differ (kDifferent)
  std::vector<std::string> warnings;          // references that resolve to nothing in the target
  com::DatabaseCode database_code;            // the database's code of a failure, if any
  std::string name;                   // the row's name beside a key that is a number; may be empty
  bool parent_brought_along = false;  // an ancestor department sent only as a tree node
};

struct KindTotals {
  int64_t created = 0, present = 0, different = 0, skipped = 0, failed = 0, warnings = 0;
  int64_t rows() const { return created + present + different + skipped + failed; }
};

// What a run was, for the head of the summary and the JSON report. The caller fills
// what the engine cannot know (where the rows came from); never a password.
struct RunDescription {
  std::string verb = "transfer";  // "transfer" or "import"
  std::string source;             // database path, connection string with passwords removed,
                                  // or transfer file
  std::string target;
  int32_t source_class = 0, target_class = 0;
  std::vector<std::string> sections;  // request keys: "Dep", "Emp", ...
  bool with_parents = false;          // ancestor departments outside the class came along
};

struct TransferReport {
  std::vector<RowOutcome> rows;
  bool dry_run = false;
  bool per_call = false;
  // Stopped on request between two calls: `rows` holds the rows done, the rest were not sent.
  bool interrupted = false;
  double seconds = 0;
  std::chrono::system_clock::time_point started, finished;
  RunDescription run;

  // "batched", "per call" or "dry run".
  const char* Mode() const;

  std::array<KindTotals, kRowKindCount> Totals() const;
  int64_t Failed() const;
};

// A line naming source, target, classes and mode; the summary table, one line per kind
// that had rows, and a total line; the time taken and the rows per second.
void WriteSummary(const TransferReport& report, std::ostream& out);
// The JSON form of the report file: the run (source, target, classes, sections, mode,
// times, version), the counts per kind and outcome and in total, and every row (a failed
// row's database code as "code": "SQLite 2067", DatabaseCode::Text()).
std::string ReportJson(const TransferReport& report);
// Every row's outcome; the format follows the file name (".json" or ".csv"; CSV columns
// kind, source_id, key, target_id, result, reason, differences, warnings, code (a failed
// row's database code, DatabaseCode::Text()), name, parent_brought_along ("yes" or
// empty)). The JSON form also carries the run: source, target, classes, sections, mode,
// times, version and the counts per kind and outcome. Unknown ids are written empty (null
// in JSON). `bom` starts a CSV file with a UTF-8 byte-order mark, for spreadsheets that
// otherwise read it in the system's code page. Throws UsageError for another extension.
void WriteReportFile(const TransferReport& report, const std::string& path, bool bom = false);
// True for a JSON report name, false for a CSV one; throws UsageError naming both
// extensions for any other name.
bool IsJsonReportPath(const std::string& path);
// Throws UsageError for a name IsJsonReportPath refuses, com::Error with the system's
// reason when `path` cannot be written; leaves an existing file as it is. Meant for
// before a run, so that it does not fail at the end.
void CheckReportPath(const std::string& path);

}  // namespace impexp::transfer
