// impexp export: runs GetList on the source database, hosted as the component runs, and
// writes the list with its origin to a transfer file.
#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/verbs.h"
#include "impexp/export/list_request.h"
#include "impexp/export/pa_imp_exp_info.h"
#include "platform/ado/recordset.h"
#include "platform/host/runtime.h"
#include "transfer/transfer_file.h"

namespace impexp::cli {

namespace {

struct ExportOptions {
  std::string from;
  exporting::ListRequest request;
  bool all = false;
  std::string output;
  std::string language = "CHS";
  bool trace = false;
};

int RunExport(ExportOptions o) {
  exporting::ListRequest& r = o.request;
  bool any_section = !r.Sections().empty();
  if (!any_section || o.all)
    r.dep = r.emp = r.bank = r.pa_item = r.formula = r.zero = r.tax = r.ref = true;
  if (!r.dep_filter.empty() && !r.dep) throw UsageError("--dep-filter needs --dep (or --all)");
  if (!r.emp_filter.empty() && !r.emp) throw UsageError("--emp-filter needs --emp (or --all)");
  Database db = ResolveDatabase(o.from, o.language);

  std::unique_ptr<StderrTrace> trace;
  if (o.trace) trace = std::make_unique<StderrTrace>();
  const tovan::Dictionary request = exporting::MakeListRequest(r);
  host::Runtime runtime;
  exporting::PaImpExpInfo info;
  std::shared_ptr<tovan::Dictionary> list = runtime.Call(
      host::TransactionAttribute::kSupported, [&] { return info.GetList(db.dsn, request); });
  transfer::WriteTransferFile(
      o.output, *list, transfer::MakeOrigin(r.cls, r.Sections(), r.dep_filter, r.emp_filter));

  for (const auto& [key, value] : list->Entries()) {
    int64_t rows = value.AsObjectOf<ado::Recordset>()->RecordCount();
    std::cout << fmt::format("{:<13}{:>8} row{}\n", key, rows, rows == 1 ? "" : "s");
  }
  std::cout << fmt::format("exported class {} from {} to {}\n", r.cls, db.display, o.output);
  return kExitOk;
}

}  // namespace

void AddExportVerb(CLI::App& app, VerbRun& run) {
  auto o = std::make_shared<ExportOptions>();
  CLI::App* sub = app.add_subcommand(
      "export", "Export the base data of one payroll class to a transfer file (GetList)");
  sub->add_option("--from", o->from, "Source database file, or a property/connection string")
      ->required();
  sub->add_option("--class", o->request.cls, "The payroll class (FClsID)")->required();
  sub->add_flag("--dep", o->request.dep, "Departments (DepItem, Dep)");
  sub->add_flag("--emp", o->request.emp, "Employees (EmpItem, Emp)");
  sub->add_flag("--bank", o->request.bank, "Banks (BankItem, Bank)");
  sub->add_flag("--pa-item", o->request.pa_item, "Payroll items (PaItem)");
  sub->add_flag("--formula", o->request.formula, "Formulas of the class (Formula)");
  sub->add_flag("--zero", o->request.zero, "Zero-setting rules of the class (Zero)");
  sub->add_flag("--tax", o->request.tax,
                "Tax data of the class (TaxInit, TaxPama, TaxPamaRef, TaxPaItem, TaxPaItemRef)");
  sub->add_flag("--ref", o->request.ref, "Reference types and codes (ItemRef, ItemRefType)");
  sub->add_flag("--all", o->all, "Every section (the default when no section is named)");
  sub->add_option("--dep-filter", o->request.dep_filter,
                  "Extra SQL condition on departments (aliases a = t_pa_item, v = t_pa_ItemClsv)");
  sub->add_option("--emp-filter", o->request.emp_filter,
                  "Extra SQL condition on employees (aliases a = t_pa_item, v = t_pa_ItemClsv)");
  sub->add_option("-o,--output", o->output, "The transfer file to write")->required();
  sub->add_option("--lang", o->language, "Interface language for the property string")
      ->capture_default_str();
  sub->add_flag("--trace", o->trace, "Print every statement sent to stderr");
  sub->callback([o, &run] { run = [o] { return RunExport(*o); }; });
}

}  // namespace impexp::cli
