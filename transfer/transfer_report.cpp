#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "impexp/error.h"
#include "impexp/transfer_file.h"
#include "platform/host/folder_file.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"
#include "transfer/database_name.h"
#include "transfer/outcome_groups.h"
#include "transfer/report_output.h"

namespace impexp::transfer {

// A cell a spreadsheet shows as text: one that would start a formula there (= + - @, or
// a tab or carriage return before one) gets an apostrophe in front, which the
// spreadsheet hides.
std::string CsvField(const std::string& text) {
  bool formula =
      !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
  std::string cell = formula ? "'" + text : text;
  if (cell.find_first_of(",\"\n\r") == std::string::npos) return cell;
  return text::QuoteDoubled(cell);
}

// The text with every byte that is not part of a UTF-8 sequence written as \xHH (a
// backslash, x and two hex digits), so that a JSON report can carry a key stored in
// another encoding and still tell its bytes.
std::string JsonSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    text::Utf8Character c = text::DecodeUtf8(text, at);
    if (c.well_formed) {
      out.append(text.substr(at, c.size));
    } else {
      for (size_t i = at; i < at + c.size; ++i)
        out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[i]));
    }
    at += c.size;
  }
  return out;
}

namespace {

// "YYYY-MM-DDTHH:MM:SS.fffZ"; empty for a time that was never set.
std::string UtcText(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  if (when == system_clock::time_point{}) return {};
  std::time_t seconds = system_clock::to_time_t(when);
  auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
}

// An id the reports write: empty when it is not known.
std::string IdText(int64_t id) { return id == 0 ? std::string() : std::to_string(id); }
nlohmann::ordered_json IdJson(int64_t id) {
  return id == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(id);
}

std::string DifferenceText(const ColumnDifference& d) {
  return fmt::format("{}: source {}, target {}", d.column, d.source, d.target);
}

KindTotals Sum(const std::array<KindTotals, kRowKindCount>& totals) {
  KindTotals all;
  for (const KindTotals& t : totals) {
    all.created += t.created;
    all.present += t.present;
    all.different += t.different;
    all.skipped += t.skipped;
    all.failed += t.failed;
    all.warnings += t.warnings;
  }
  return all;
}

nlohmann::ordered_json TotalsJson(const KindTotals& t) {
  return {{"created", t.created}, {"present", t.present}, {"different", t.different},
          {"skipped", t.skipped}, {"failed", t.failed},   {"warnings", t.warnings}};
}

std::string ClassText(const RunDescription& run) {
  if (run.source_class == run.target_class) return fmt::format("class {}", run.source_class);
  return fmt::format("class {} into class {}", run.source_class, run.target_class);
}

[[noreturn]] void CannotWrite(const std::string& path, int error) {
  throw com::Error(com::kErrInvalidArgument, "impexp.report",
                   "cannot write the report file " + path +
                       (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

}  // namespace

nlohmann::ordered_json GroupsJson(const TransferReport& report) {
  nlohmann::ordered_json groups = nlohmann::ordered_json::array();
  for (const OutcomeGroup& g : GroupOutcomes(report)) {
    nlohmann::ordered_json facts = nlohmann::ordered_json::array();
    for (const auto& fact : g.facts) facts.push_back(JsonSafe(fact));
    groups.push_back({{"outcome", GroupOutcomeName(g.outcome)},
                      {"kind", RowKindName(g.kind)},
                      {"count", g.count},
                      {"facts", std::move(facts)},
                      {"what", JsonSafe(g.what)},
                      {"next_step", JsonSafe(g.next_step)},
                      {"line", JsonSafe(g.Line())}});
  }
  return groups;
}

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

const char* TransferReport::Mode() const {
  return dry_run ? "dry run" : per_call ? "per call" : "batched";
}

int64_t TransferReport::Failed() const {
  int64_t failed = 0;
  for (const auto& row : rows) failed += row.result == RowResult::kFailed;
  return failed;
}

void WriteSummary(const TransferReport& report, std::ostream& out) {
  const RunDescription& run = report.run;
  if (!run.source.empty() || !run.target.empty())
    out << fmt::format("{} {} from {} to {}, {}\n", run.verb, ClassText(run), run.source,
                       run.target, report.Mode());
  auto line = [&](std::string_view kind, const auto& a, const auto& b, const auto& c, const auto& d,
                  const auto& e, const auto& f) {
    out << fmt::format("{:<20} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9}\n", kind, a, b, c, d, e, f);
  };
  line("kind", "created", "present", "different", "skipped", "failed", "warnings");
  auto totals = report.Totals();
  for (int k = 0; k < kRowKindCount; ++k) {
    const KindTotals& t = totals[static_cast<size_t>(k)];
    if (t.rows() == 0) continue;
    line(RowKindName(static_cast<RowKind>(k)), t.created, t.present, t.different, t.skipped,
         t.failed, t.warnings);
  }
  KindTotals all = Sum(totals);
  line("total", all.created, all.present, all.different, all.skipped, all.failed, all.warnings);
  double rate = report.seconds > 0 ? static_cast<double>(all.rows()) / report.seconds : 0;
  out << fmt::format("{} rows in {:.2f} s, {:.0f} rows/s{}{}\n", all.rows(), report.seconds, rate,
                     report.dry_run ? " (dry run: nothing was kept)" : "",
                     report.interrupted ? " (interrupted)" : "");
}

bool IsJsonReportPath(const std::string& path) {
  // A name without an extension stays a CSV report, as it always was.
  std::string extension = text::AsciiLower(std::filesystem::path(path).extension().string());
  if (extension == ".json") return true;
  if (extension.empty() || extension == ".csv") return false;
  throw UsageError("the report " + path +
                   " cannot be written: a report is a CSV file (.csv) or a JSON file (.json); "
                   "name it so");
}

void CheckReportPath(const std::string& path) {
  IsJsonReportPath(path);
  // Opened for appending, so that an existing report stays as it is until the run
  // writes its own; a file this check created is removed again.
  bool existed = std::filesystem::exists(path);
  errno = 0;
  std::ofstream probe(path, std::ios::binary | std::ios::app);
  if (!probe) CannotWrite(path, errno);
  probe.close();
  if (!existed) std::filesystem::remove(path);
}

std::string ReportJson(const TransferReport& report) {
  const RunDescription& run = report.run;
  auto totals = report.Totals();
  nlohmann::ordered_json counts = nlohmann::ordered_json::object();
  for (int k = 0; k < kRowKindCount; ++k) {
    const KindTotals& t = totals[static_cast<size_t>(k)];
    if (t.rows() > 0) counts[RowKindName(static_cast<RowKind>(k))] = TotalsJson(t);
  }
  counts["total"] = TotalsJson(Sum(totals));
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto& r : report.rows) {
    nlohmann::ordered_json row = {{"kind", RowKindName(r.kind)},
                                  {"source_id", IdJson(r.source_id)},
                                  {"key", JsonSafe(r.key)},
                                  {"target_id", IdJson(r.target_id)},
                                  {"result", RowResultName(r.result)}};
    if (!r.name.empty()) row["name"] = JsonSafe(r.name);
    if (r.parent_brought_along) row["parent_brought_along"] = true;
    if (!r.reason.empty()) row["reason"] = JsonSafe(r.reason);
    if (std::string code = r.database_code.Text(); !code.empty()) row["code"] = code;
    if (!r.differences.empty()) {
      nlohmann::ordered_json differences = nlohmann::ordered_json::array();
      for (const auto& d : r.differences)
        differences.push_back({{"column", JsonSafe(d.column)},
                               {"source", JsonSafe(d.source)},
                               {"target", JsonSafe(d.target)}});
      row["differences"] = std::move(differences);
    }
    if (!r.warnings.empty()) {
      nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
      for (const auto& w : r.warnings) warnings.push_back(JsonSafe(w));
      row["warnings"] = std::move(warnings);
    }
    rows.push_back(std::move(row));
  }
  nlohmann::ordered_json document = RunJson(run);
  document["with_parents"] = run.with_parents;
  document["mode"] = report.Mode();
  document["dry_run"] = report.dry_run;
  document["interrupted"] = report.interrupted;
  document["started_at"] = UtcText(report.started);
  document["finished_at"] = UtcText(report.finished);
  document["seconds"] = report.seconds;
  document["counts"] = std::move(counts);
  document["groups"] = GroupsJson(report);
  document["rows"] = std::move(rows);
  return document.dump(1);
}

nlohmann::ordered_json RunJson(const RunDescription& run) {
  return {{"impexp_version", ImpexpVersion()}, {"verb", run.verb},
          {"source", JsonSafe(run.source)},    {"target", JsonSafe(run.target)},
          {"source_class", run.source_class},  {"target_class", run.target_class},
          {"sections", run.sections}};
}

void WriteReport(const TransferReport& report, bool json, std::ostream& file, bool bom) {
  if (json) {
    file << ReportJson(report) << '\n';
  } else {
    // The columns added since the first version come last, so that readers by position
    // keep working.
    if (bom) file << "\xEF\xBB\xBF";
    file << "kind,source_id,key,target_id,result,reason,differences,warnings,code,name,"
            "parent_brought_along\n";
    for (const auto& r : report.rows) {
      std::vector<std::string> differences;
      for (const auto& d : r.differences) differences.push_back(DifferenceText(d));
      file << CsvField(RowKindName(r.kind)) << ',' << IdText(r.source_id) << ',' << CsvField(r.key)
           << ',' << IdText(r.target_id) << ',' << RowResultName(r.result) << ','
           << CsvField(r.reason) << ',' << CsvField(fmt::format("{}", fmt::join(differences, "; ")))
           << ',' << CsvField(fmt::format("{}", fmt::join(r.warnings, "; "))) << ','
           << CsvField(r.database_code.Text()) << ',' << CsvField(r.name) << ','
           << (r.parent_brought_along ? "yes" : "") << '\n';
    }
  }
}

void WriteReportFileWith(const std::string& path,
                         const std::function<void(std::ostream& out, bool json)>& write) {
  const bool json = IsJsonReportPath(path);
  // Written whole to a temporary file beside it and renamed, so that a failure never
  // leaves an empty or partial report where an earlier one was.
  try {
    host::WriteFileAt(path, true, [&](std::ostream& out) { write(out, json); });
  } catch (const host::FolderFileError& e) {
    throw com::Error(com::kErrInvalidArgument, "impexp.report",
                     "cannot write the report file " + path + ": " + e.reason());
  }
}

void WriteReportFile(const TransferReport& report, const std::string& path, bool bom) {
  WriteReportFileWith(path,
                      [&](std::ostream& out, bool json) { WriteReport(report, json, out, bom); });
}

}  // namespace impexp::transfer
