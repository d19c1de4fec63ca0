// impexp verify: compares the rows a transfer of a class carries (the same sections and
// filters) with their counterparts in the target, by natural keys, and lists the
// differences; --report and --json give them all in the transfer report's style.
#include <fmt/format.h>
#include <unistd.h>

#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "cli/cli_support.h"
#include "cli/progress.h"
#include "cli/section_options.h"
#include "cli/target_options.h"
#include "cli/verbs.h"
#include "impexp/verify.h"
#include "transfer/class_plan.h"
#include "transfer/refusals.h"
#include "transfer/rollout.h"
#include "transfer/verify_report.h"

namespace impexp::cli {

namespace {

// On a terminal, the lines shown of each kind of row and finding; the rest are counted.
constexpr size_t kLinesOnATerminal = 20;

struct VerifyCommand {
  TargetOptions targets;
  std::string from, report;
  int32_t source_class = 0;
  int32_t target_class = 0;
  bool target_class_given = false;
  bool json = false, quiet = false;
  SectionOptions sections;
  std::string dep_filter, emp_filter;
};

// One line per finding; on a terminal at most kLinesOnATerminal of each kind of row and
// finding, then how many more there are and where they are.
std::string FindingLines(const std::vector<transfer::VerifyFinding>& findings, bool terminal,
                         const std::string& report) {
  std::string text;
  auto out = std::back_inserter(text);
  std::map<std::pair<transfer::RowKind, std::string>, size_t> shown, hidden;
  std::vector<std::pair<transfer::RowKind, std::string>> order;  // of the first hidden line
  for (const transfer::VerifyFinding& f : findings) {
    std::pair group{f.kind, std::string(f.result)};
    if (!terminal || shown[group] < kLinesOnATerminal) {
      ++shown[group];
      fmt::format_to(out, "{}\n", f.Line());
    } else if (hidden[group]++ == 0) {
      order.push_back(group);
    }
  }
  for (const auto& group : order)
    fmt::format_to(out, "{}, {}: {} more{}\n", transfer::RowKindName(group.first), group.second,
                   hidden[group], report.empty() ? ": use --report FILE" : " in the report");
  return text;
}

// "1234 rows compared, 0 differences, 0 missing, 0 rows without a counterpart".
std::string Counts(const transfer::VerifyResult& result) {
  auto count = [](size_t n, const char* one, const char* many) {
    return fmt::format("{} {}", n, n == 1 ? one : many);
  };
  return fmt::format("{} rows compared, {}, {} missing, {} without a counterpart",
                     result.rows_compared,
                     count(result.differences.size(), "difference", "differences"),
                     result.missing.size(), count(result.unmatched.size(), "row", "rows"));
}

// The report of comparing `from` with `to` as `o` asks.
transfer::VerifyReport ReportOf(const VerifyCommand& o, const transfer::VerifyOptions& options,
                                const Database& from, const Database& to, int32_t target_class,
                                const transfer::VerifyResult& result) {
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
  return report;
}

// Several targets, --jobs at a time: each one's findings, then a line per target.
int VerifySeveral(const VerifyCommand& o, const transfer::VerifyOptions& options,
                  const Database& from, const std::vector<Database>& targets,
                  int32_t target_class) {
  if (o.json) throw UsageError("--json takes one target; --report writes a file per target");
  transfer::RequireDistinctTargets(targets);
  std::vector<std::string> reports;
  if (!o.report.empty()) {
    reports = transfer::TargetReportPaths(o.report, targets);
    for (const std::string& path : reports) transfer::CheckReportPath(path);
  }
  struct Compared {
    std::string findings, line;
    bool agrees = false;
  };
  std::vector<Compared> compared(targets.size());
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  transfer::ForEachConcurrently(
      targets.size(), transfer::RolloutThreads(o.targets.jobs, targets.size()), [&](size_t i) {
        const std::string report_path = reports.empty() ? "" : reports[i];
        try {
          transfer::RequirePayrollTarget(targets[i]);
          transfer::VerifyResult result =
              transfer::Verify(from.dsn, o.source_class, targets[i].dsn, target_class, options);
          if (!report_path.empty())
            transfer::WriteVerifyReportFile(
                ReportOf(o, options, from, targets[i], target_class, result), report_path);
          compared[i].findings = FindingLines(transfer::FindingsOf(result), terminal, report_path);
          compared[i].line = Counts(result);
          compared[i].agrees = result.Agrees();
        } catch (const com::Error& e) {
          compared[i].line = "refused: " + e.description() + CodeSuffix(e.database_code());
        } catch (const std::exception& e) {
          compared[i].line = std::string("refused: ") + e.what();
        }
      });
  bool all_agree = true;
  for (size_t i = 0; i < targets.size(); ++i)
    if (!compared[i].findings.empty())
      fmt::print("{}:\n{}", targets[i].display, compared[i].findings);
  for (size_t i = 0; i < targets.size(); ++i) {
    fmt::print("verify {}: {}\n", targets[i].display, compared[i].line);
    all_agree = all_agree && compared[i].agrees;
  }
  return all_agree ? kExitOk : kExitFailed;
}

int RunVerify(const VerifyCommand& o) {
  transfer::RequireClassNumber(o.source_class, "--class");
  if (o.target_class_given) transfer::RequireClassNumber(o.target_class, "--to-class");
  transfer::VerifyOptions options;
  options.sections = o.sections.Chosen();
  transfer::RequireFilterSections(options.sections, o.dep_filter, o.emp_filter, "--dep", "--emp");
  options.dep_filter = o.dep_filter;
  options.emp_filter = o.emp_filter;
  Database from = ResolveDatabase(o.from);
  const std::vector<Database> targets = o.targets.Resolve();
  const Database& to = targets.front();
  int32_t target_class = o.target_class_given ? o.target_class : o.source_class;
  transfer::RequireSourceClass(from, o.source_class);
  if (targets.size() > 1) return VerifySeveral(o, options, from, targets, target_class);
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

  transfer::VerifyReport report = ReportOf(o, options, from, to, target_class, result);
  if (!o.report.empty()) transfer::WriteVerifyReportFile(report, o.report);
  if (o.json) {
    transfer::WriteVerifyReport(report, true, std::cout);
  } else {
    // Apart: what differs, what the target lacks, and what can have no counterpart.
    fmt::print("{}", FindingLines(transfer::FindingsOf(result), isatty(STDOUT_FILENO) == 1,
                                  o.report));
    fmt::print("verify: {}\n", Counts(result));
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
                    "kind are shown; --report and --json hold them all.\n"
                    "Several targets (--to A --to B, or --targets FILE): each one's findings, "
                    "then one line per target; --report writes one file per target named after "
                    "it; exit 0 only when every target agrees."};
  verb.Add("--from", &o->from, "Source database file, or a property/connection string")
      .Value("DB")
      .Required();
  AddTargetOptions(verb, o->targets, "Targets compared at a time (default: the number of cores)");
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
