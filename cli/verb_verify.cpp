// impexp verify: compares the rows a transfer of a class carries (the same sections and
// filters) with their counterparts in the target, by natural keys, and lists the
// differences; --report and --json give them all in the transfer report's style.
#include <fmt/format.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <memory>

#include "cli/cli_support.h"
#include "cli/progress.h"
#include "cli/section_options.h"
#include "cli/verbs.h"
#include "impexp/verify.h"
#include "transfer/class_plan.h"
#include "transfer/refusals.h"
#include "transfer/verify_report.h"

namespace impexp::cli {

namespace {

// On a terminal, the lines shown of each kind of row and finding; the rest are counted.
constexpr size_t kLinesOnATerminal = 20;

struct VerifyCommand {
  std::string from, to, report;
  int32_t source_class = 0;
  int32_t target_class = 0;
  bool target_class_given = false;
  bool json = false, quiet = false;
  SectionOptions sections;
  std::string dep_filter, emp_filter;
};

// One line per finding; on a terminal at most kLinesOnATerminal of each kind of row and
// finding, then how many more there are and where they are.
void PrintFindings(const std::vector<transfer::VerifyFinding>& findings, bool terminal,
                   const std::string& report) {
  std::map<std::pair<transfer::RowKind, std::string>, size_t> shown, hidden;
  std::vector<std::pair<transfer::RowKind, std::string>> order;  // of the first hidden line
  for (const transfer::VerifyFinding& f : findings) {
    std::pair group{f.kind, std::string(f.result)};
    if (!terminal || shown[group] < kLinesOnATerminal) {
      ++shown[group];
      fmt::print("{}\n", f.Line());
    } else if (hidden[group]++ == 0) {
      order.push_back(group);
    }
  }
  for (const auto& group : order)
    fmt::print("{}, {}: {} more{}\n", transfer::RowKindName(group.first), group.second,
               hidden[group], report.empty() ? ": use --report FILE" : " in the report");
}

int RunVerify(const VerifyCommand& o) {
  transfer::RequireClassNumber(o.source_class, "--class");
  if (o.target_class_given) transfer::RequireClassNumber(o.target_class, "--to-class");
  transfer::VerifyOptions options;
  options.sections = o.sections.Chosen();
  transfer::RequireFilterSections(options.sections, o.dep_filter, o.emp_filter, "--dep", "--emp");
  options.dep_filter = o.dep_filter;
  options.emp_filter = o.emp_filter;
  Database from = ResolveDatabase(o.from), to = ResolveDatabase(o.to);
  int32_t target_class = o.target_class_given ? o.target_class : o.source_class;
  transfer::RequireSourceClass(from, o.source_class);
  transfer::RequirePayrollTarget(to);
  if (!o.report.empty()) transfer::CheckReportPath(o.report);

  transfer::VerifyResult result = [&] {
    ReadingProgress progress(!o.quiet, "verify class " + std::to_string(o.source_class));
    options.step = [&](const char* step) { progress.Step(step); };
    options.comparing = [&](int64_t done, int64_t total) {
      progress.Step(fmt::format("comparing {}/{}", done, total));
    };
    return transfer::Verify(from.dsn, o.source_class, to.dsn, target_class, options);
  }();

  transfer::VerifyReport report;
  report.run.verb = "verify";
  report.run.source = from.display;
  report.run.target = to.display;
  report.run.source_class = o.source_class;
  report.run.target_class = target_class;
  report.run.sections = options.sections.Names();
  report.dep_filter = o.dep_filter;
  report.emp_filter = o.emp_filter;
  report.result = &result;
  if (!o.report.empty()) transfer::WriteVerifyReportFile(report, o.report);
  if (o.json) {
    transfer::WriteVerifyReport(report, true, std::cout);
  } else {
    // Apart: what differs, what the target lacks, and what can have no counterpart.
    PrintFindings(transfer::FindingsOf(result), isatty(STDOUT_FILENO) == 1, o.report);
    auto count = [](size_t n, const char* one, const char* many) {
      return fmt::format("{} {}", n, n == 1 ? one : many);
    };
    fmt::print("verify: {} rows compared, {}, {} missing, {} without a counterpart\n",
               result.rows_compared, count(result.differences.size(), "difference", "differences"),
               result.missing.size(), count(result.unmatched.size(), "row", "rows"));
  }
  return result.Agrees() ? kExitOk : kExitFailed;
}

}  // namespace

VerbSpec VerifyVerb() {
  auto o = std::make_shared<VerifyCommand>();
  VerbSpec verb{"verify",
                "Compare a class's rows in the source with their counterparts in the target",
                "impexp verify --from source.db --to target.db --class 1 --emp-filter "
                "\"a.FNumber < '000100'\"",
                std::string(kDatabaseNote) + "\n" + kClassNote +
                    "\nGive the sections and filters the transfer was given: exactly the rows it "
                    "carried are compared. Exit 0 only when no row differs and none is missing "
                    "(rows that can have no counterpart, such as one skipped for a blank key, "
                    "are listed apart and do not count). On a terminal at most 20 lines of each "
                    "kind are shown; --report and --json hold them all."};
  verb.Add("--from", &o->from, "Source database file, or a property/connection string")
      .Value("DB")
      .Required();
  verb.Add("--to", &o->to, "Target database file, or a property/connection string")
      .Value("DB")
      .Required();
  verb.Add("--class", &o->source_class, "Payroll class in the source")
      .Required()
      .Value("N")
      .ClassNumber();
  verb.Add("--to-class", &o->target_class, "Payroll class in the target (default: the same)")
      .Given(&o->target_class_given)
      .Value("N")
      .ClassNumber();
  AddSectionOptions(verb, o->sections);
  verb.Add("--dep-filter", &o->dep_filter,
           "Extra SQL condition on departments, as given to the transfer (aliases a = t_pa_item, "
           "v = t_pa_ItemClsv)")
      .Value("SQL");
  verb.Add("--emp-filter", &o->emp_filter,
           "Extra SQL condition on employees, as given to the transfer (aliases a = t_pa_item, "
           "v = t_pa_ItemClsv)")
      .Value("SQL");
  verb.Add("--report", &o->report,
           "Write every finding to FILE (JSON for a .json name, with the run's details; CSV "
           "otherwise: kind, key, result, reason, differences)")
      .Value("FILE");
  verb.Add("--json", &o->json, "Write the findings as JSON to stdout instead of lines");
  verb.Add("-q,--quiet", &o->quiet, "No progress on stderr");
  verb.run = [o] { return RunVerify(*o); };
  return verb;
}

}  // namespace impexp::cli
