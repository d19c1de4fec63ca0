#include "transfer/transfer_report.h"

#include <fmt/format.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/com/error.h"

namespace impexp::transfer {

namespace {

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

const char* RowResultName(RowResult result) {
  switch (result) {
    case RowResult::kCreated:
      return "created";
    case RowResult::kPresent:
      return "present";
    case RowResult::kDifferent:
      return "different";
    case RowResult::kSkipped:
      return "skipped";
    case RowResult::kFailed:
      return "failed";
  }
  return "?";
}

std::array<KindTotals, kRowKindCount> TransferReport::Totals() const {
  std::array<KindTotals, kRowKindCount> totals{};
  for (const auto& row : rows) {
    KindTotals& t = totals[static_cast<size_t>(row.kind)];
    switch (row.result) {
      case RowResult::kCreated:
        ++t.created;
        break;
      case RowResult::kPresent:
        ++t.present;
        break;
      case RowResult::kDifferent:
        ++t.different;
        break;
      case RowResult::kSkipped:
        ++t.skipped;
        break;
      case RowResult::kFailed:
        ++t.failed;
        break;
    }
    t.warnings += static_cast<int64_t>(row.warnings.size());
  }
  return totals;
}

int64_t TransferReport::Failed() const {
  int64_t failed = 0;
  for (const auto& row : rows) failed += row.result == RowResult::kFailed;
  return failed;
}

void WriteSummary(const TransferReport& report, std::ostream& out) {
  auto line = [&](std::string_view kind, const auto& a, const auto& b, const auto& c, const auto& d,
                  const auto& e, const auto& f) {
    out << fmt::format("{:<20} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9}\n", kind, a, b, c, d, e, f);
  };
  line("kind", "created", "present", "different", "skipped", "failed", "warnings");
  KindTotals all;
  auto totals = report.Totals();
  for (int k = 0; k < kRowKindCount; ++k) {
    const KindTotals& t = totals[static_cast<size_t>(k)];
    if (t.rows() == 0) continue;
    line(RowKindName(static_cast<RowKind>(k)), t.created, t.present, t.different, t.skipped,
         t.failed, t.warnings);
    all.created += t.created;
    all.present += t.present;
    all.different += t.different;
    all.skipped += t.skipped;
    all.failed += t.failed;
    all.warnings += t.warnings;
  }
  line("total", all.created, all.present, all.different, all.skipped, all.failed, all.warnings);
  out << fmt::format("{} rows in {:.2f} s{}\n", all.rows(), report.seconds,
                     report.dry_run ? " (dry run: nothing was kept)" : "");
}

namespace {

std::vector<std::string> DifferenceTexts(const std::vector<ColumnDifference>& differences) {
  std::vector<std::string> texts;
  for (const auto& d : differences) texts.push_back(d.column + ": " + d.source + " -> " + d.target);
  return texts;
}

}  // namespace

void WriteReportFile(const TransferReport& report, const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file)
    throw com::Error(com::kErrInvalidArgument, "impexp.report",
                     "cannot write the report file " + path);
  bool json = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
  if (json) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& r : report.rows) {
      nlohmann::ordered_json row = {{"kind", RowKindName(r.kind)},
                                    {"source_id", r.source_id},
                                    {"key", r.key},
                                    {"target_id", r.target_id},
                                    {"result", RowResultName(r.result)}};
      if (!r.reason.empty()) row["reason"] = r.reason;
      if (!r.differences.empty()) {
        nlohmann::ordered_json differences = nlohmann::ordered_json::array();
        for (const auto& d : r.differences)
          differences.push_back({{"column", d.column}, {"source", d.source}, {"target", d.target}});
        row["differences"] = std::move(differences);
      }
      if (!r.warnings.empty()) row["warnings"] = r.warnings;
      rows.push_back(std::move(row));
    }
    file << nlohmann::ordered_json{{"dry_run", report.dry_run}, {"rows", rows}}.dump(1) << '\n';
  } else {
    file << "kind,source_id,key,target_id,result,reason,differences,warnings\n";
    for (const auto& r : report.rows)
      file << CsvField(RowKindName(r.kind)) << ',' << r.source_id << ',' << CsvField(r.key) << ','
           << r.target_id << ',' << RowResultName(r.result) << ',' << CsvField(r.reason) << ','
           << CsvField(Joined(DifferenceTexts(r.differences), "; ")) << ','
           << CsvField(Joined(r.warnings, "; ")) << '\n';
  }
  if (!file.flush())
    throw com::Error(com::kErrInvalidArgument, "impexp.report",
                     "cannot write the report file " + path);
}

}  // namespace impexp::transfer
