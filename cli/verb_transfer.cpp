// impexp transfer and impexp import: one payroll class into a target database, straight
// from a source database or from a transfer file, through the import methods, with a
// summary and a per-row report.
#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "cli/cli_support.h"
#include "cli/interruption.h"
#include "cli/outcome_lines.h"
#include "cli/progress.h"
#include "cli/rollout_lines.h"
#include "cli/section_options.h"
#include "cli/target_options.h"
#include "cli/transfer_progress.h"
#include "cli/verbs.h"
#include "impexp/error.h"
#include "impexp/transfer_engine.h"
#include "transfer/class_plan.h"
#include "transfer/refusals.h"
#include "transfer/rollout.h"
#include "transfer/target_access.h"

namespace impexp::cli {

namespace {

// The options every importing verb takes.
struct ImportOptions {
  // One or several target databases, plus the --jobs count that RunRolloutPlan uses.
  TargetOptions targets;
  std::string report;
  // While target_class_given is false, the planners get 0 in its place.
  int32_t target_class = 0;
  bool target_class_given = false;  // otherwise the class the rows came from
  int wait_seconds = 0;             // for another writer's lock on the target
  // Only RunPlan and RunRolloutPlan read these, apart from trace and quiet, which the reading step
  // also uses.
  bool dry_run = false, per_call = false, quiet = false, trace = false, verbose = false;
  bool strict = false, bom = false;
};

// Appended to the help notes of both the import and the transfer verb, after the shared database
// and class notes.
constexpr const char* kImportNotes =
    "The summary counts per kind the rows created, already present, present with other "
    "values (the target keeps its own), skipped and failed. --report writes one line per "
    "row: kind, source_id, key, target_id, result, reason, differences (each column with "
    "the source's and the target's value), warnings, code (a failed row's database code, "
    "\"SQLite 2067\"), name (beside a key that is a number), parent_brought_along (\"yes\" "
    "for a department brought by --with-parents); an id that is not known is empty.\n"
    "After the table, one line per cause of the rows skipped or failed and of the "
    "warnings, with its count and what to do next; stderr shows the first few failed rows "
    "of each cause (their statements only with --verbose or --trace), the report every "
    "one. Exit "
    "status 1 when a row failed, or with --strict when any row was skipped or failed or "
    "had a warning.\n"
    "Ctrl-C (or SIGTERM) stops between two calls: what the finished calls wrote is kept "
    "(nothing under --dry-run), the summary and report cover the rows done, and running "
    "the same command again finishes the job; exit status 130 (143 for SIGTERM). A second "
    "Ctrl-C stops at once and says how many rows the target keeps (those committed, every "
    "2,000 calls).\n"
    "Several targets (--to A --to B, or --targets FILE) each get the same rows, --jobs at a "
    "time, each on its own connection: a line per target shows its progress, one table what "
    "became of each, and --report writes one report per target named after it "
    "(report.csv: report-A.csv, report-B.csv). A target that cannot be reached or refuses "
    "does not stop the others. Exit status 0 only when every target succeeded; Ctrl-C "
    "stops every target, and running the same command again finishes them all.";

// Each Add stores a pointer into o, so o must outlive the verb; both callers hold o in a
// shared_ptr that the verb's run lambda captures.
void AddImportOptions(VerbSpec& verb, ImportOptions& o) {
  AddTargetOptions(verb, o.targets,
                   "Targets carried into at a time, each on its own connection (default: the "
                   "number of cores)");
  // Given records whether --to-class appeared, since the 0 it starts with is not a class number
  // (ClassNumber asks for 1 up).
  verb.Add("--to-class", &o.target_class, "Payroll class in the target (default: the source's)")
      .Given(&o.target_class_given)
      .Value("N")
      .ClassNumber();
  verb.Add("--dry-run", &o.dry_run, "Do all the work, then roll it back: the target is unchanged");
  verb.Add("--per-call", &o.per_call,
           "Give every call its own transaction (default: one transaction, a savepoint per "
           "call, committed every 2,000 calls)");
  verb.Add("--report", &o.report,
           "Write every row's outcome to FILE (JSON for a .json name, with the run's "
           "details; CSV for a .csv name or one without an extension)")
      .Value("FILE");
  verb.Add("--bom", &o.bom,
           "Start the CSV report with a UTF-8 byte-order mark, so that a spreadsheet reads "
           "Chinese names right");
  verb.Add("--strict", &o.strict, "Exit 1 when any row is skipped or failed or has a warning");
  // The bound and the help text come from the same constant, so the help and the refusal name the
  // same limit.
  verb.Add("--wait", &o.wait_seconds,
           "When another program is writing to the target, wait up to SECONDS for it once "
           "(default: stop at once)")
      .Value("SECONDS")
      .Number("a number of seconds from 0 to " + std::to_string(transfer::kLongestLockWait), 0,
              transfer::kLongestLockWait);
  verb.Add("-q,--quiet", &o.quiet, "No progress on stderr");
  verb.Add("-v,--verbose", &o.verbose, "Show the statement text of the failed rows on stderr");
  verb.Add("--trace", &o.trace, "Print every statement sent to stderr");
}

// What can be checked of several targets before any is read: none named twice, and
// every report's path. Each target's own checks come on its turn.
void CheckRolloutOptions(const ImportOptions& o, const std::vector<Database>& targets) {
  // Checks every target's derived report path up front, so a bad path stops the run before any
  // target is written, not partway through.
  transfer::RequireDistinctTargets(targets);
  if (!o.report.empty())
    for (const std::string& path : transfer::TargetReportPaths(o.report, targets))
      transfer::CheckReportPath(path);
}

// What can be checked before anything is written: the target (a payroll database this
// process can write, not held by another writer), the report's path.
void CheckImportOptions(const ImportOptions& o, const Database& to) {
  // Refuses a target that is not a payroll database before trying its lock; the lock check may
  // wait up to wait_seconds and announces the wait unless --quiet is set.
  transfer::RequirePayrollTarget(to);
  transfer::RequireWritableTarget(to, o.wait_seconds, [&] {
    if (!o.quiet)
      std::cerr << to.display << " is in use by another process; waiting up to "
                << o.wait_seconds << " s\n";
  });
  // A report path that cannot be written stops the run before the target changes.
  if (!o.report.empty()) transfer::CheckReportPath(o.report);
}

// Sends the plan to the target, prints the summary, writes the report; stops early when
// interrupted.
int RunPlan(transfer::PlannedRun planned, const Database& to, const ImportOptions& o) {
  Progress progress(!o.quiet);
  transfer::TransferOptions options;
  options.dry_run = o.dry_run;
  options.per_call = o.per_call;
  options.lock_wait_seconds = o.wait_seconds;
  options.target_name = to.display;
  // Built after dry_run, per_call, lock wait and target name are set, so it gets the options with
  // those values.
  options.progress = ShowTransferProgress(progress, planned.plan, options);
  // Polled by the engine between calls; the guard turns Ctrl-C or SIGTERM into a request instead
  // of ending the process.
  options.stop_requested = [] { return InterruptionGuard::Requested(); };
  std::unique_ptr<StderrTrace> trace;
  // Tracing lasts only while RunImport sends statements; the reset ends it before the summary, so
  // no traced line lands among the results.
  if (o.trace) trace = std::make_unique<StderrTrace>();
  transfer::TransferReport report = transfer::RunImport(planned.plan, to.dsn, options);
  trace.reset();
  progress.Finish();
  // The run's description moves from the plan into the report, so the summary and the report file
  // both carry it.
  report.run = std::move(planned.run);
  transfer::WriteSummary(report, std::cout);
  // Flushed before the stderr lines of PrintOutcomeGroups so that on one terminal the table comes
  // first.
  std::cout.flush();
  PrintOutcomeGroups(report, o.trace || o.verbose, o.report, std::cout, std::cerr);
  // Written even for an interrupted run; it then covers only the rows done.
  if (!o.report.empty()) transfer::WriteReportFile(report, o.report, o.bom);
  if (report.interrupted) {
    std::cout.flush();
    std::cerr << "interrupted: " << report.rows.size()
              << " rows done, run the same command again to finish\n";
    // 130 for Ctrl-C, 143 for SIGTERM, as the notes state; an interruption wins over any failure
    // count.
    return InterruptionGuard::ExitStatus();
  }
  // A failed row always fails the run; skipped rows and warnings do so only under --strict.
  if (report.Failed() > 0 || (o.strict && AnythingAmiss(report))) return kExitFailed;
  return kExitOk;
}

// Prints, after the table, each target's lines about the rows it did not write, every
// line after the target's name.
void PrintTargetGroups(const std::string& target, const transfer::TransferReport& report,
                       const std::string& report_path, bool statements) {
  // Captures the outcome lines in memory so that each one can get the target's name in front
  // before reaching the real streams.
  std::ostringstream out, err;
  PrintOutcomeGroups(report, statements, report_path, out, err);
  auto each_line = [&](const std::string& text, std::ostream& to) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) to << target << ": " << line << '\n';
  };
  each_line(out.str(), std::cout);
  std::cout.flush();
  each_line(err.str(), std::cerr);
}

