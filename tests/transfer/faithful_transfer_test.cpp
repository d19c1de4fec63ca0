// The transfer on data with NULLs and lost values: no row fails for a NULL, a value that
// could not be written is named on its row, and an existing row's links and NULLs are
// compared for what they are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "impexp/class_export.h"
#include "impexp/host_runtime.h"
#include "impexp/import_plan.h"
#include "impexp/transfer_engine.h"
#include "platform/ado/connection.h"
#include "sample/sample_database.h"
#include "schema/schema.h"
#include "tests/support/temp_folder.h"

namespace impexp::transfer {
namespace {

namespace fs = std::filesystem;

class FaithfulTransferTest : public impexp::testing::SourceAndTargetTest {
 protected:
  FaithfulTransferTest() : SourceAndTargetTest(40) {}

  void Exec(const char* name, const std::string& sql) {
    ado::Connection::Open(ConnectString(name))->Execute(sql);
  }
  com::Variant Scalar(const char* name, const std::string& sql) {
    auto rs = ado::Connection::Open(ConnectString(name))->Execute(sql);
    if (rs->RecordCount() == 0) return {};
    return rs->Value(0, 0);
  }

  TransferReport Transfer() {
    host::Runtime runtime;
    ClassExport exported = ExportClass(runtime, Dsn("source.db"), 1, Sections::All());
    return RunImport(BuildImportPlan(*exported.list, exported.references, 1), Dsn("target.db"), {});
  }

