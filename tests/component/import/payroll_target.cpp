#include "payroll_target.h"

#include <stdlib.h>

#include <filesystem>

#include "impexp/host_runtime.h"
#include "impexp/recordset.h"
#include "platform/ado/connection.h"
#include "schema/schema.h"
#include "tests/support/raw_database.h"

namespace impexp::importing::testing {

tovan::Dictionary Row(std::initializer_list<std::pair<const char*, com::Variant>> values) {
  tovan::Dictionary row;
  for (const auto& [key, value] : values) row.SetValue(key, value);
  return row;
}

PayrollTarget::PayrollTarget(const impexp::testing::Backend& backend) {
  path_ = folder_.File("target.db");
  schema::CreatePayrollDatabase(path_, true);
  dsn_ = "ConnectString={" + backend.connection_string(path_) + "};Language=CHS";
  reader_ = ado::Connection::Open(backend.connection_string(path_));
}

PayrollTarget::~PayrollTarget() { reader_.reset(); }

bool PayrollTarget::Call(Method method, const tovan::Dictionary& row) {
  host::Runtime runtime;
  return runtime.Call(host::TransactionAttribute::kRequired,
                      [&] { return (object_.*method)(dsn_, row); });
}

void PayrollTarget::Exec(const std::string& sql) { reader_->Execute(sql); }

std::vector<std::vector<std::string>> PayrollTarget::Rows(const std::string& sql) {
  auto rs = reader_->Execute(sql);
  std::vector<std::vector<std::string>> rows;
  for (int64_t r = 0; r < rs->RecordCount(); ++r) {
    std::vector<std::string> row;
    for (size_t c = 0; c < rs->Fields().size(); ++c) row.push_back(rs->Value(r, c).TextForm());
    rows.push_back(std::move(row));
  }
  return rows;
}

int64_t PayrollTarget::Id(const std::string& sql) {
  auto rs = reader_->Execute(sql);
  return rs->RecordCount() > 0 ? rs->Value(0, 0).ToInt32() : 0;
}

std::string PayrollTarget::DeclaredType(const std::string& table, const std::string& column) {
  impexp::testing::RawDatabase raw(path_, IMPEXP_SQLITE_EXTENSION);
  for (const auto& row :
       raw.Rows("select type from pragma_table_info('" + table + "') where name='" + column + "'"))
    return row.at("type").text.value_or("");
  return "";
}

}  // namespace impexp::importing::testing
