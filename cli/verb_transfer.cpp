// impexp transfer: one payroll class straight from a source database into a target,
// through the export and import methods, with a per-row report.
#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/progress.h"
#include "cli/section_options.h"
#include "cli/verbs.h"
#include "transfer/class_export.h"
#include "transfer/import_plan.h"
#include "transfer/transfer_engine.h"
#include "transfer/transfer_file.h"

namespace impexp::cli {

namespace {

struct TransferCommand {
  std::string from, to, report;
  int32_t source_class = 0;
  int32_t target_class = -1;  // -1: the source class
  SectionOptions sections;
  std::string dep_filter, emp_filter;
  bool dry_run = false, per_call = false, quiet = false, trace = false;
};

int RunTransfer(const TransferCommand& o) {
  Database from = ResolveDatabase(o.from), to = ResolveDatabase(o.to);
  int32_t target_class = o.target_class < 0 ? o.source_class : o.target_class;
  std::unique_ptr<StderrTrace> trace;
  if (o.trace) trace = std::make_unique<StderrTrace>();
  transfer::ClassExport exported = [&] {
    host::Runtime runtime;
    return transfer::ExportClass(runtime, from.dsn, o.source_class, o.sections.Chosen(),
                                 o.dep_filter, o.emp_filter);
  }();
  transfer::ImportPlan plan =
      transfer::BuildImportPlan(*exported.list, exported.references, target_class);
  return RunPlan(plan, to, o.dry_run, o.per_call, o.quiet, o.report);
}

struct ImportCommand {
  std::string file, to, report;
  int32_t target_class = -1;  // -1: the class the file was exported from
  bool dry_run = false, per_call = false, quiet = false, trace = false;
};

int RunImportFile(const ImportCommand& o) {
  Database to = ResolveDatabase(o.to);
  transfer::TransferFile file = transfer::ReadTransferFile(o.file);
  int32_t target_class = o.target_class < 0 ? file.origin.payroll_class : o.target_class;
  std::unique_ptr<StderrTrace> trace;
  if (o.trace) trace = std::make_unique<StderrTrace>();
  transfer::ImportPlan plan = transfer::BuildImportPlan(
      *file.list, transfer::ReferencesFromList(*file.references), target_class);
  return RunPlan(plan, to, o.dry_run, o.per_call, o.quiet, o.report);
}

}  // namespace

int RunPlan(const transfer::ImportPlan& plan, const Database& to, bool dry_run, bool per_call,
            bool quiet, const std::string& report_path) {
  Progress progress(!quiet);
  transfer::TransferOptions options;
  options.dry_run = dry_run;
  options.per_call = per_call;
  options.progress = [&](const transfer::TransferProgress& p) {
    progress.Update(transfer::RowKindName(p.kind), p.done, p.total);
  };
  transfer::TransferReport report = transfer::RunImport(plan, to.dsn, options);
  progress.Finish();
  transfer::WriteSummary(report, std::cout);
  for (const auto& row : report.rows)
    if (row.result == transfer::RowResult::kFailed)
      std::cerr << "failed: " << transfer::RowKindName(row.kind) << " " << row.key << ": "
                << row.reason << '\n';
  if (!report_path.empty()) transfer::WriteReportFile(report, report_path);
  return report.Failed() > 0 ? kExitFailed : kExitOk;
}

void AddImportOptions(CLI::App* sub, std::string& to, int32_t& target_class, bool& dry_run,
                      bool& per_call, std::string& report, bool& quiet) {
  sub->add_option("--to", to, "Target database file, or a property/connection string")->required();
  sub->add_option("--to-class", target_class,
                  "Payroll class in the target (default: the source's)");
  sub->add_flag("--dry-run", dry_run,
                "Do all the work, then roll it back: the target is unchanged");
  sub->add_flag(
      "--per-call", per_call,
      "Give every call its own transaction (default: one transaction, a savepoint per call)");
  sub->add_option("--report", report, "Write every row's outcome to FILE (.json, else CSV)");
  sub->add_flag("-q,--quiet", quiet, "No progress on stderr");
}

void AddImportVerb(CLI::App& app, VerbRun& run) {
  auto o = std::make_shared<ImportCommand>();
  CLI::App* sub = app.add_subcommand("import", "Import a transfer file into a target database");
  sub->add_option("FILE", o->file, "Transfer file written by impexp export")
      ->required()
      ->check(CLI::ExistingFile);
  AddImportOptions(sub, o->to, o->target_class, o->dry_run, o->per_call, o->report, o->quiet);
  sub->add_flag("--trace", o->trace, "Print every statement sent to stderr");
  sub->callback([o, &run] { run = [o] { return RunImportFile(*o); }; });
}

void AddTransferVerb(CLI::App& app, VerbRun& run) {
  auto o = std::make_shared<TransferCommand>();
  CLI::App* sub = app.add_subcommand(
      "transfer", "Carry one payroll class from a source database into a target database");
  sub->add_option("--from", o->from, "Source database file, or a property/connection string")
      ->required();
  sub->add_option("--class", o->source_class, "Payroll class to export (FClsID)")->required();
  AddImportOptions(sub, o->to, o->target_class, o->dry_run, o->per_call, o->report, o->quiet);
  AddSectionOptions(sub, o->sections);
  sub->add_option("--dep-filter", o->dep_filter,
                  "Extra SQL condition on departments (aliases a, v)");
  sub->add_option("--emp-filter", o->emp_filter, "Extra SQL condition on employees (aliases a, v)");
  sub->add_flag("--trace", o->trace, "Print every statement sent to stderr");
  sub->callback([o, &run] { run = [o] { return RunTransfer(*o); }; });
}

}  // namespace impexp::cli