  static const RowOutcome* Find(const TransferReport& report, RowKind kind,
                                const std::string& key) {
    for (const auto& r : report.rows)
      if (r.kind == kind && r.key == key) return &r;
    return nullptr;
  }
};

// Five employees with a NULL money property (and NULLs in their own columns) are written,
// not failed, and keep their NULLs; a second run finds them equal.
TEST_F(FaithfulTransferTest, NullPropertyValuesFailNoRowAndCompareEqual) {
  Exec("source.db",
       "update t_pa_personal set F_102=null, F_103=null, F_104=null, FNote=null, FPositionIndex="
       "null, FItemDepID=null where (select count(*) from t_pa_personal p where p.FItemID <= "
       "t_pa_personal.FItemID) <= 5");
  Exec("source.db", "update t_pa_bankname set FLong=null, F_101=null");
  Exec("source.db", "update t_PA_Item set FLevel=null, FDetail=null where FItemClassID=2");
  TransferReport first = Transfer();
  EXPECT_EQ(first.Failed(), 0);
  for (const auto& r : first.rows)
    EXPECT_TRUE(r.result == RowResult::kCreated || r.result == RowResult::kPresent)
        << RowKindName(r.kind) << " " << r.key << ": " << r.reason;
  EXPECT_EQ(Scalar("target.db",
                   "select count(*) from t_pa_personal where F_102 is null and "
                   "FNote is null and FItemDepID is null")
                .ToInt32(),
            Scalar("source.db",
                   "select count(*) from t_pa_personal p join t_PA_ItemClsV v on "
                   "v.FItemID=p.FItemID and v.FClsID=1 and v.FItemClassID=3 and "
                   "v.FIsDelete=0 where F_102 is null and FNote is null and "
                   "FItemDepID is null")
                .ToInt32());
  EXPECT_EQ(
      Scalar("target.db", "select count(*) from t_pa_bankname where FLong is not null").ToInt32(),
      0);
  // NULL against NULL is no difference: nothing is reported different the second time.
  TransferReport second = Transfer();
  for (const auto& r : second.rows)
    EXPECT_NE(r.result, RowResult::kDifferent)
        << RowKindName(r.kind) << " " << r.key << ": " << r.differences.front().column;
}

// A property description that cannot be imported: its values are named on each created
// row that held one, instead of vanishing from rows reported plainly "created".
TEST_F(FaithfulTransferTest, ValuesOfAFailedPropertyAreNamedOnTheirRows) {
  Exec("source.db",
       "update t_PA_ItemPropDesc set FPrecision=null where FItemClassID=3 and "
       "FSQLColumnName='F_101'");
  TransferReport report = Transfer();
  const RowOutcome* property = Find(report, RowKind::kProperty, "3 / 籍贯");
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->result, RowResult::kFailed);
  EXPECT_NE(property->reason.find("FPrecision"), std::string::npos) << property->reason;
  int64_t warned = 0, employees = 0;
  for (const auto& r : report.rows) {
    if (r.kind != RowKind::kEmployee || r.result != RowResult::kCreated) continue;
    ++employees;
    warned += std::any_of(r.warnings.begin(), r.warnings.end(), [](const std::string& w) {
      return w.find("籍贯 (F_101)") != std::string::npos &&
             w.find("not written") != std::string::npos;
    });
  }
  EXPECT_GT(employees, 0);
  EXPECT_EQ(warned, employees);  // every sample employee has a native place
}

// An existing employee whose department or bank link, or whose text is '' where the
// source has NULL, is reported different, each column with both values; links are shown
// by the numbers they point at.
TEST_F(FaithfulTransferTest, ExistingRowsCompareLinksByNumberAndNullApartFromEmpty) {
  ASSERT_EQ(Transfer().Failed(), 0);
  // An exported employee of class 1 with a department.
  const std::string employee =
      Scalar("source.db",
             "select min(a.FNumber) from t_PA_Item a join t_PA_ItemClsV v on v.FItemID=a.FItemID "
             "and v.FClsID=1 and v.FItemClassID=3 and v.FIsDelete=0 join t_pa_personal p on "
             "p.FItemID=a.FItemID where p.FItemDepID<>0")
          .ToText();
  std::string emp_id =
      Scalar("target.db",
             "select FItemID from t_PA_Item where FItemClassID=3 and FNumber='" + employee + "'")
          .TextForm();
  std::string source_dep =
      Scalar("source.db",
             "select d.FNumber from t_pa_personal p join t_PA_Item a on a.FItemID=p.FItemID join "
             "t_PA_Item d on d.FItemID=p.FItemDepID where a.FNumber='" +
                 employee + "'")
          .ToText();
  std::string other_dep = source_dep == "01.01.001" ? "01.01.002" : "01.01.001";
  Exec("target.db",
       "update t_pa_personal set FItemDepID=(select FItemID from t_PA_Item where "
       "FItemClassID=2 and FNumber='" +
           other_dep +
           "'), FBankID=0, FNote='' where "
           "FItemID=" +
           emp_id);
  Exec("source.db",
       "update t_pa_personal set FNote=null where FItemID=(select FItemID from "
       "t_PA_Item where FItemClassID=3 and FNumber='" +
           employee + "')");
  bool had_bank = !Scalar("source.db",
                          "select p.FBankID from t_pa_personal p join t_PA_Item a on "
                          "a.FItemID=p.FItemID where p.FBankID<>0 and a.FNumber='" +
                              employee + "'")
                       .IsEmpty();

  TransferReport report = Transfer();
  const RowOutcome* row = Find(report, RowKind::kEmployee, employee);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->result, RowResult::kDifferent);
  auto difference = [&](const std::string& column) -> const ColumnDifference* {
    for (const auto& d : row->differences)
      if (d.column == column) return &d;
    return nullptr;
  };
  const ColumnDifference* dep = difference("FItemDepID");
  ASSERT_NE(dep, nullptr);
  EXPECT_EQ(dep->source, "'" + source_dep + "'");
  EXPECT_EQ(dep->target, "'" + other_dep + "'");
  const ColumnDifference* note = difference("FNote");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->source, "NULL");
  EXPECT_EQ(note->target, "''");
  EXPECT_EQ(difference("FBankID") != nullptr, had_bank);
  // Every other employee is as it was.
  for (const auto& r : report.rows) {
    if (r.kind == RowKind::kEmployee && r.key != employee) {
      EXPECT_EQ(r.result, RowResult::kPresent) << r.key;
    }
  }
}

}  // namespace
}  // namespace impexp::transfer
