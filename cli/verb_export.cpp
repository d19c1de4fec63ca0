// impexp export: runs GetList on the source database, hosted as the component runs, and
// writes the list with its origin to a transfer file.
#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/section_options.h"
#include "cli/verbs.h"
#include "platform/host/runtime.h"
#include "transfer/class_export.h"
#include "transfer/transfer_file.h"

namespace impexp::cli {

namespace {

struct ExportCommand {
  std::string from, output;
  int32_t payroll_class = 0;
  SectionOptions sections;
  std::string dep_filter, emp_filter;
  std::string language = "CHS";
  bool trace = false;
};

int RunExport(const ExportCommand& o) {
  const transfer::Sections sections = o.sections.Chosen();
  if (!o.dep_filter.empty() && !sections.dep) throw UsageError("--dep-filter needs --dep");
  if (!o.emp_filter.empty() && !sections.emp) throw UsageError("--emp-filter needs --emp");
  Database db = ResolveDatabase(o.from, o.language);

  std::unique_ptr<StderrTrace> trace;
  if (o.trace) trace = std::make_unique<StderrTrace>();
  host::Runtime runtime;
  const auto counts = transfer::ExportClassToFile(
      runtime, db.dsn, o.payroll_class, sections, o.dep_filter, o.emp_filter,
      transfer::MakeOrigin(o.payroll_class, sections.Names(), o.dep_filter, o.emp_filter),
      o.output);
  for (const auto& [key, rows] : counts)
    std::cout << fmt::format("{:<13}{:>8} row{}\n", key, rows, rows == 1 ? "" : "s");
  std::cout << fmt::format("exported class {} from {} to {}\n", o.payroll_class, db.display,
                           o.output);
  return kExitOk;
}

}  // namespace

void AddExportVerb(CLI::App& app, VerbRun& run) {
  auto o = std::make_shared<ExportCommand>();
  CLI::App* sub = app.add_subcommand(
      "export", "Export the base data of one payroll class to a transfer file (GetList)");
  sub->add_option("--from", o->from, "Source database file, or a property/connection string")
      ->required();
  sub->add_option("--class", o->payroll_class, "Payroll class to export (FClsID)")->required();
  AddSectionOptions(sub, o->sections);
  sub->add_option("--dep-filter", o->dep_filter,
                  "Extra SQL condition on departments (aliases a = t_pa_item, v = t_pa_ItemClsv)");
  sub->add_option("--emp-filter", o->emp_filter,
                  "Extra SQL condition on employees (aliases a = t_pa_item, v = t_pa_ItemClsv)");
  sub->add_option("-o,--output", o->output, "The transfer file to write")->required();
  sub->add_option("--lang", o->language, "Interface language for a database path")
      ->capture_default_str();
  sub->add_flag("--trace", o->trace, "Print every statement sent to stderr");
  sub->callback([o, &run] { run = [o] { return RunExport(*o); }; });
}

}  // namespace impexp::cli
