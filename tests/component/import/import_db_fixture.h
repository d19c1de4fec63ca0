#pragma once
// A fresh payroll database file in a temp dir, the host to call the import methods in,
// and a plain connection to read back what a call committed. ImportDatabaseTest opens
// the file with the embedded driver; ImportBackendTest once per driver.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "impexp/host_runtime.h"
#include "impexp/pa_imp_exp_update.h"
#include "impexp/service_object.h"
#include "platform/ado/connection.h"
#include "schema/schema.h"
#include "tests/support/backends.h"
#include "tests/support/temp_folder.h"

namespace impexp::importing::testing {

using TempDir = impexp::testing::TempFolder;

class ImportDatabaseTest : public ::testing::Test {
 protected:
  ImportDatabaseTest() : db_path_((dir_.path() / "target.db").string()) {
    schema::CreatePayrollDatabase(db_path_, /*overwrite=*/true);
  }

  // The sDsn of the target database in `language`.
  std::string Dsn(const std::string& language = "CHS") const {
    return "ConnectString={" + ConnectString() + "};Language=" + language;
  }
  std::string ConnectString() const { return backend_->connection_string(db_path_); }

  // Runs one method call as the host runs it: in its own transaction, kept only on
  // SetComplete.
  template <class F>
  auto Call(F&& call) {
    return runtime_.Call(host::TransactionAttribute::kRequired, std::forward<F>(call));
  }

  // What is committed, read on a connection of its own.
  std::shared_ptr<ado::Recordset> Query(const std::string& sql) {
    if (!reader_) reader_ = ado::Connection::Open(ConnectString());
    auto rs = reader_->Execute(sql);
    if (rs->IsOpen() && rs->RecordCount() > 0) rs->MoveFirst();
    return rs;
  }
  // The first column of the first row; Empty when there is no row.
  com::Variant Scalar(const std::string& sql) {
    auto rs = Query(sql);
    if (!rs->IsOpen() || rs->RecordCount() == 0) return {};
    return rs->Value(0, 0);
  }
  // Runs a statement outside any import call, to prepare the target.
  void Exec(const std::string& sql) { Query(sql); }

  static tovan::Dictionary Row(std::initializer_list<std::pair<const char*, com::Variant>> values) {
    tovan::Dictionary dict;
    for (const auto& [key, value] : values) dict.SetValue(key, value);
    return dict;
  }

  // `row` without `key`.
  static tovan::Dictionary Without(const tovan::Dictionary& row, std::string_view key) {
    tovan::Dictionary copy;
    for (const auto& [k, value] : row.Entries())
      if (tovan::FoldCase(k) != tovan::FoldCase(key)) copy.SetValue(k, value);
    return copy;
  }

  const impexp::testing::Backend* backend_ = &impexp::testing::kEmbedded;
  TempDir dir_;  // removed after the host has closed its connections
  std::string db_path_;
  host::Runtime runtime_;
  std::shared_ptr<ado::Connection> reader_;
  PaImpExpUpdate update_;
};

// The same fixture with the driver as the test's parameter
// (IMPEXP_INSTANTIATE_FOR_EVERY_DRIVER).
class ImportBackendTest : public ImportDatabaseTest,
                          public ::testing::WithParamInterface<impexp::testing::Backend> {
 protected:
  ImportBackendTest() { backend_ = &GetParam(); }
};

}  // namespace impexp::importing::testing
