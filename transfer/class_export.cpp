#include "impexp/class_export.h"

#include <optional>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "component/frame/service_object_parts.h"
#include "impexp/object_context.h"
#include "impexp/pa_imp_exp_info.h"
#include "impexp/service_object.h"
#include "platform/ado/connection.h"
#include "transfer/parent_departments.h"
#include "transfer/references.h"
#include "transfer/target_access.h"
#include "transfer/transfer_writer.h"

namespace impexp::transfer {

namespace {

tovan::Dictionary Request(int32_t payroll_class, const Sections& sections,
                          const std::string& dep_filter, const std::string& emp_filter) {
  tovan::Dictionary request;
  request.SetValue("ClsID", com::Variant(payroll_class));
  for (const auto& name : sections.Names()) request.SetValue(name, com::Variant(true));
  if (!dep_filter.empty()) request.SetValue("DepFilter", com::Variant(dep_filter));
  if (!emp_filter.empty()) request.SetValue("EmpFilter", com::Variant(emp_filter));
  return request;
}

// One section's rows on their way to the file, their referenced ids noted on the way,
// and the numbers of the class's departments (for the departments above them).
class SectionStream : public ado::RowSink {
 public:
  SectionStream(TransferWriter& writer, const std::string& key, ReferenceCollector& references,
                std::vector<std::string>& department_numbers)
      : file_(writer, key),
        key_(key),
        references_(references),
        department_numbers_(department_numbers) {}
  void Begin(const std::vector<ado::FieldInfo>& fields) override {
    file_.Begin(fields);
    references_.Begin(key_, fields);
    number_column_.reset();
    if (tovan::FoldCase(key_) == tovan::FoldCase("DepItem"))
      for (size_t i = 0; i < fields.size(); ++i)
        if (tovan::FoldCase(fields[i].name) == tovan::FoldCase("FNumber")) number_column_ = i;
  }
  void Row(const com::Variant* values) override {
    file_.Row(values);
    references_.Row(values);
    if (number_column_) {
      const com::Variant& number = values[*number_column_];
      if (!number.IsNull() && !number.IsEmpty()) department_numbers_.push_back(number.ToText());
    }
  }
  void End() override { file_.End(); }
  int64_t rows() const { return file_.rows(); }

 private:
  RecordsetStream file_;
  const std::string& key_;
  ReferenceCollector& references_;
  std::vector<std::string>& department_numbers_;
  std::optional<size_t> number_column_;
};

// A recordset read whole, written to the file as section `key`; returns its rows.
int64_t WriteSection(TransferWriter& writer, const std::string& key, const ado::Recordset& rs) {
  RecordsetStream file(writer, key);
  file.Begin(rs.Fields());
  std::vector<com::Variant> row;
  for (int64_t r = 0; r < rs.RecordCount(); ++r) {
    rs.ReadRow(r, row);
    file.Row(row.data());
  }
  file.End();
  return file.rows();
}

}  // namespace

ClassExport ExportClass(host::Runtime& runtime, const std::string& dsn, int32_t payroll_class,
                        const Sections& sections, const std::string& dep_filter,
                        const std::string& emp_filter, bool with_parents) {
  tovan::Dictionary request = Request(payroll_class, sections, dep_filter, emp_filter);
  ClassExport result;
  exporting::PaImpExpInfo info;
  runtime.Call(host::TransactionAttribute::kSupported, [&] {
    // A source is only read: its file is opened so that nothing is written to it or left
    // beside it.
    result.list = info.GetList(ReadOnlyDsn(dsn), request);
    // The keys are read on the export's own kind of connection: dirty reads, so that
    // they see what the lists saw.
    auto connection = frame::ServiceObjectParts::DataSource(info)->Connection();
    result.references = CollectReferences(*connection, *result.list);
    if (with_parents) AddParentDepartments(*connection, result.references, *result.list);
  });
  return result;
}

std::vector<std::pair<std::string, int64_t>> ExportClassToStream(
    host::Runtime& runtime, const std::string& dsn, int32_t payroll_class, const Sections& sections,
    const std::string& dep_filter, const std::string& emp_filter, const ExportOrigin& origin,
    std::ostream& out, bool with_parents) {
  tovan::Dictionary request = Request(payroll_class, sections, dep_filter, emp_filter);
  std::vector<std::pair<std::string, int64_t>> counts;
  TransferWriter writer(out, origin);
  ReferenceCollector collector;
  References references;
  std::vector<std::string> department_numbers;
  exporting::PaImpExpInfo info;
  writer.BeginArray("recordsets");
  runtime.Call(host::TransactionAttribute::kSupported, [&] {
    info.ReadList(
        ReadOnlyDsn(dsn), request,
        [&](const std::string& key, ado::Connection& connection, const std::string& statement) {
          SectionStream stream(writer, key, collector, department_numbers);
          connection.Stream(statement, stream);
          counts.emplace_back(key, stream.rows());
        });
    auto connection = frame::ServiceObjectParts::DataSource(info)->Connection();
    references = collector.Read(*connection);
    if (!with_parents) return;
    ParentDepartmentRows parents =
        ReadParentDepartments(*connection, department_numbers, references);
    if (!parents.items) return;
    counts.emplace_back(kParentDepartmentItems,
                        WriteSection(writer, kParentDepartmentItems, *parents.items));
    counts.emplace_back(kParentDepartments,
                        WriteSection(writer, kParentDepartments, *parents.details));
  });
  writer.EndArray();
  writer.WriteReferences(*ReferencesToList(references));
  writer.Finish();
  return counts;
}

std::vector<std::pair<std::string, int64_t>> ExportClassToFile(
    host::Runtime& runtime, const std::string& dsn, int32_t payroll_class, const Sections& sections,
    const std::string& dep_filter, const std::string& emp_filter, const ExportOrigin& origin,
    const std::string& path, bool with_parents) {
  std::vector<std::pair<std::string, int64_t>> counts;
  WriteTransferFileWith(path, [&](std::ostream& out) {
    counts = ExportClassToStream(runtime, dsn, payroll_class, sections, dep_filter, emp_filter,
                                 origin, out, with_parents);
  });
  return counts;
}

}  // namespace impexp::transfer
