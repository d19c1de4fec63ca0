#pragma once
// A target payroll database for end-to-end import tests: a fresh database file in a
// temporary folder, import calls run through the transactional host, and plain reads
// of what the calls committed.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "impexp/pa_imp_exp_update.h"
#include "impexp/service_object.h"
#include "impexp/tovan_dictionary.h"
#include "impexp/variant.h"
#include "platform/ado/connection.h"
#include "tests/support/backends.h"
#include "tests/support/temp_folder.h"

namespace impexp::importing::testing {

using Method = bool (PaImpExpUpdate::*)(std::string_view, const tovan::Dictionary&);

// A row dictionary from key/value pairs, in the order given.
tovan::Dictionary Row(std::initializer_list<std::pair<const char*, com::Variant>> values);

class PayrollTarget {
 public:
  // The database is opened with the driver of `backend`.
  explicit PayrollTarget(const impexp::testing::Backend& backend = impexp::testing::kEmbedded);
  ~PayrollTarget();
  PayrollTarget(const PayrollTarget&) = delete;
  PayrollTarget& operator=(const PayrollTarget&) = delete;

  // The property string sDsn of the database.
  const std::string& dsn() const { return dsn_; }

  // Calls `method` for `row` as the host does (a transaction decided by the vote).
  bool Call(Method method, const tovan::Dictionary& row);
  // The object of the last Call, for its outcome record.
  const PaImpExpUpdate& object() const { return object_; }

  // Runs statements outside any import call (committed at once).
  void Exec(const std::string& sql);
  // Every row of `sql`, each value in its text form.
  std::vector<std::vector<std::string>> Rows(const std::string& sql);
  // The first value of the first row of `sql` as a whole number; 0 when no row.
  int64_t Id(const std::string& sql);
  // The declared type of `column` of `table` ("" when there is no such column), read
  // apart from the driver, which refuses SQLite's pragma functions from callers.
  std::string DeclaredType(const std::string& table, const std::string& column);

 private:
  impexp::testing::TempFolder folder_;
  std::string path_;
  std::string dsn_;
  PaImpExpUpdate object_;
  std::shared_ptr<ado::Connection> reader_;
};

}  // namespace impexp::importing::testing
