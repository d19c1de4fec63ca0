// The payroll schema on the embedded driver: creating a database, checking one for the
// payroll tables, every statement text the component sends, and an index behind
// every lookup.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "impexp/error.h"
#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/sqlite/sqlite_database.h"
#include "schema/schema.h"
#include "tests/platform/sqlite/sqlite_test_support.h"
#include "tests/support/raw_database.h"

namespace impexp::schema {
namespace {

using ado::sqlite::testing::ConnectionString;
using ado::sqlite::testing::PayrollDbTest;
using ado::sqlite::testing::TempDir;

TEST(PayrollSchemaTest, CreateRefusesAnExistingFileUnlessOverwriting) {
  TempDir dir;
  std::string path = dir.File("payroll.db");
  CreatePayrollDatabase(path, false);
  {
    auto db = ado::OpenSqliteSession(ConnectionString(path));
    db->Execute("Insert Into t_pa_TaxPama (FClsID,FName)  Values (1,'old' )");
  }
  try {
    CreatePayrollDatabase(path, false);
    ADD_FAILURE() << "an existing file was replaced";
  } catch (const com::Error& e) {
    EXPECT_EQ(e.number(), com::kErrDatabase);
    EXPECT_NE(e.description().find(path), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("exists"), std::string::npos) << e.description();
  }
  auto count = [&] {
    auto db = ado::OpenSqliteSession(ConnectionString(path));
    return db->Execute("select count(*) from t_pa_TaxPama")->Value(0, 0).AsInt();
  };
  EXPECT_EQ(count(), 1);
  CreatePayrollDatabase(path, true);
  EXPECT_EQ(count(), 0);
}

TEST(PayrollSchemaTest, CreateInAMissingFolderFailsAndLeavesNothing) {
  TempDir dir;
  std::string path = dir.File("nowhere/payroll.db");
  try {
    CreatePayrollDatabase(path, true);
    ADD_FAILURE() << "created " << path;
  } catch (const com::Error& e) {
    EXPECT_NE(e.description().find("does not exist"), std::string::npos) << e.description();
    EXPECT_EQ(e.database_code().sqlite_code, SQLITE_CANTOPEN) << e.description();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
}

TEST(PayrollSchemaTest, HasPayrollTablesTellsAPayrollDatabaseFromAnyOther) {
  TempDir dir;
  std::string payroll = dir.File("payroll.db");
  CreatePayrollDatabase(payroll, false);
  auto db = ado::OpenSqliteSession(ConnectionString(payroll));
  EXPECT_TRUE(HasPayrollTables(*db));
  EXPECT_TRUE(MissingPayrollTables(*db).empty());
  // Dropped apart from the driver, as a file made by another program may lack a table.
  ado::sqlite::ExecSqlite(ado::sqlite::OpenDatabase(payroll).get(), "drop table t_pa_Taxinit");
  EXPECT_FALSE(HasPayrollTables(*db));
  EXPECT_EQ(MissingPayrollTables(*db), std::vector<std::string>{"t_pa_Taxinit"});

  std::string other = dir.File("other.db");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &raw), SQLITE_OK);
  sqlite3_exec(raw, "create table notes (a text)", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  auto other_db = ado::OpenSqliteSession(ConnectionString(other));
  EXPECT_FALSE(HasPayrollTables(*other_db));
  EXPECT_EQ(MissingPayrollTables(*other_db).size(), PayrollTableNames().size());
}

class PayrollStatementsTest : public PayrollDbTest {};

// Every statement form that the component sends, in the order of an import into an
// empty database and an export from it. rows: the rows its result must have; -1 for a
// statement that gives no result.
TEST_F(PayrollStatementsTest, EveryStatementOfTheComponentRuns) {
  struct Step {
    std::string sql;
    int rows;
  } steps[] = {
      {"SET TRANSACTION ISOLATION LEVEL READ COMMITTED", -1},
      // Property descriptions and their columns.
      {"select * from t_pa_itemPropDesc where FItemClassID=3 and FSQLColumnName like 'F[_]%' order "
       "by fpropid",
       0},
      {"insert into t_PA_ItemPropDesc(FItemClassID, FPropID, FName, FSQLColumnName, FDataType, "
       "FPrecision, FScale, FActualType, FActualSize, FBehavior, FBrNo, FSearch, FAction, "
       "FSaveRule,FDefaultValue, FSrcTable, FSrcField, FDisplayField, FViewMask, FFilterField,"
       "FPageName , FComCall, FName_Cht, FName_En)  values(3,101,'Grade','F_101',200,80,0,200,80,"
       "'','',0,'','','','','','',0,0,'','','等級','Grade')",
       -1},
      {"alter table t_pa_personal add F_101 nvarchar( 80)  ", -1},
      {"select * from t_pa_itemPropDesc where FItemClassID=3 and FSQLColumnName like 'F[_]%' order "
       "by fpropid",
       1},
      // Payroll items, formulas, zero-setting rules.
      {"SELECT FitemID FROM t_PAItem WHERE  FItemName = 'Base pay'", 0},
      {"INSERT INTO t_PAItem (FItemName, Fattrib, FSno, FCurrencyID, FEmpField, FIsPayRollData, "
       "Fweisu, FDataType, FFieldType, FFieldSize ,FIsEDit)  VALUES ( 'Base pay',0,1,0,' "
       "',1,2,6,1,0,0)",
       -1},
      {"SELECT FitemID  FROM t_PAItem Where FItemName = 'Base pay'", 1},
      {"Update t_PAItem set FEmpField='FPA1' Where FItemName = 'Base pay'", -1},
      {"alter table t_PANewData add FPA1 money ", -1},
      {"SELECT * From t_PAFormula  WHERE FClsID=1 AND FForName='Net' ", 0},
      {" INSERT  INTO  t_PAFormula (FForName,FClsID,FFormula,FIsEdit)  VALUES ( 'Net',1,'[Base "
       "pay]*2',0)",
       -1},
      {"SELECT FitemID FROM t_PAItem WHERE  FItemName = ''", 0},
      {"select * From  t_PAZeroset Where FclsID=1", 0},
      {"Insert Into t_PAZeroset (FClsID,FZeroItemID,FZeroLevel,FLastItemID)  Values (1,1,0,0 )",
       -1},
      // Departments: a top-level node, a child, a second class membership.
      {"Select * From t_PA_Item Where FitemClassId =2 AND Fnumber='01'", 0},
      {"Insert Into t_pa_item "
       "(FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,FIsEdit)  "
       "Values (2,'01',0,1,0,'Head office',0,0 )",
       -1},
      {"Select FitemID From t_PA_Item Where FItemClassID=2 AND Fnumber='01'", 1},
      {"Insert Into t_pa_Department (FItemID,FNote)  Values (1,'' )", -1},
      {" INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID)  VALUES (1, 2 ,1)", -1},
      {"Select * From t_PA_Item Where FitemClassId =2 AND Fnumber='01.01'", 0},
      {"Select * From t_PA_Item Where FitemClassId =2 AND Fnumber='01'", 1},
      {"Insert Into t_pa_item "
       "(FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,FIsEdit)  "
       "Values (2,'01.01',1,2,1,'Sales',0,0 )",
       -1},
      {"Select FitemID From t_PA_Item Where FItemClassID=2 AND Fnumber='01.01'", 1},
      {"Insert Into t_pa_Department (FItemID,FNote)  Values (2,'north' )", -1},
      {" INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID)  VALUES (1, 2 ,2)", -1},
      {"IF Not Exists ( Select * From t_PA_ItemClsV Where FclsID =2 AND FItemClassID=2 AND "
       "FitemID=1) INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID)  VALUES (2, 2 ,1)",
       -1},
      // Banks.
      {"Select * from t_PA_Item Where FitemClassId =81 AND Fnumber='B1'", 0},
      {"Insert Into t_pa_item "
       "(FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,FIsEdit)  "
       "Values (81,'B1',0,1,1 ,'First Bank',0,0 )",
       -1},
      {"Select FitemID From t_PA_Item Where FItemClassID=81 AND Fnumber='B1'", 1},
      {"Insert Into t_pa_BankName (FItemID,FLong)  Values (3,19 )", -1},
      // Employees with their reference codes.
      {"Select * From t_PA_Item Where FitemClassId =3 AND Fnumber='0001'", 0},
      {"If Not Exists (Select FItemRefID From t_PA_itemRef Where Ftype=90 AND FName='Staff') "
       "Insert into t_pa_ItemRef (FType,FName,Fnumber) Values(90,'Staff','G1')",
       -1},
      {"Select FItemRefID From t_PA_itemRef Where Ftype=90 AND FName='Staff'", 1},
      {"Select max(FItemRefID) FItemRefID From t_PA_itemRef", 1},
      {"If Not Exists (Select FItemRefID From t_PA_itemRef Where Ftype=101 AND FName='Clerk') "
       "Insert into t_pa_ItemRef (FType,FName,FNumber) Values(101,'Clerk','2')",
       -1},
      {"If Not Exists (Select FItemRefID From t_PA_itemRef Where Ftype=102 AND FName='BA') "
       "Insert into t_pa_ItemRef (FType,FName,FNumber) Values(102,'BA','3')",
       -1},
      {"Select FItemID From t_PA_item Where FitemClassid=2 AND Fnumber='01.01'", 1},
      {"Select FItemID From t_PA_item Where FitemClassid=81 AND Fnumber='B1'", 1},
      {"Insert Into t_pa_item "
       "(FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,FIsEdit)  "
       "Values (3,'0001',0,1,1 ,'Li Lei',0,0 )",
       -1},
      {"Select FitemID From t_PA_Item Where FItemClassID=3 AND Fnumber='0001'", 1},
      {"Insert Into t_pa_Personal (FitemID,FGender,FBirthday,FEmail,FAddress,FPhone,FID,FDuty,"
       "FDegree,FHireDate, FLeaveDate,FEmpGroupID,FItemDepID,FBankID,FBankAccount,FNote,"
       "FPositionName,FPositionIndex)  Values (4,'男','19900102','li@example.com','','','','Clerk',"
       "'BA','','',1,2,3,'6222','','Clerk',0 )",
       -1},
      {"update  t_pa_personal set Fbirthday=null Where FitemID=4 AND Fbirthday='1900-01-01'", -1},
      {"update  t_pa_personal set FHireDate=null Where FitemID=4 AND FHireDate='1900-01-01'", -1},
      {"update  t_pa_personal set FLeaveDate=null Where FitemID=4 AND FLeaveDate='1900-01-01'", -1},
      {"select * from t_pa_personal where FBirthday is not null and FHireDate is null and "
       "FLeaveDate is null",
       1},
      {"update t_pa_personal set F_101='A' where FItemID=4", -1},
      {" INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID)  VALUES (1, 3 ,4)", -1},
      // Reference types and codes.
      {"Select * From t_Pa_ItemRefType Where FTypeID=90", 0},
      {"Insert Into t_Pa_ItemRefType (FTypeID,FName,FUnFisplay)  Values (90,'Groups',0 )", -1},
      {" Select * From t_Pa_ItemRefType Where FName='Titles'", 0},
      {"Insert Into t_Pa_ItemRefType (FName,FUnFisplay)  Values ('Titles',1 )", -1},
      {"Select FTypeID From t_Pa_ItemRefType Where FName='Titles'", 1},
      {"IF Not Exists ( Select * From t_Pa_ItemRef Where Fnumber ='T1' AND Fname='Senior' ) Insert "
       "Into t_Pa_ItemRef (FType,FNumber,FName)  Values (91,'T1','Senior' )",
       -1},
      {"Select * From t_Pa_ItemRef Where Fnumber ='T1' AND Fname='Senior'", 1},
      // Tax items, tax rate tables, tax initialisations.
      {"IF NOT EXISTS (SELECT * From t_pa_TaxPaItem  WHERE FClsID=1 AND FName='Income' ) Insert "
       "Into t_pa_TaxPaItem (FClsID,FName)  Values (1,'Income' )",
       -1},
      {"SELECT FID FROM t_pa_TaxPaItem WHERE  FName = 'Income'", 1},
      {"SELECT FitemID FROM t_PAItem WHERE  FItemName = 'Base pay'", 1},
      {"IF NOT EXISTS (SELECT * From t_Pa_TaxPaItemRef  WHERE FID=1 AND FItemID=1 ) Insert Into "
       "t_Pa_TaxPaItemRef (FID,FItemID,Fattrib)  Values (1,1,0 )",
       -1},
      {"IF NOT EXISTS (SELECT * From t_pa_TaxPama  WHERE FClsID=1 AND FName='Rates' ) Insert Into "
       "t_pa_TaxPama (FClsID,FName)  Values (1,'Rates' )",
       -1},
      {"SELECT FTaxID FROM t_pa_TaxPama WHERE  FName = 'Rates'", 1},
      {"IF NOT EXISTS (SELECT * From t_pa_TaxPamaRef WHERE FTaxID=1 AND FDegree=1 ) Insert Into "
       "t_pa_TaxPamaRef (FTaxID,FDegree,Fmindeg,Fmaxdeg,FtaxRate,Faddition)  Values "
       "(1,1,0,1500,0.03,0 )",
       -1},
      {"SELECT FtaxId FROM t_pa_TaxPama WHERE  Fname = 'Rates'", 1},
      {"SELECT * From t_pa_Taxinit WHERE FClsID=1 AND Fname='Std' ", 0},
      {" Insert Into t_pa_Taxinit (FClsID,FName,FTaxID,FIncomItemID, FTaxPeriod,FCurrencyID,"
       "FExchangeR,FItemID,Fbasic,Fotherexp)  Values (1,'Std',1,1,'1','0',1,1,800,0 )",
       -1},
      // The export of payroll class 1.
      {"SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED", -1},
      {"select * from t_pa_ItemPropDesc", 1},
      {"Select Distinct a.* from t_pa_item a Inner Join t_pa_ItemClsv v On  a.FitemId=v.FitemID "
       "And a.FitemClassId=v.FitemClassID  Where a.FItemClassId = 2 AND a.FIsDelete = 0 And "
       "v.FClsID=1",
       2},
      {"Select Distinct a.* from t_pa_item a Inner Join t_pa_ItemClsv v On  a.FitemId=v.FitemID "
       "And a.FitemClassId=v.FitemClassID  Where a.FItemClassId = 2 AND a.FIsDelete = 0 And "
       "v.FClsID=1 AND a.FName like 'Head%'",
       1},
      {"Select Distinct d.* from t_pa_Department d Inner Join  t_pa_item a ON  d.FitemID=a.FitemID "
       "Inner Join t_pa_ItemClsv v On  a.FitemId=v.FitemID And a.FitemClassId=v.FitemClassID  "
       "Where "
       "a.FItemClassId = 2 AND a.FIsDelete = 0 And v.FClsID=1",
       2},
      {"Select Distinct a.* from t_pa_item a Inner Join t_pa_ItemClsv v On  a.FitemId=v.FitemID "
       "And a.FitemClassId=v.FitemClassID  Where a.FItemClassId = 3 AND v.FIsDelete = 0 AND "
       "v.FClsID=1",
       1},
      {"Select Distinct b.* from t_pa_Personal b Inner Join  t_pa_item a ON  b.FitemID=a.FitemID "
       "Inner Join t_pa_ItemClsv v On  a.FitemId=v.FitemID And a.FitemClassId=v.FitemClassID  "
       "Where "
       "a.FItemClassId = 3 AND v.FIsDelete = 0 And v.FClsID=1",
       1},
      {"Select Distinct a.* from t_pa_item a Where a.FItemClassId = 81 AND a.FIsDelete = 0 ", 1},
      {"Select Distinct b.* from t_pa_BankName b Inner Join  t_pa_item a ON  b.FitemID=a.FitemID "
       "Where a.FItemClassId = 81 AND a.FIsDelete = 0  ",
       1},
      {"Select Distinct * from t_paitem Where FFieldType=1", 1},
      {"Select * from t_paFormula Where FclsID=1", 1},
      {"Select Distinct * from t_PaZeroSet Where FclsID=1", 1},
      {"Select Distinct * from t_Pa_TaxInit Where FclsID= 1", 1},
      {"Select Distinct * from t_Pa_TaxPama Where FclsID= 1", 1},
      {"Select Distinct a.* from t_Pa_TaxPamaRef a Inner Join t_Pa_TaxPama b On  a.FtaxId=b.FtaxID "
       "Where b.FclsID= 1",
       1},
      {"Select Distinct * from t_Pa_TaxPaItem Where FclsID= 1", 1},
      {"Select Distinct a.* from t_Pa_TaxPaItemRef a Inner Join t_Pa_TaxPaItem b On  a.Fid=b.Fid "
       "Where b.FclsID= 1",
       1},
      {"Select Distinct a.* from t_Pa_ItemRef a  Inner Join t_Pa_ItemRefType b On "
       "a.Ftype=b.FtypeID "
       "Where b.FUnFisplay=0",
       1},
      {"Select Distinct * from t_Pa_ItemRefType Where FUnFisplay=0", 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.sql);
    auto rs = db_->Execute(step.sql);
    if (step.rows < 0) {
      EXPECT_FALSE(rs->IsOpen());
    } else {
      ASSERT_TRUE(rs->IsOpen());
      EXPECT_EQ(rs->RecordCount(), step.rows);
    }
  }
}

// Every lookup that an import makes by name, number or id is answered from an index, so
// that no import statement reads a whole table that grows with the data.
TEST_F(PayrollStatementsTest, EveryLookupHasAnIndex) {
  const char* lookups[] = {
      "Select * From t_PA_Item Where FitemClassId =2 AND Fnumber='01'",
      "Select FItemID From t_PA_item Where FitemClassid=81 AND Fnumber='B1'",
      "Select * From t_PA_ItemClsV Where FclsID =2 AND FItemClassID=2 AND FitemID=1",
      "select * from t_pa_itemPropDesc where FItemClassID=3 and FSQLColumnName like 'F[_]%' order "
      "by fpropid",
      "SELECT FitemID FROM t_PAItem WHERE  FItemName = 'Base pay'",
      "SELECT * From t_PAFormula  WHERE FClsID=1 AND FForName='Net' ",
      "select * From  t_PAZeroset Where FclsID=1",
      "Select FItemRefID From t_PA_itemRef Where Ftype=90 AND FName='Staff'",
      "Select * From t_Pa_ItemRef Where Fnumber ='T1' AND Fname='Senior'",
      "Select max(FItemRefID) FItemRefID From t_PA_itemRef",
      "Select * From t_Pa_ItemRefType Where FTypeID=90",
      "Select FTypeID From t_Pa_ItemRefType Where FName='Titles'",
      "SELECT * From t_pa_TaxPaItem  WHERE FClsID=1 AND FName='Income'",
      "SELECT FID FROM t_pa_TaxPaItem WHERE  FName = 'Income'",
      "SELECT * From t_Pa_TaxPaItemRef  WHERE FID=1 AND FItemID=1",
      "SELECT * From t_pa_TaxPama  WHERE FClsID=1 AND FName='Rates'",
      "SELECT FTaxID FROM t_pa_TaxPama WHERE  FName = 'Rates'",
      "SELECT * From t_pa_TaxPamaRef WHERE FTaxID=1 AND FDegree=1",
      "SELECT * From t_pa_Taxinit WHERE FClsID=1 AND Fname='Std' ",
      "update  t_pa_personal set Fbirthday=null Where FitemID=4 AND Fbirthday='1900-01-01'",
      "update t_pa_department set F_1=0 where FItemID=2",
      "Update t_PAItem set FEmpField='FPA1' Where FItemName = 'Base pay'",
      "Select Distinct a.* from t_pa_item a Inner Join t_pa_ItemClsv v On  a.FitemId=v.FitemID And "
      "a.FitemClassId=v.FitemClassID  Where a.FItemClassId = 3 AND v.FIsDelete = 0 AND v.FClsID=1",
      "Select Distinct a.* from t_Pa_TaxPamaRef a Inner Join t_Pa_TaxPama b On  a.FtaxId=b.FtaxID "
      "Where b.FclsID= 1",
  };
  db_->Execute("alter table t_pa_department add F_1 int");
  // SQLite's plan, asked apart from the driver (which runs T-SQL only), with the
  // database's collations loaded.
  impexp::testing::RawDatabase raw(path_, IMPEXP_SQLITE_EXTENSION);
  for (const char* sql : lookups) {
    auto plan = raw.Rows(std::string("EXPLAIN QUERY PLAN ") + sql);
    ASSERT_FALSE(plan.empty()) << sql;
    for (const impexp::testing::RawRow& row : plan) {
      ASSERT_TRUE(row.count("detail") && row.at("detail").text) << sql;
      const std::string& step = *row.at("detail").text;
      EXPECT_EQ(step.find("SCAN"), std::string::npos) << sql << "\n  plan: " << step;
    }
  }
}

}  // namespace
}  // namespace impexp::schema
