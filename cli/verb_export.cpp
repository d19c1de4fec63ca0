// impexp export: runs GetList on the source database, hosted as the component runs, and
// writes the list with its origin to a transfer file.
#include <fmt/format.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/progress.h"
#include "cli/section_options.h"
#include "cli/verbs.h"
#include "impexp/class_export.h"
#include "impexp/error.h"
#include "impexp/host_runtime.h"
#include "impexp/transfer_file.h"
#include "platform/ado/connection.h"
#include "transfer/class_plan.h"
#include "transfer/refusals.h"
#include "transfer/row_kinds.h"

namespace impexp::cli {

namespace {

// What the rows of recordset `key` of the file are, in the summary's words: "department",
// "department (details)", "department (above the class)".
std::string RowsCalled(const std::string& key) {
  for (const transfer::RowKindInfo& kind : transfer::RowKinds()) {
    auto is = [&](const char* list) { return list && key == list; };
    if (is(kind.list)) return kind.name;
    if (is(kind.detail_list)) return std::string(kind.name) + " (details)";
    if (is(kind.ancestors_list)) return std::string(kind.name) + " (above the class)";
    if (is(kind.ancestors_detail_list)) return std::string(kind.name) + " (above the class, details)";
  }
  return key;
}

struct ExportCommand {
  std::string from, output;
  int32_t payroll_class = 0;
  SectionOptions sections;
  std::string dep_filter, emp_filter;
  std::string language = "CHS";
  bool force = false, quiet = false, trace = false, with_parents = false;
};

int RunExport(const ExportCommand& o) {
  transfer::RequireClassNumber(o.payroll_class, "--class");
  const transfer::Sections sections = o.sections.Chosen();
  transfer::RequireFilterSections(sections, o.dep_filter, o.emp_filter, "--dep", "--emp");
  Database db = ResolveDatabase(o.from, o.language);
  std::error_code ec;
  if (!o.force && std::filesystem::exists(o.output, ec))
    throw com::Error(com::kErrInvalidArgument, "impexp",
                     o.output + " exists already; give --force to replace it");
  transfer::RequireSourceClass(db, o.payroll_class);

  std::unique_ptr<StderrTrace> trace;
  if (o.trace) trace = std::make_unique<StderrTrace>();
  // The rows go to the file as they are read: one phase.
  ReadingProgress reading(!o.quiet,
                          "exporting class " + std::to_string(o.payroll_class) + " to " + o.output);
  host::Runtime runtime;
  const auto counts = transfer::ExportClassToFile(
      runtime, db.dsn, o.payroll_class, sections, o.dep_filter, o.emp_filter,
      transfer::MakeOrigin(o.payroll_class, sections.Names(), o.dep_filter, o.emp_filter), o.output,
      o.with_parents);
  for (const auto& [key, rows] : counts)
    fmt::print("{:<36}{:>8} row{}\n", RowsCalled(key), rows, rows == 1 ? "" : "s");
  fmt::print("exported class {} from {} to {}\n", o.payroll_class, db.display, o.output);
  return kExitOk;
}

}  // namespace

VerbSpec ExportVerb() {
  auto o = std::make_shared<ExportCommand>();
  VerbSpec verb{"export", "Export the base data of one payroll class to a transfer file",
                "impexp export --from source.db --class 1 -o class1.json",
                std::string(kDatabaseNote) + "\n" + kClassNote +
                    "\nThe transfer file is JSON (docs/transfer-file.md): the recordsets the "
                    "export method GetList returns, with where they came from."};
  verb.Add("--from", &o->from, "Source database file, or a property/connection string")
      .Value("DB")
      .Required();
  verb.Add("--class", &o->payroll_class, "Payroll class to export (FClsID)")
      .Required()
      .Value("N")
      .ClassNumber();
  AddSectionOptions(verb, o->sections);
  verb.Add("--dep-filter", &o->dep_filter,
           "Extra SQL condition on departments (aliases a = t_pa_item, v = t_pa_ItemClsv)")
      .Value("SQL");
  verb.Add("--emp-filter", &o->emp_filter,
           "Extra SQL condition on employees (aliases a = t_pa_item, v = t_pa_ItemClsv)")
      .Value("SQL");
  verb.Add("-o,--output", &o->output, "The transfer file to write").Value("FILE").Required();
  verb.Add("--with-parents", &o->with_parents,
           "Also write the departments above the class's departments and employees that the "
           "class does not hold (DepParentItem, DepParent); an import brings them as tree "
           "nodes only");
  verb.Add("--force", &o->force, "Replace the output file when it exists");
  verb.Add("--lang", &o->language, "Interface language for a database path").ShowDefault();
  verb.Add("-q,--quiet", &o->quiet, "No progress on stderr");
  verb.Add("--trace", &o->trace, "Print every statement sent to stderr");
  verb.run = [o] { return RunExport(*o); };
  return verb;
}

}  // namespace impexp::cli