// Sends the plan into every target, --jobs at a time, shows a line per target while
// they run and one table after; writes a report per target.
int RunRolloutPlan(transfer::PlannedRun planned, const std::vector<Database>& targets,
                   const ImportOptions& o, const Database* source) {
  // names, targets, outcomes, kept and reports all share one index per target.
  std::vector<std::string> names;
  for (const Database& target : targets) names.push_back(target.display);
  RolloutProgress progress(!o.quiet, names);
  transfer::RolloutOptions options;
  options.jobs = o.targets.jobs;
  options.transfer.dry_run = o.dry_run;
  options.transfer.per_call = o.per_call;
  options.transfer.lock_wait_seconds = o.wait_seconds;
  options.transfer.stop_requested = [] { return InterruptionGuard::Requested(); };
  options.run = std::move(planned.run);
  options.source = source;
  // The rows every target keeps should a second Ctrl-C end the process now.
  std::vector<std::atomic<int64_t>> kept(targets.size());
  // Read once here, so the progress callback can use it to compute what a batched run has
  // committed.
  const int64_t commit_every = options.transfer.commit_every;
  options.progress = [&](size_t i, const transfer::TransferProgress& p) {
    progress.Update(i, p);
    if (o.dry_run) return;
    // Batched runs commit in blocks: with commit_every 2000 and 4,500 calls done, 4,000 are kept;
    // per call, all 4,500. A dry run returns early, so its kept count stays 0.
    kept[i] = o.per_call ? p.done : p.done - p.done % commit_every;
    int64_t all = 0;
    // Sums the kept rows over all targets, so a second Ctrl-C reports the rows kept by every
    // target together.
    for (const auto& rows : kept) all += rows;
    InterruptionGuard::SetRowsKept(all);
  };
  // Shows on the target's line that it waits up to wait_seconds for another writer's lock.
  options.waiting = [&](size_t i) { progress.Waiting(i, o.wait_seconds); };
  options.finished = [&](size_t i, const transfer::TargetOutcome& outcome) {
    progress.Done(i, outcome);
  };
  // Wraps each target's work so that the trace object sits on the same thread that sends that
  // target's statements.
  if (o.trace)
    options.around = [](size_t, const std::function<void()>& work) {
      StderrTrace trace;  // statements are traced on the thread that sends them
      work();
    };
  std::vector<transfer::TargetOutcome> outcomes =
      transfer::RunRollout(planned.plan, targets, options);
  progress.Finish();

  // planned.run was moved into options.run above, so the description is read from there.
  const transfer::RunDescription& run = options.run;
  // The middle part names the target class only when it differs: source class 1 into target class
  // 2 adds " into class 2", and equal classes add nothing.
  std::cout << fmt::format("{} class {}{} from {} into {} targets, {}\n", run.verb,
                           run.source_class,
                           run.target_class == run.source_class
                               ? std::string()
                               : fmt::format(" into class {}", run.target_class),
                           run.source, targets.size(),
                           o.dry_run ? "dry run" : (o.per_call ? "per call" : "batched"));
  WriteRolloutSummary(names, outcomes, std::cout);
  std::vector<std::string> reports;
  // The same derived paths that CheckRolloutOptions checked, in target order.
  if (!o.report.empty()) reports = transfer::TargetReportPaths(o.report, targets);
  bool all_succeeded = true;
  size_t unfinished = 0;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const transfer::TargetOutcome& outcome = outcomes[i];
    // Only a target that ran has a report; one that could not be reached or refused shows only in
    // the summary table.
    if (outcome.state == transfer::TargetOutcome::State::kRan) {
      const std::string report_path = reports.empty() ? "" : reports[i];
      PrintTargetGroups(names[i], outcome.report, report_path, o.trace || o.verbose);
      if (!report_path.empty()) transfer::WriteReportFile(outcome.report, report_path, o.bom);
      if (o.strict && AnythingAmiss(outcome.report)) all_succeeded = false;
    }
    // Covers every state, so a target that never ran also makes the exit status 1.
    if (!outcome.Succeeded()) all_succeeded = false;
    // Counts targets still waiting and those that ran but stopped early; both are finished when
    // the same command runs again.
    if (outcome.state == transfer::TargetOutcome::State::kWaiting ||
        (outcome.state == transfer::TargetOutcome::State::kRan && outcome.report.interrupted))
      ++unfinished;
  }
  // Checked only after every report is written, so an interrupted rollout still leaves each ran
  // target's report behind.
  if (InterruptionGuard::Requested()) {
    std::cout.flush();
    std::cerr << "interrupted: " << unfinished << " of " << targets.size()
              << " targets not finished, run the same command again to finish\n";
    return InterruptionGuard::ExitStatus();
  }
  return all_succeeded ? kExitOk : kExitFailed;
}

