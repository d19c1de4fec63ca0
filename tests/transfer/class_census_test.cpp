// The census of a payroll database, checked against what the export of each class reads.
#include "transfer/class_census.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "impexp/class_export.h"
#include "impexp/error.h"
#include "impexp/host_runtime.h"
#include "impexp/import_plan.h"
#include "impexp/recordset.h"
#include "platform/ado/connection.h"
#include "sample/sample_database.h"
#include "schema/schema.h"
#include "tests/support/temp_folder.h"

namespace impexp::transfer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class ClassCensusTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = folder_.path(); }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  static std::string Dsn(const std::string& path) {
    return "ConnectString={Driver=SQLite;Database=" + path + "};Language=CHS";
  }
  impexp::testing::TempFolder folder_;
  fs::path dir_;
};

int64_t Rows(const tovan::Dictionary& list, const char* key) {
  auto rs = list.GetValue(key).AsObjectOf<ado::Recordset>();
  return rs ? rs->RecordCount() : -1;
}

TEST_F(ClassCensusTest, CountsWhatTheExportOfEachClassReads) {
  sample::SampleOptions options;
  options.employees = 40;
  sample::CreateSampleDatabase(Path("sample.db"), options);
  const std::string dsn = Dsn(Path("sample.db"));

  Census census = TakeCensus(dsn);
  std::vector<int32_t> numbers;
  for (const ClassCounts& c : census.classes) numbers.push_back(c.payroll_class);
  EXPECT_EQ(numbers, PayrollClasses(dsn));
  ASSERT_GE(census.classes.size(), 2u);

  host::Runtime runtime;
  for (const ClassCounts& c : census.classes) {
    SCOPED_TRACE("class " + std::to_string(c.payroll_class));
    ClassExport exported = ExportClass(runtime, dsn, c.payroll_class, Sections::All());
    const tovan::Dictionary& list = *exported.list;
    EXPECT_EQ(c.departments, Rows(list, "DepItem"));
    EXPECT_EQ(c.employees, Rows(list, "EmpItem"));
    EXPECT_EQ(c.formulas, Rows(list, "Formula"));
    EXPECT_EQ(c.zero_set_rules, Rows(list, "Zero"));
    EXPECT_EQ(c.tax_tables, Rows(list, "TaxPama"));
    EXPECT_EQ(c.tax_items, Rows(list, "TaxPaItem"));
    EXPECT_EQ(c.tax_inits, Rows(list, "TaxInit"));
    EXPECT_GT(c.employees, 0);

    ImportPlan plan = BuildImportPlan(list, exported.references, c.payroll_class);
    EXPECT_EQ(census.shared.banks, Rows(list, "BankItem"));
    EXPECT_EQ(census.shared.payroll_items, Rows(list, "PaItem"));
    EXPECT_EQ(census.shared.properties, static_cast<int64_t>(plan.CountOf(RowKind::kProperty)));
    EXPECT_EQ(census.shared.reference_types, Rows(list, "ItemRefType"));
    EXPECT_EQ(census.shared.reference_codes, Rows(list, "ItemRef"));
  }
}

TEST_F(ClassCensusTest, AnEmptyPayrollDatabaseHoldsNoClass) {
  schema::CreatePayrollDatabase(Path("empty.db"), false);
  Census census = TakeCensus(Dsn(Path("empty.db")));
  EXPECT_TRUE(census.classes.empty());
  EXPECT_EQ(census.shared.banks + census.shared.payroll_items + census.shared.properties +
                census.shared.reference_types + census.shared.reference_codes,
            0);
  EXPECT_NO_THROW(RequirePayrollDatabase(Dsn(Path("empty.db"))));
}

TEST_F(ClassCensusTest, ADatabaseWithoutThePayrollTablesIsRefusedWithTheWayToMakeOne) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Path("other.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "create table notes (body text)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  for (auto call : {+[](const std::string& d) { TakeCensus(d); },
                    +[](const std::string& d) { PayrollClasses(d); },
                    +[](const std::string& d) { RequirePayrollDatabase(d); }}) {
    try {
      call(Dsn(Path("other.db")));
      ADD_FAILURE() << "no error";
    } catch (const com::Error& e) {
      EXPECT_THAT(e.description(), HasSubstr("not a payroll database"));
      EXPECT_THAT(e.description(), HasSubstr("impexp init"));
    }
  }
}

}  // namespace
}  // namespace impexp::transfer
