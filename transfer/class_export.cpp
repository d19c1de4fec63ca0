#include "impexp/class_export.h"

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "component/frame/service_object_parts.h"
#include "impexp/object_context.h"
#include "impexp/pa_imp_exp_info.h"
#include "impexp/service_object.h"
#include "platform/ado/connection.h"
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

// One section's rows on their way to the file, their referenced ids noted on the way.
class SectionStream : public ado::RowSink {
 public:
  SectionStream(TransferWriter& writer, const std::string& key, ReferenceCollector& references)
      : file_(writer, key), key_(key), references_(references) {}
  void Begin(const std::vector<ado::FieldInfo>& fields) override {
    file_.Begin(fields);
    references_.Begin(key_, fields);
  }
  void Row(const com::Variant* values) override {
    file_.Row(values);
    references_.Row(values);
  }
  void End() override { file_.End(); }
  int64_t rows() const { return file_.rows(); }

 private:
  RecordsetStream file_;
  const std::string& key_;
  ReferenceCollector& references_;
};

}  // namespace

ClassExport ExportClass(host::Runtime& runtime, const std::string& dsn, int32_t payroll_class,
                        const Sections& sections, const std::string& dep_filter,
                        const std::string& emp_filter) {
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
  });
  return result;
}

std::vector<std::pair<std::string, int64_t>> ExportClassToStream(
    host::Runtime& runtime, const std::string& dsn, int32_t payroll_class, const Sections& sections,
    const std::string& dep_filter, const std::string& emp_filter, const ExportOrigin& origin,
    std::ostream& out) {
  tovan::Dictionary request = Request(payroll_class, sections, dep_filter, emp_filter);
  std::vector<std::pair<std::string, int64_t>> counts;
  TransferWriter writer(out, origin);
  ReferenceCollector collector;
  References references;
  exporting::PaImpExpInfo info;
  writer.BeginArray("recordsets");
  runtime.Call(host::TransactionAttribute::kSupported, [&] {
    info.ReadList(
        ReadOnlyDsn(dsn), request,
        [&](const std::string& key, ado::Connection& connection, const std::string& statement) {
          SectionStream stream(writer, key, collector);
          connection.Stream(statement, stream);
          counts.emplace_back(key, stream.rows());
        });
    auto connection = frame::ServiceObjectParts::DataSource(info)->Connection();
    references = collector.Read(*connection);
  });
  writer.EndArray();
  writer.WriteReferences(*ReferencesToList(references));
  writer.Finish();
  return counts;
}

std::vector<std::pair<std::string, int64_t>> ExportClassToFile(
    host::Runtime& runtime, const std::string& dsn, int32_t payroll_class, const Sections& sections,
    const std::string& dep_filter, const std::string& emp_filter, const ExportOrigin& origin,
    const std::string& path) {
  std::vector<std::pair<std::string, int64_t>> counts;
  WriteTransferFileWith(path, [&](std::ostream& out) {
    counts = ExportClassToStream(runtime, dsn, payroll_class, sections, dep_filter, emp_filter,
                                 origin, out);
  });
  return counts;
}

}  // namespace impexp::transfer