struct TransferCommand {
  std::string from;
  int32_t source_class = 0;
  ImportOptions import;
  SectionOptions sections;
  std::string dep_filter, emp_filter;
  bool with_parents = false;
};

int RunTransfer(const TransferCommand& o) {
  // The argument checks come first, before either database is resolved or read.
  transfer::RequireClassNumber(o.source_class, "--class");
  // Checked only when given, since the 0 it starts with means the source's class.
  if (o.import.target_class_given)
    transfer::RequireClassNumber(o.import.target_class, "--to-class");
  const transfer::Sections sections = o.sections.Chosen();
  transfer::RequireFilterSections(sections, o.dep_filter, o.emp_filter, "--dep", "--emp");
  Database from = ResolveDatabase(o.from);
  const std::vector<Database> targets = o.import.targets.Resolve();
  // The plan is made against the first target even when there are several.
  const Database& to = targets.front();
  const bool several = targets.size() > 1;
  // The source-against-target check is made only for a single target; several targets go through
  // CheckRolloutOptions instead.
  if (!several) transfer::RequireDistinctDatabases(from, to);
  transfer::RequireSourceClass(from, o.source_class);
  if (several)
    CheckRolloutOptions(o.import, targets);
  else
    CheckImportOptions(o.import, to);

  // Held from reading the source until the run returns, so RunPlan and RunRolloutPlan can ask it
  // whether a stop was requested and which exit status that gives.
  InterruptionGuard interruption;
  // The lambda runs at once; its trace and reading progress end when it returns, before any row is
  // sent.
  transfer::PlannedRun planned = [&] {
    std::unique_ptr<StderrTrace> trace;
    if (o.import.trace) trace = std::make_unique<StderrTrace>();
    ReadingProgress reading(!o.import.quiet, "reading class " + std::to_string(o.source_class));
    return transfer::PlanFromDatabase(
        from, to, o.source_class, o.import.target_class_given ? o.import.target_class : 0, sections,
        o.dep_filter, o.emp_filter, [&](const char* step) { reading.Step(step); }, o.with_parents);
  }();
  // The source database goes along as the rollout's source; RunImportFile passes none.
  if (several) return RunRolloutPlan(std::move(planned), targets, o.import, &from);
  return RunPlan(std::move(planned), to, o.import);
}

