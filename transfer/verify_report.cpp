/*
 * Turns a verify result into findings, one per source row and kind of finding, and writes them as
 * text lines, JSON or CSV. FindingsOf merges the result's three lists by row place, and Line, the
 * JSON writer and the CSV writer all read from those findings. Findings keep pointers into the
 * VerifyResult's difference vectors, so that result must outlive them and must not change while
 * they are in use.
 */
#include "transfer/verify_report.h"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "transfer/report_output.h"

namespace impexp::transfer {

namespace {

constexpr const char* kDifferent = "different";
constexpr const char* kMissing = "missing";
constexpr const char* kNoCounterpart = "no counterpart";

// With no column, the difference's own text is used. Otherwise it reads, for example, "FName:
// source a, target b".
std::string DifferenceText(const VerifyDifference& d) {
  return d.column.empty() ? d.what
                          : fmt::format("{}: source {}, target {}", d.column, d.source, d.target);
}

// Every kind that has a finding gets all three results, zeros included, so a reader always finds
// the same keys. Kinds come out in RowKind order, followed by "total". For example, two employee
// differences give employee {different: 2, missing: 0, no counterpart: 0}.
nlohmann::ordered_json CountsJson(const std::vector<VerifyFinding>& findings) {
  std::map<RowKind, std::map<std::string, int64_t>> per_kind;
  std::map<std::string, int64_t> total = {{kDifferent, 0}, {kMissing, 0}, {kNoCounterpart, 0}};
  for (const VerifyFinding& f : findings) {
    auto& counts = per_kind[f.kind];
    if (counts.empty()) counts = {{kDifferent, 0}, {kMissing, 0}, {kNoCounterpart, 0}};
    ++counts[f.result];
    ++total[f.result];
  }
  // The map is taken by non-const reference because its operator[] can insert. Each key is already
  // seeded, so nothing new is added here.
  auto ordered = [](std::map<std::string, int64_t>& counts) {
    return nlohmann::ordered_json{{kDifferent, counts[kDifferent]},
                                  {kMissing, counts[kMissing]},
                                  {kNoCounterpart, counts[kNoCounterpart]}};
  };
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (auto& [kind, counts] : per_kind) json[RowKindName(kind)] = ordered(counts);
  json["total"] = ordered(total);
  return json;
}

}  // namespace

std::string VerifyFinding::Line() const {
  std::string head = fmt::format("{} {}: ", RowKindName(kind), key);
  // result points at one of the three constants, so it is compared as text rather than as a
  // pointer.
  if (std::string_view(result) == kMissing) return head + "missing in the target";
  if (std::string_view(result) == kNoCounterpart) return head + "no counterpart: " + reason;
  std::vector<std::string> whats;
  for (const VerifyDifference* d : differences) whats.push_back(d->what);
  return head + fmt::format("{}", fmt::join(whats, "; "));
}

std::vector<VerifyFinding> FindingsOf(const VerifyResult& result) {
  // By place, then finding: a row's differences, its being missing, why it has no
  // counterpart.
  std::map<std::pair<size_t, int>, VerifyFinding> by_place;
  // order keeps a row's findings in a fixed sequence when they share a row: different, then
  // missing, then no counterpart. A row's several differences collect into one finding, and its
  // unmatched reasons are joined with "; ".
  auto add = [&](const std::vector<VerifyDifference>& found, int order, const char* what) {
    for (const VerifyDifference& d : found) {
      VerifyFinding& f = by_place[{d.row, order}];
      f.kind = d.kind;
      f.key = d.key;
      f.result = what;
      if (order == 0)
        f.differences.push_back(&d);
      else if (order == 2)  // a missing row needs no reason beyond its result
        f.reason = f.reason.empty() ? d.what : f.reason + "; " + d.what;
    }
  };
  add(result.differences, 0, kDifferent);
  add(result.missing, 1, kMissing);
  add(result.unmatched, 2, kNoCounterpart);
  std::vector<VerifyFinding> findings;
  findings.reserve(by_place.size());
  // The map is ordered by row, then order, so the findings come out in row order.
  for (auto& [place, f] : by_place) findings.push_back(std::move(f));
  return findings;
}

std::string VerifyReportJson(const VerifyReport& report) {
  const RunDescription& run = report.run;
  // report.result must be set; it is dereferenced without a check.
  const VerifyResult& result = *report.result;
  std::vector<VerifyFinding> findings = FindingsOf(result);
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const VerifyFinding& f : findings) {
    nlohmann::ordered_json row = {
        {"kind", RowKindName(f.kind)}, {"key", JsonSafe(f.key)}, {"result", f.result}};
    if (!f.reason.empty()) row["reason"] = JsonSafe(f.reason);
    if (!f.differences.empty()) {
      nlohmann::ordered_json differences = nlohmann::ordered_json::array();
      for (const VerifyDifference* d : f.differences)
        differences.push_back({{"column", JsonSafe(d->column)},
                               {"source", JsonSafe(d->source)},
                               {"target", JsonSafe(d->target)}});
      row["differences"] = std::move(differences);
    }
    rows.push_back(std::move(row));
  }
  // The filters are written only when they were given.
  nlohmann::ordered_json document = RunJson(run);
  if (!report.dep_filter.empty()) document["dep_filter"] = JsonSafe(report.dep_filter);
  if (!report.emp_filter.empty()) document["emp_filter"] = JsonSafe(report.emp_filter);
  document["agrees"] = result.Agrees();
  document["rows_compared"] = result.rows_compared;
  document["counts"] = CountsJson(findings);
  document["rows"] = std::move(rows);
  // Pretty-printed with an indent of one space.
  return document.dump(1);
}

void WriteVerifyReport(const VerifyReport& report, bool json, std::ostream& out) {
  if (json) {
    out << VerifyReportJson(report) << '\n';
    return;
  }
  // result is written without CSV quoting because it is always one of three fixed words with no
  // comma.
  out << "kind,key,result,reason,differences\n";
  for (const VerifyFinding& f : FindingsOf(*report.result)) {
    std::vector<std::string> differences;
    for (const VerifyDifference* d : f.differences) differences.push_back(DifferenceText(*d));
    out << CsvField(RowKindName(f.kind)) << ',' << CsvField(f.key) << ',' << f.result << ','
        << CsvField(f.reason) << ',' << CsvField(fmt::format("{}", fmt::join(differences, "; ")))
        << '\n';
  }
}

void WriteVerifyReportFile(const VerifyReport& report, const std::string& path) {
  // The writer gets the json flag from WriteReportFileWith, which chooses the format from the
  // path.
  WriteReportFileWith(path,
                      [&](std::ostream& out, bool json) { WriteVerifyReport(report, json, out); });
}

}  // namespace impexp::transfer
