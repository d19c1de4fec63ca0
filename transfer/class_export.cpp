#include "transfer/class_export.h"

#include "impexp/export/pa_imp_exp_info.h"
#include "impexp/frame/c_parse.h"
#include "platform/ado/connection.h"
#include "platform/com/object_context.h"
#include "transfer/references.h"

namespace impexp::transfer {

Sections Sections::All() { return {true, true, true, true, true, true, true, true}; }

bool Sections::Any() const {
  return dep || emp || bank || pa_item || formula || zero || tax || ref;
}

std::vector<std::string> Sections::Names() const {
  std::vector<std::string> names;
  const std::pair<bool, const char*> flags[] = {
      {dep, "Dep"},         {emp, "Emp"},   {bank, "Bank"}, {pa_item, "PaItem"},
      {formula, "Formula"}, {zero, "Zero"}, {tax, "Tax"},   {ref, "Ref"}};
  for (const auto& [set, name] : flags)
    if (set) names.emplace_back(name);
  return names;
}

ClassExport ExportClass(host::Runtime& runtime, const std::string& dsn, int32_t payroll_class,
                        const Sections& sections, const std::string& dep_filter,
                        const std::string& emp_filter) {
  tovan::Dictionary request;
  request.SetValue("ClsID", com::Variant(payroll_class));
  for (const auto& name : sections.Names()) request.SetValue(name, com::Variant(true));
  if (!dep_filter.empty()) request.SetValue("DepFilter", com::Variant(dep_filter));
  if (!emp_filter.empty()) request.SetValue("EmpFilter", com::Variant(emp_filter));

  ClassExport result;
  exporting::PaImpExpInfo info;
  runtime.Call(host::TransactionAttribute::kSupported, [&] {
    result.list = info.GetList(dsn, request);
    // The keys are read on the export's own kind of connection: dirty reads, so that
    // they see what the lists saw.
    auto connection = info.data_source()->Connection();
    result.references = CollectReferences(*connection, *result.list);
  });
  return result;
}

}  // namespace impexp::transfer