struct ImportCommand {
  std::string file;
  ImportOptions import;
};

// The rows come from a file, so there is no source class and no source-against-target check; the
// file is checked before any target is.
int RunImportFile(const ImportCommand& o) {
  if (o.import.target_class_given)
    transfer::RequireClassNumber(o.import.target_class, "--to-class");
  const std::vector<Database> targets = o.import.targets.Resolve();
  const Database& to = targets.front();
  const bool several = targets.size() > 1;
  transfer::RequireTransferFile(o.file);
  if (several)
    CheckRolloutOptions(o.import, targets);
  else
    CheckImportOptions(o.import, to);

  InterruptionGuard interruption;
  transfer::PlannedRun planned = [&] {
    ReadingProgress reading(!o.import.quiet, "reading " + o.file);
    return transfer::PlanFromTransferFile(o.file, to,
                                          o.import.target_class_given ? o.import.target_class : 0,
                                          [&](const char* step) { reading.Step(step); });
  }();
  // No source database: the rows came from the transfer file.
  if (several) return RunRolloutPlan(std::move(planned), targets, o.import, nullptr);
  return RunPlan(std::move(planned), to, o.import);
}

}  // namespace

VerbSpec ImportVerb() {
  auto o = std::make_shared<ImportCommand>();
  VerbSpec verb{"import",
                "Import a transfer file (written by impexp export) into a target database",
                "impexp import class1.json --to target.db --report report.csv",
                std::string(kDatabaseNote) + "\n" + kClassNote + "\n" + kImportNotes};
  // The file must exist when the command line is parsed; RequireTransferFile checks it again
  // before anything is read.
  verb.Add("FILE", &o->file, "Transfer file written by impexp export").Required().ExistingFile();
  AddImportOptions(verb, o->import);
  verb.run = [o] { return RunImportFile(*o); };
  return verb;
}

