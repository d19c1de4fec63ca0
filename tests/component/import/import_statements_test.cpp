// The exact statement texts of one call of each tree and property import, and the
// frame around them: outside the host, an unparsable property string.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "impexp/error.h"
#include "platform/ado/trace.h"
#include "tests/component/import/import_db_fixture.h"

namespace impexp::importing::testing {
namespace {

using Statements = std::vector<std::string>;

constexpr const char* kIsolation = "SET TRANSACTION ISOLATION LEVEL READ COMMITTED";

class ImportStatementsTest : public ImportDatabaseTest {
 protected:
  // Runs `call` in the host and returns the statements it sent.
  template <class F>
  Statements Record(F&& call) {
    ado::StatementRecorder recorder;
    Call(std::forward<F>(call));
    return recorder.statements();
  }
  std::string Id() const { return std::to_string(update_.last_outcome().target_id); }
};

TEST_F(ImportStatementsTest, SaveImpTableStruct) {
  tovan::Dictionary row = Row({{"FItemClassID", 3},
                               {"FName", "Grade"},
                               {"FName_Cht", "等級"},
                               {"FName_En", "Grade"},
                               {"FSQLColumnName", "F_104"},
                               {"FDataType", 200},
                               {"FPrecision", 40},
                               {"FScale", 0},
                               {"FActualType", 200},
                               {"FActualSize", 40},
                               {"FBehavior", "B"},
                               {"FBrNo", "0"},
                               {"FSearch", -1},
                               {"FAction", "A"},
                               {"FSaveRule", "S"},
                               {"FDefaultValue", "O'Neil"},
                               {"FSrcTable", "T"},
                               {"FSrcField", "F"},
                               {"FDisplayField", "D"},
                               {"FViewMask", 7},
                               {"FFilterField", 0},
                               {"FPageName", "P"},
                               {"FComCall", "C"}});
  Statements sent = Record([&] { return update_.SaveImpTableStruct(Dsn(), row); });
  EXPECT_EQ(sent,
            (Statements{
                kIsolation,
                "select * from t_pa_itemPropDesc where FItemClassID=3 and FSQLColumnName like "
                "N'F[_]%' order by fpropid",
                "select * from t_pa_personal where 1=0",
                "insert into t_PA_ItemPropDesc(FItemClassID, FPropID, FName, FSQLColumnName, "
                "FDataType, FPrecision, FScale, FActualType, FActualSize, FBehavior, FBrNo, "
                "FSearch, FAction, FSaveRule,FDefaultValue, FSrcTable, FSrcField, FDisplayField, "
                "FViewMask, FFilterField,FPageName , FComCall, FName_Cht, FName_En)  "
                "values(3,101,N'Grade',N'F_101',200,40,0,200,40,N'B',N'0',-1,N'A',N'S',N'O''Neil',"
                "N'T',N'F',N'D',7,0,N'P',N'C',N'等級',N'Grade')",
                "alter table t_pa_personal add F_101 nvarchar( 40)  ",
            }));
}

TEST_F(ImportStatementsTest, SaveImpDepData) {
  Exec("alter table t_pa_department add F_101 nvarchar(20)");
  Exec("alter table t_pa_department add F_102 int");
  Exec(
      "insert into t_PA_ItemPropDesc (FItemClassID, FPropID, FSQLColumnName) values (2, 101, "
      "'F_101'), (2, 102, 'F_102')");
  Call([&] {
    return update_.SaveImpDepData(Dsn(),
                                  Row({{"FItemClassID", 2}, {"FNumber", "01"}, {"FName", "Top"}}));
  });
  std::string parent = Id();
  tovan::Dictionary row = Row({{"FClsID", 4},
                               {"FItemClassID", 2},
                               {"FNumber", "01.02"},
                               {"FName", "O'Brien Ltd."},
                               {"Flevel", 2},
                               {"FDetail", -1},
                               {"FIsDelete", 0},
                               {"FIsEdit", true},
                               {"FNote", "n"},
                               {"Grade", "g"},
                               {"Rank", 3}});
  Statements sent = Record(
      [&] { return update_.SaveImpDepData(Dsn(), row, "Grade\tF_101\t200\tRank\tF_102\t3\t"); });
  std::string id = Id();
  EXPECT_EQ(sent, (Statements{
                      kIsolation,
                      "Select * From t_PA_Item Where FitemClassId =2 AND Fnumber=N'01.02'",
                      "Select * From t_PA_Item Where FitemClassId =2 AND Fnumber=N'01'",
                      "Insert Into t_pa_item "
                      "(FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,FIsEdit)  "
                      "Values (2,N'01.02'," +
                          parent + ",2,-1,N'O''Brien Ltd.',0,-1 )",
                      "Select FitemID From t_PA_Item Where FItemClassID=2 AND Fnumber=N'01.02'",
                      "Insert Into t_pa_Department (FItemID,FNote)  Values (" + id + ",N'n' )",
                      "Select FSQLColumnName From t_PA_ItemPropDesc Where FItemClassID=2",
                      "update t_pa_department set F_101=N'g',F_102=3 where FItemID=" + id,
                      " INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID)  VALUES (4, 2 ," +
                          id + ")",
                  }));

  sent = Record([&] { return update_.SaveImpDepData(Dsn(), row); });
  EXPECT_EQ(sent, (Statements{
                      kIsolation,
                      "Select * From t_PA_Item Where FitemClassId =2 AND Fnumber=N'01.02'",
                      "IF Not Exists ( Select * From t_PA_ItemClsV Where FclsID =4 AND "
                      "FItemClassID=2 AND FitemID=" +
                          id +
                          ") INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID)  VALUES (4, "
                          "2 ," +
                          id + ")",
                  }));
}

TEST_F(ImportStatementsTest, SaveImpBankData) {
  tovan::Dictionary top = Row(
      {{"FItemClassID", 81}, {"FNumber", "B1"}, {"FName", "Bank"}, {"Flevel", 1}, {"FLong", 20}});
  Statements sent = Record([&] { return update_.SaveImpBankData(Dsn(), top); });
  std::string parent = Id();
  EXPECT_EQ(sent, (Statements{
                      kIsolation,
                      "Select * From t_PA_Item Where FitemClassId =81 AND Fnumber=N'B1'",
                      "Insert Into t_pa_item "
                      "(FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,FIsEdit)  "
                      "Values (81,N'B1',0,1,0 ,N'Bank',0,0 )",
                      "Select FitemID From t_PA_Item Where FItemClassID=81 AND Fnumber=N'B1'",
                      "Insert Into t_pa_BankName (FItemID,FLong)  Values (" + parent + ",20 )",
                  }));

  tovan::Dictionary child = Row({{"FClsID", 9},
                                 {"FItemClassID", 81},
                                 {"FNumber", "B1.1"},
                                 {"FName", "Branch"},
                                 {"Flevel", 2},
                                 {"FLong", 2.5}});
  sent = Record([&] { return update_.SaveImpBankData(Dsn(), child); });
  EXPECT_EQ(sent, (Statements{
                      kIsolation,
                      "Select * From t_PA_Item Where FitemClassId =81 AND Fnumber=N'B1.1'",
                      "Select * from t_PA_Item Where FitemClassId =81 AND Fnumber=N'B1'",
                      "Insert Into t_pa_item "
                      "(FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,FIsEdit)  "
                      "Values (81,N'B1.1'," +
                          parent + ",2,0,N'Branch',0,0 )",
                      "Select FitemID From t_PA_Item Where FItemClassID=81 AND Fnumber=N'B1.1'",
                      "Insert Into t_pa_BankName (FItemID,FLong)  Values (" + Id() + ",2.5 )",
                  }));
}

TEST_F(ImportStatementsTest, SaveImpEmpData) {
  Call([&] {
    return update_.SaveImpEmpData(Dsn(),
                                  Row({{"FItemClassID", 3}, {"FNumber", "E"}, {"FName", "All"}}));
  });
  std::string parent = Id();
  Exec("alter table t_pa_personal add F_101 money");
  Exec(
      "insert into t_PA_ItemPropDesc (FItemClassID, FPropID, FSQLColumnName) values (3, 101, "
      "'F_101')");
  tovan::Dictionary row = Row({{"FClsID", 1},
                               {"FItemClassID", 3},
                               {"FNumber", "E.001"},
                               {"FName", "Wang"},
                               {"Flevel", 2},
                               {"FDetail", -1},
                               {"FGroupName", "Staff"},
                               {"FGroupNumber", "G1"},
                               {"FDuty", "Clerk"},
                               {"FDegree", "Bachelor"},
                               {"FDepNumber", "D9"},
                               {"FBankNumber", "B9"},
                               {"FGender", "女"},
                               {"FBirthday", com::DateTime{1990, 1, 2}},
                               {"FHireDate", com::Variant::Null()},
                               {"FEmail", "w@x"},
                               {"FAddress", "Rd. 1"},
                               {"FPhone", "123"},
                               {"FID", "ID9"},
                               {"FBankAccount", "622"},
                               {"FNote", "note"},
                               {"FPositionName", "Lead"},
                               {"FPositionIndex", 5},
                               {"Pay", 12.5}});
  Statements sent = Record([&] { return update_.SaveImpEmpData(Dsn(), row, "Pay\tF_101\t6"); });
  std::string id = Id();
  // The code table starts empty: the group gets id 1, duty and degree the numbers 2 and 3.
  EXPECT_EQ(
      sent,
      (Statements{
          kIsolation,
          "Select * From t_PA_Item Where FitemClassId =3 AND Fnumber=N'E.001'",
          "If Not Exists (Select FItemRefID From t_PA_itemRef Where Ftype=90 AND FName=N'Staff') "
          "Insert into t_pa_ItemRef (FType,FName,Fnumber) Values(90,N'Staff',N'G1')",
          "Select FItemRefID From t_PA_itemRef Where Ftype=90 AND FName=N'Staff'",
          "Select max(FItemRefID) FItemRefID From t_PA_itemRef",
          "If Not Exists (Select FItemRefID From t_PA_itemRef Where Ftype=101 AND FName=N'Clerk') "
          "Insert into t_pa_ItemRef (FType,FName,FNumber) Values(101,N'Clerk',N'2')",
          "Select max(FItemRefID) FItemRefID From t_PA_itemRef",
          "If Not Exists (Select FItemRefID From t_PA_itemRef Where Ftype=102 AND "
          "FName=N'Bachelor') Insert into t_pa_ItemRef (FType,FName,FNumber) "
          "Values(102,N'Bachelor',N'3')",
          "Select FItemID From t_PA_item Where FitemClassid=2 AND Fnumber=N'D9'",
          "Select FItemID From t_PA_item Where FitemClassid=81 AND Fnumber=N'B9'",
          "Select * FROM t_PA_Item Where FitemClassId =3 AND Fnumber=N'E'",
          "Insert Into t_pa_item "
          "(FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,FIsEdit)  "
          "Values (3,N'E.001'," +
              parent + ",2,-1 ,N'Wang',0,0 )",
          "Select FitemID From t_PA_Item Where FItemClassID=3 AND Fnumber=N'E.001'",
          "Insert Into t_pa_Personal "
          "(FitemID,FGender,FBirthday,FEmail,FAddress,FPhone,FID,FDuty,FDegree,FHireDate, "
          "FLeaveDate,FEmpGroupID,FItemDepID,FBankID,FBankAccount,FNote,FPositionName,"
          "FPositionIndex)  Values (" +
              id +
              ",N'女','19900102',N'w@x',N'Rd. 1',N'123',N'ID9',N'Clerk',N'Bachelor',NULL,'',1,0,0,"
              "N'622',N'note',N'Lead',5 )",
          "update  t_pa_personal set Fbirthday=null Where FitemID=" + id +
              " AND Fbirthday='1900-01-01'",
          "update  t_pa_personal set FHireDate=null Where FitemID=" + id +
              " AND FHireDate='1900-01-01'",
          "update  t_pa_personal set FLeaveDate=null Where FitemID=" + id +
              " AND FLeaveDate='1900-01-01'",
          "Select FSQLColumnName From t_PA_ItemPropDesc Where FItemClassID=3",
          "update t_pa_personal set F_101=12.5 where FItemID=" + id,
          " INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID)  VALUES (1, 3 ," + id + ")",
      }));

  sent = Record([&] { return update_.SaveImpEmpData(Dsn(), row); });
  EXPECT_EQ(sent, (Statements{
                      kIsolation,
                      "Select * From t_PA_Item Where FitemClassId =3 AND Fnumber=N'E.001'",
                      "IF Not Exists ( Select * From t_PA_ItemClsV Where FclsID =1 AND "
                      "FItemClassID=3 AND FitemID=" +
                          id +
                          ") INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID)  VALUES (1, "
                          "3 ," +
                          id + ")",
                  }));
}

// Outside the host the first vote fails and the error reaches the caller; an sDsn that
// cannot be parsed is swallowed into the failure result.
TEST_F(ImportStatementsTest, FrameOutsideTheHostAndWithABadPropertyString) {
  tovan::Dictionary row = Row({{"FItemClassID", 2}, {"FNumber", "01"}});
  const std::string bad_dsn = "Language=CHS;ConnectString={" + ConnectString() + "};language=EN";
  struct Case {
    const char* method;
    std::function<bool(std::string_view)> call;  // true when the call "succeeded"
  } cases[] = {
      {"SaveImpTableStruct",
       [&](std::string_view dsn) { return !update_.SaveImpTableStruct(dsn, row).empty(); }},
      {"SaveImpDepData", [&](std::string_view dsn) { return update_.SaveImpDepData(dsn, row); }},
      {"SaveImpBankData", [&](std::string_view dsn) { return update_.SaveImpBankData(dsn, row); }},
      {"SaveImpEmpData", [&](std::string_view dsn) { return update_.SaveImpEmpData(dsn, row); }},
  };
  for (const auto& c : cases) {
    try {
      c.call(Dsn());
      ADD_FAILURE() << c.method << " ran outside the host";
    } catch (const com::Error& e) {
      EXPECT_EQ(e.number(), com::kErrObjectNotSet) << c.method;
    }
    EXPECT_FALSE(Call([&] { return c.call(bad_dsn); })) << c.method;
    EXPECT_EQ(update_.last_outcome().kind, OutcomeKind::kFailed) << c.method;
    EXPECT_FALSE(Call([&] { return c.call("ConnectString={" + ConnectString() + "}"); }))
        << c.method << ": no Language";
  }
  EXPECT_TRUE(Scalar("select FItemID from t_PA_Item").IsEmpty());
}

}  // namespace
}  // namespace impexp::importing::testing