VerbSpec TransferVerb() {
  auto o = std::make_shared<TransferCommand>();
  VerbSpec verb{"transfer", "Carry one payroll class from a source database into a target database",
                "impexp transfer --from source.db --to target.db --class 1 --report report.csv",
                std::string(kDatabaseNote) + "\n" + kClassNote + "\n" + kImportNotes};
  verb.Add("--from", &o->from, "Source database file, or a property/connection string")
      .Value("DB")
      .Required();
  verb.Add("--class", &o->source_class, "Payroll class to carry (FClsID)")
      .Required()
      .Value("N")
      .ClassNumber();
  AddImportOptions(verb, o->import);
  AddSectionOptions(verb, o->sections);
  // Goes to the planner as SQL; RequireFilterSections in RunTransfer checks it against the
  // sections that were chosen.
  verb.Add("--dep-filter", &o->dep_filter,
           "Extra SQL condition on departments (aliases a = t_pa_item, v = t_pa_ItemClsv)")
      .Value("SQL");
  verb.Add("--emp-filter", &o->emp_filter,
           "Extra SQL condition on employees (aliases a = t_pa_item, v = t_pa_ItemClsv)")
      .Value("SQL");
  // Only the transfer verb offers this; a transfer file's plan gets no parents flag.
  verb.Add("--with-parents", &o->with_parents,
           "Bring the departments above the class's departments and employees that the class "
           "does not hold, as tree nodes only: they join no payroll class in the target");
  verb.run = [o] { return RunTransfer(*o); };
  return verb;
}

}  // namespace impexp::cli
