// The behaviour that the component's statements rely on, run against every driver on
// real payroll database files: T-SQL semantics as SQL Server has them, the recordsets
// the drivers build, transactions and savepoints, and errors.
#include <gtest/gtest.h>

#include "impexp/error.h"
#include "platform/ado/session.h"
#include "schema/schema.h"
#include "tests/platform/sqlite/sqlite_test_support.h"
#include "tests/support/backends.h"
#include "tests/support/raw_database.h"

namespace impexp::ado {
namespace {

using impexp::testing::Backend;
using sqlite::testing::Rejection;
using sqlite::testing::TempDir;

// Error descriptions are matched by a fragment because the same description also quotes the
// statement that failed, as the checks on rejected statements below require.
bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A fresh payroll database made by CreatePayrollDatabase, opened through the driver
// under test.
class SessionBehaviourTest : public ::testing::TestWithParam<Backend> {
 protected:
  // `dir_` is declared before `path_`, so the temporary directory exists when `path_` is built
  // from it. The database file is created before `Open`, so the session always starts on a fresh
  // payroll file.
  SessionBehaviourTest() : path_(dir_.File("payroll.db")) {
    schema::CreatePayrollDatabase(path_, false);
    db_ = Open();
  }

  // A second session on the same file, opened through the same driver as `db_`. The isolation test
  // uses it as a concurrent writer.
  std::unique_ptr<Session> Open() { return OpenSession(GetParam().connection_string(path_)); }

  com::Variant Scalar(std::string_view sql) { return sqlite::testing::FirstValue(*db_, sql); }
  // `from_where` is what follows FROM: a table name, optionally with a WHERE clause, as in
  // "t_PA_ItemRef where FName = 'O'')Neil'".
  int64_t Count(const std::string& from_where) {
    return sqlite::testing::CountRows(*db_, from_where);
  }
  // What the file stores in `column` of the employee `id` of t_pa_personal, read apart
  // from the driver: the stored text itself, not the value a recordset makes of it.
  std::string Stored(const std::string& column, int id) {
    // The raw reader opens `path_` directly rather than through the session. A date then shows the
    // text the driver wrote, such as "2024-01-02 00:00:00.000", and not the value a recordset
    // converts it to.
    auto rows = impexp::testing::RawDatabase(path_).Rows(
        "select " + column + " v from t_pa_personal where FItemID=" + std::to_string(id));
    // A stored NULL reads as "NULL", and anything other than exactly one row reads as "(no row)".
    // Either way a comparison with a date text fails and the failure is visible.
    return rows.size() == 1 ? rows[0]["v"].text.value_or("NULL") : "(no row)";
  }

  TempDir dir_;
  std::string path_;
  std::unique_ptr<Session> db_;
};

// The cases cover several spellings. The fourth puts a ')' and a doubled quote inside the test's
// string, so the test must end at the real closing parenthesis. The fifth has no blank between the
// test and INSERT.
TEST_P(SessionBehaviourTest, ExistsGuardRunsItsStatementOnlyWhenTheTestHolds) {
  struct Case {
    const char* statement;
    const char* count_from;  // rows the statement may add
  } cases[] = {
      {"IF NOT EXISTS (SELECT * From t_pa_TaxPama  WHERE FClsID=1 AND FName='A' ) Insert Into "
       "t_pa_TaxPama (FClsID,FName)  Values (1,'A' )",
       "t_pa_TaxPama"},
      {"If Not Exists (Select FItemRefID From t_PA_itemRef Where Ftype=90 AND FName='G (x)') "
       "Insert "
       "into t_pa_ItemRef (FType,FName,Fnumber) Values(90,'G (x)','01')",
       "t_PA_ItemRef"},
      {"IF Not Exists ( Select * From t_PA_ItemClsV Where FclsID =1 AND FItemClassID=2 AND "
       "FitemID=5) INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID)  VALUES (1, 2 ,5)",
       "t_PA_ItemClsV"},
      {"IF Not Exists ( Select * From t_Pa_ItemRef Where Fnumber ='7' AND Fname='O'')Neil' ) "
       "Insert Into t_Pa_ItemRef (FType,FNumber,FName)  Values (3,'7','O'')Neil' )",
       "t_PA_ItemRef where FName = 'O'')Neil'"},
      {"if not exists(select * from t_pa_taxpaitem where fclsid=1 and fname='b')insert into "
       "t_pa_taxpaitem(fclsid,fname) values(1,'b')",
       "t_pa_TaxPaItem"},
  };
  // Each statement runs twice. The first run finds no row and inserts exactly one. The second
  // finds that row, so the guarded INSERT is skipped: no open recordset, no rows affected, and the
  // count is unchanged.
  for (const auto& c : cases) {
    int64_t before = Count(c.count_from);
    db_->Execute(c.statement);
    EXPECT_EQ(db_->RecordsAffected(), 1) << c.statement;
    EXPECT_EQ(Count(c.count_from), before + 1) << c.statement;
    auto rs = db_->Execute(c.statement);
    EXPECT_FALSE(rs->IsOpen());
    EXPECT_EQ(db_->RecordsAffected(), 0) << "the test kept the statement from running";
    EXPECT_EQ(Count(c.count_from), before + 1) << "second run: " << c.statement;
  }

  // IF EXISTS runs its statement when the row is there.
  db_->Execute(
      "if exists (select * from t_pa_TaxPama where FName='a') update t_pa_TaxPama set "
      "FClsID=7 where FName='A'");
  // No row is named 'none', so this guarded update must not run. If it ran, it would set FClsID to
  // 8 on every row.
  db_->Execute(
      "IF EXISTS (select * from t_pa_TaxPama where FName='none') update t_pa_TaxPama "
      "set FClsID=8");
  // 7 shows both things at once. The first guard matched 'a' to the stored 'A', so its update ran,
  // and the second update did not overwrite the value.
  EXPECT_EQ(Scalar("select FClsID from t_pa_TaxPama where FName='A'").AsInt(), 7);
}

TEST_P(SessionBehaviourTest, ExistsGuardThatFailsLeavesNothingBehind) {
  com::Error e = Rejection(*db_,
                           "IF NOT EXISTS (SELECT * From t_pa_TaxPama WHERE FName='x') Insert "
                           "Into t_pa_TaxPama (FClsID,FName) Values (,'x' )");
  // The driver reads the text as T-SQL and says what SQL Server says.
  EXPECT_TRUE(Contains(e.description(), "Incorrect syntax near ','")) << e.description();
  // After the syntax error, no transaction is left open and the guarded insert added no row.
  EXPECT_FALSE(db_->InTransaction());
  EXPECT_EQ(Count("t_pa_TaxPama"), 0);
}

// Two items are stored: class 2 number '01' named 'Sales Dept', and class 3 number '0001' named
// '张三'.
TEST_P(SessionBehaviourTest, TextEqualityIgnoresLetterCaseAndTrailingBlanks) {
  db_->Execute(
      "Insert Into t_pa_item (FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,"
      "FIsDelete,FIsEdit)  Values (2,'01',0,1,0,'Sales Dept',0,0 )");
  db_->Execute(
      "Insert Into t_pa_item (FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,"
      "FIsDelete,FIsEdit)  Values (3,'0001',0,1,1,'张三',0,0 )");
  // Trailing blanks are ignored on either side, so '01 ' equals '01'. A leading blank (' 01') or
  // any other character ('01.') makes a different text. The traditional '張三' differs from the
  // simplified '张三', and in LIKE a trailing blank in the pattern must match.
  struct Case {
    const char* query;
    int64_t rows;
  } cases[] = {
      {"Select * From t_PA_Item Where FitemClassId =2 AND Fnumber='01 '", 1},
      {"SELECT * FROM T_PA_ITEM WHERE FITEMCLASSID=2 AND FNUMBER='01'", 1},
      {"select * from t_pa_item where FName='SALES DEPT  '", 1},
      {"select * from t_pa_item where FName='张三 '", 1},
      {"select * from t_pa_item where FName='張三'", 0},
      {"select * from t_pa_item where Fnumber=' 01'", 0},
      {"select * from t_pa_item where Fnumber='01.'", 0},
      {"select * from t_pa_item where FName like 'sales%'", 1},
      {"select * from t_pa_item where FName like 'Sales Dept '", 0},  // LIKE keeps blanks
  };
  // RecordCount gives the number of rows each query returned.
  for (const auto& c : cases) EXPECT_EQ(db_->Execute(c.query)->RecordCount(), c.rows) << c.query;

  // The collation drives UNIQUE, DISTINCT and GROUP BY as well.
  com::Error e =
      Rejection(*db_, "Insert Into t_pa_item (FItemclassID,FNumber,FName)  Values (2,'01 ','x')");
  // SQLite's words through ODBC, SQL Server's (Msg 2601) on the embedded driver.
  EXPECT_TRUE(Contains(e.description(), "UNIQUE") || Contains(e.description(), "duplicate key"))
      << e.description();
  // 'sales dept ' equals the stored 'Sales Dept' under the same collation. DISTINCT therefore
  // returns one name and GROUP BY one group, though class 2 now holds two rows. The rejected
  // insert above is the same rule: '01 ' collides with the stored '01'.
  db_->Execute("Insert Into t_pa_item (FItemclassID,FNumber,FName)  Values (2,'02','sales dept ')");
  EXPECT_EQ(
      db_->Execute("select distinct FName from t_pa_item where FItemClassID=2")->RecordCount(), 1);
  EXPECT_EQ(
      db_->Execute("select FName, count(*) from t_pa_item where FItemClassID=2 group by FName")
          ->RecordCount(),
      1);
}

// The query spells the table in capitals, but the field names come back with the letter case of
// the schema.
TEST_P(SessionBehaviourTest, FieldNamesComeBackAsTheSchemaSpellsThem) {
  auto rs = db_->Execute("select * from T_PA_ITEMCLSV");
  std::vector<std::string> names;
  for (const auto& f : rs->Fields()) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"FClsID", "FItemClassID", "FItemID", "FIsDelete"}));
  // t_PA_itemRef is empty in a fresh file, so MAX returns one row holding NULL. The field is named
  // by the alias, not by the expression.
  auto alias = db_->Execute("select max(FItemRefID) FItemRefID From t_PA_itemRef");
  ASSERT_EQ(alias->Fields().size(), 1u);
  EXPECT_EQ(alias->Fields()[0].name, "FItemRefID");
  EXPECT_TRUE(alias->Value(0, 0).IsNull());
}

// Rows 101 and 102 have a real underscore after the F, in either letter case. Rows 5 and 6
// (FXNAME, FName) have a letter there.
TEST_P(SessionBehaviourTest, LikeTakesBracketedUnderscoreLiterally) {
  for (auto [id, column] : {std::pair{5, "FXNAME"}, {101, "F_101"}, {102, "f_102"}, {6, "FName"}})
    db_->Execute(
        "insert into t_PA_ItemPropDesc (FItemClassID,FPropID,FName,FSQLColumnName) values (3," +
        std::to_string(id) + ",'p','" + column + "')");
  // '[_]' matches a literal underscore and the comparison ignores case, so only F_101 and f_102
  // match. Ordering by FPropID returns them in that order.
  auto rs = db_->Execute(
      "select * from t_pa_itemPropDesc where FItemClassID=3 and FSQLColumnName like 'F[_]%' "
      "order by fpropid");
  ASSERT_EQ(rs->RecordCount(), 2);
  EXPECT_EQ(rs->Field("FSQLColumnName").AsText(), "F_101");
  rs->MoveNext();
  EXPECT_EQ(rs->Field("FSQLColumnName").AsText(), "f_102");
  // An ESCAPE character gives the same two rows as the bracket form.
  EXPECT_EQ(Count("t_PA_ItemPropDesc where FSQLColumnName like 'F!_%' escape '!'"), 2);
  // An unbracketed '_' matches any one character, and all four names are F followed by at least
  // one character. So NOT LIKE leaves no row.
  EXPECT_EQ(Count("t_PA_ItemPropDesc where FSQLColumnName not like 'F_%'"), 0);
}

// Each written text is stored as SQL Server's datetime would hold it. The empty text becomes
// 1900-01-01 midnight. Milliseconds are kept to 1/300 s, so .678 is stored as .677.
TEST_P(SessionBehaviourTest, DatesAreStoredAsSqlServerStoresThem) {
  struct Case {
    const char* written;
    const char* stored;
  } cases[] = {
      {"", "1900-01-01 00:00:00.000"},
      {"20240102", "2024-01-02 00:00:00.000"},
      {"2024-01-02", "2024-01-02 00:00:00.000"},
      {"2024-01-02T03:04:05.678", "2024-01-02 03:04:05.677"},  // to 1/300 s
      {" 1999-12-31 23:59 ", "1999-12-31 23:59:00.000"},
  };
  // Each case inserts its own employee, with ids 1 to 5 in case order. The clean-up checks below
  // depend on these ids.
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    db_->Execute("Insert Into t_pa_Personal (FitemID,FGender,FBirthday,FHireDate) Values (" +
                 std::to_string(id) + ",'m','" + c.written + "','" + c.written + "')");
    auto rs = db_->Execute("select FBirthday, FHireDate from t_pa_personal where FItemID=" +
                           std::to_string(id));
    ASSERT_EQ(rs->RecordCount(), 1);
    // The file holds the normalised text itself. The next two checks show that the recordset reads
    // it as a date that turns back into the same text.
    EXPECT_EQ(Stored("FBirthday", id), c.stored) << c.written;
    ASSERT_EQ(rs->Field("FBirthday").type(), com::VarType::kDate) << c.written;
    EXPECT_EQ(rs->Field("FBirthday").AsDate().ToStorageText(), c.stored);
    // Field 0 is FBirthday, the first column selected.
    EXPECT_EQ(rs->Fields()[0].type, DataType::kDBTimeStamp);
    // An update is normalised the same way.
    db_->Execute("update t_pa_personal set FLeaveDate='" + std::string(c.written) +
                 "' where FItemID=" + std::to_string(id));
    // FLeaveDate is set only by UPDATE, so this checks the update path on its own.
    EXPECT_EQ(Stored("FLeaveDate", id), c.stored);
  }

  // The employee import's clean-up: a date compared with '1900-01-01' matches the stored
  // 1900-01-01 00:00:00.000 of an empty text, and only that one.
  db_->Execute(
      "update  t_pa_personal set Fbirthday=null Where FitemID=1 AND Fbirthday='1900-01-01'");
  // Employee 2's birthday is 2024-01-02, which does not equal '1900-01-01'. So only employee 1,
  // written with the empty text, loses its birthday.
  db_->Execute(
      "update  t_pa_personal set Fbirthday=null Where FitemID=2 AND Fbirthday='1900-01-01'");
  EXPECT_TRUE(Scalar("select FBirthday from t_pa_personal where FItemID=1").IsNull());
  EXPECT_FALSE(Scalar("select FBirthday from t_pa_personal where FItemID=2").IsNull());
  // Only employees 2 and 3 hold exactly 2024-01-02 00:00:00.000. Employee 4 has the same day but a
  // time of 03:04:05.677, so it does not match.
  EXPECT_EQ(Count("t_pa_personal where FHireDate = '2024-01-02'"), 2);
  // Employees 2, 3 and 4 fall inside 2024. Employee 1 (1900) and employee 5 (1999) are outside the
  // range.
  EXPECT_EQ(Count("t_pa_personal where FHireDate > '20231231' and FHireDate < '2025-01-01'"), 3);
}

TEST_P(SessionBehaviourTest, TextsThatAreNoDateAreRejected) {
  // A day the month does not have is a date out of range, the others no date at all.
  struct Bad {
    const char* text;
    const char* message;
    int number;  // SQL Server's message number
  } bads[] = {
      {"abc", "Conversion failed when converting date and/or time", 241},
      {"2023-02-29", "datetime data type resulted in an out-of-range value", 242},
      {"2024-01-02 24:00", "Conversion failed when converting date and/or time", 241},
      {"01/02/2024x", "Conversion failed when converting date and/or time", 241},
  };
  // Each bad text must fail with SQL Server's words and message number: 242 for 2023-02-29, 241
  // for the others.
  for (const Bad& bad : bads) {
    com::Error e = Rejection(*db_, "Insert Into t_pa_Personal (FitemID,FBirthday) Values (1,'" +
                                       std::string(bad.text) + "')");
    EXPECT_TRUE(Contains(e.description(), bad.message)) << bad.text << ": " << e.description();
    EXPECT_EQ(e.database_code().sql_server_number, bad.number) << bad.text;
  }
  // None of the rejected inserts left a row.
  EXPECT_EQ(Count("t_pa_Personal"), 0);
  db_->Execute("Insert Into t_pa_Personal (FitemID,FBirthday) Values (1,'2024-01-02')");
  // The rejected update leaves FHireDate as it was, and the insert above never set it, so it is
  // still NULL.
  Rejection(*db_, "update t_pa_personal set FHireDate='soon' where FItemID=1");
  EXPECT_TRUE(Scalar("select FHireDate from t_pa_personal").IsNull());
}

// Numbers are converted as SQL Server converts them.
TEST_P(SessionBehaviourTest, NumberColumnsConvertAsSqlServerDoes) {
  // FTaxPeriod and FCurrencyID are written quoted; '' in a number column is 0.
  db_->Execute(
      " Insert Into t_pa_Taxinit (FClsID,FName,FTaxID,FIncomItemID, FTaxPeriod,FCurrencyID,"
      "FExchangeR,FItemID,Fbasic,Fotherexp)  Values (1,'T',0,0,'','12',1.5,0,800.123456,-2 )");
  auto rs = db_->Execute("select * from t_pa_Taxinit");
  // FTaxPeriod was written as '' and reads back as the integer 0; FCurrencyID was written as '12'
  // and reads as 12.
  EXPECT_EQ(rs->Field("FTaxPeriod"), com::Variant(int64_t{0}));
  EXPECT_EQ(rs->Field("FCurrencyID"), com::Variant(int64_t{12}));
  // Money keeps four decimals, rounded: 800.123456 becomes 800.1235, that is 8001235 at scale 4.
  // On the next line, -2 becomes -2.0000.
  EXPECT_EQ(rs->Field("Fbasic").AsDecimal(), com::Decimal(8001235, 4));
  EXPECT_EQ(rs->Field("Fotherexp").AsDecimal(), com::Decimal(-20000, 4));
  // 3000000000 is beyond the int range (max 2147483647), so it fails with 8115. The 256-character
  // name is longer than FName allows and fails with 8152.
  struct Case {
    std::string statement;
    const char* message;
    int number;  // SQL Server's message number
  } cases[] = {
      {"update t_pa_Taxinit set FTaxPeriod='abc'",
       "converting the varchar value 'abc' to data type int", 245},
      {"update t_pa_Taxinit set FTaxPeriod=3000000000", "Arithmetic overflow", 8115},
      {"update t_pa_Taxinit set FExchangeR='x'", "to float", 8114},
      {"update t_pa_Taxinit set Fbasic='x'", "money", 235},
      {"update t_pa_Taxinit set FName='" + std::string(256, 'n') + "'", "would be truncated", 8152},
  };
  // Each refused update must give SQL Server's message fragment and number.
  for (const auto& c : cases) {
    com::Error e = Rejection(*db_, c.statement);
    EXPECT_TRUE(Contains(e.description(), c.message)) << c.statement << ": " << e.description();
    EXPECT_EQ(e.database_code().sql_server_number, c.number) << c.statement;
  }
  // FName is still 'T', so none of the refused updates changed the row.
  EXPECT_EQ(Scalar("select FName from t_pa_Taxinit").AsText(), "T");
}

TEST_P(SessionBehaviourTest, AlterTableAddsColumnsThatBehaveAsTheirSqlServerTypes) {
  // Employee 1 is the only row, so every select of a new column below reads that employee's value.
  db_->Execute("Insert Into t_pa_Personal (FitemID) Values (1)");
  const std::string select_all = "select * from t_pa_Personal where FItemID=1";
  // The column count before any ALTER. The later count must grow by exactly one per case.
  size_t columns_before = db_->Execute(select_all)->Fields().size();
  // The values are written the way the import writes them. Results: '' into datetime reads as a
  // default DateTime, -1 into bit reads as true, quoted '42' into int reads as 42, and 12.34567
  // into money rounds to 12.3457.
  struct Case {
    const char* statement;
    const char* column;
    const char* value;  // written quoted or bare as the import writes it
    com::Variant read;
    DataType type;
  } cases[] = {
      {"alter table t_pa_personal add F_101 nvarchar( 80)  ", "F_101", "'Grade A'",
       com::Variant("Grade A"), DataType::kVarWChar},
      {"alter table t_pa_personal add F_102 datetime  ", "F_102", "''",
       com::Variant(com::DateTime{}), DataType::kDBTimeStamp},
      {"alter table t_pa_personal add F_103 bit  ", "F_103", "-1", com::Variant(true),
       DataType::kBoolean},
      {"alter table t_pa_personal add F_104 int  ", "F_104", "'42'", com::Variant(int64_t{42}),
       DataType::kInteger},
      {"alter table t_pa_personal add F_105 float  ", "F_105", "2.5", com::Variant(2.5),
       DataType::kDouble},
      {"alter table t_pa_personal add F_106 money ", "F_106", "12.34567",
       com::Variant(com::Decimal(123457, 4)), DataType::kCurrency},
  };
  for (const auto& c : cases) {
    // ALTER TABLE returns no open recordset.
    EXPECT_FALSE(db_->Execute(c.statement)->IsOpen());
    db_->Execute("update t_pa_personal set " + std::string(c.column) + "=" + c.value +
                 " where FItemID=1");
    auto rs = db_->Execute(std::string("select ") + c.column + " from t_pa_Personal");
    EXPECT_EQ(rs->Value(0, 0), c.read) << c.statement;
    EXPECT_EQ(rs->Fields()[0].type, c.type) << c.statement;
  }
  // A statement prepared before the columns were added sees them (select * again).
  EXPECT_EQ(db_->Execute(select_all)->Fields().size(), columns_before + std::size(cases));
  // The new text column compares as the others do and keeps its length.
  EXPECT_EQ(Count("t_pa_personal where F_101='GRADE a '"), 1);
  // F_101 is nvarchar(80), so an 81-character value must be refused.
  Rejection(*db_, "update t_pa_personal set F_101='" + std::string(81, 'x') + "'");
  // The rules of the table's older columns still hold after the columns were added.
  Rejection(*db_, "update t_pa_personal set FBirthday='never'");
  // A datetime column added later gets its rule too, for inserts as well.
  db_->Execute("Insert Into t_pa_Personal (FitemID,F_102) Values (2,'20240301')");
  // The insert that wrote F_102 stored the normalised date text, as the older datetime columns do.
  EXPECT_EQ(Stored("F_102", 2), "2024-03-01 00:00:00.000");
}

// SQL Server's message numbers sit next to the expected words. Adding FNote in lower case is still
// a duplicate, because column names compare without letter case.
TEST_P(SessionBehaviourTest, AlterTableRejectsWhatSqlServerRejects) {
  struct Case {
    const char* statement;
    const char* message;
    int number;  // SQL Server's message number; 0 where the words are the driver's own
  } cases[] = {
      // Msg 1001, 2705 and 208 (database-engine-events-and-errors-1000-to-1999,
      // -2000-to-2999, -0-to-999).
      {"alter table t_PANewData add FPA57 nvarchar( 0)  ",
       "Length 0 is invalid: a column's length or precision is 1 or more.", 1001},
      {"alter table t_pa_personal add FNote nvarchar( 80)  ",
       "Column names in each table must be unique", 2705},
      {"alter table t_pa_personal add fnote int  ", "Column names in each table must be unique",
       2705},
      {"alter table t_pa_nothing add F_1 int  ", "Invalid object name 't_pa_nothing'.", 208},
  };
  for (const auto& c : cases) {
    com::Error e = Rejection(*db_, c.statement);
    EXPECT_TRUE(Contains(e.description(), c.message)) << c.statement << ": " << e.description();
    EXPECT_EQ(e.database_code().sql_server_number, c.number) << c.statement;
    // The description also quotes the refused ALTER statement.
    EXPECT_TRUE(Contains(e.description(), c.statement)) << e.description();
  }
  // t_PANewData still has its five columns, so the refused nvarchar(0) add left nothing behind.
  EXPECT_EQ(db_->Execute("select * from t_PANewData")->Fields().size(), 5u);
}

TEST_P(SessionBehaviourTest, DatabaseAssignsIdsLeftOut) {
  struct Case {
    const char* insert;
    const char* id_query;
  } cases[] = {
      {"Insert Into t_pa_item (FItemclassID,FNumber,FName)  Values (2,'01','a' )",
       "Select FitemID From t_PA_Item Where FItemClassID=2 AND Fnumber='01'"},
      {"INSERT INTO t_PAItem (FItemName, Fattrib) VALUES ( 'Base',0)",
       "SELECT FitemID  FROM t_PAItem Where FItemName = 'Base'"},
      {"Insert into t_pa_ItemRef (FType,FName,FNumber) Values(101,'Clerk','1')",
       "Select FItemRefID From t_PA_itemRef Where Ftype=101 AND FName='Clerk'"},
      {"Insert Into t_pa_TaxPama (FClsID,FName)  Values (1,'Rates' )",
       "SELECT FTaxID FROM t_pa_TaxPama WHERE  FName = 'Rates'"},
      {"Insert Into t_pa_TaxPaItem (FClsID,FName)  Values (1,'Income' )",
       "SELECT FID FROM t_pa_TaxPaItem WHERE  FName = 'Income'"},
      {"Insert Into t_Pa_ItemRefType (FName,FUnFisplay)  Values ('Hidden',1 )",
       "Select FTypeID From t_Pa_ItemRefType Where FName='Hidden'"},
  };
  for (const auto& c : cases) {
    db_->Execute(c.insert);
    // Each insert leaves its id column out, and the database gives the table's first row the id 1.
    EXPECT_EQ(Scalar(c.id_query), com::Variant(int64_t{1})) << c.insert;
  }
  // FTypeID takes an explicit number too, and the next one left out follows the largest.
  db_->Execute("Insert Into t_Pa_ItemRefType (FTypeID,FName,FUnFisplay)  Values (90,'Groups',0 )");
  db_->Execute("Insert Into t_Pa_ItemRefType (FTypeID,FName,FUnFisplay)  Values (0,'Zero',0 )");
  db_->Execute("Insert Into t_Pa_ItemRefType (FName,FUnFisplay)  Values ('Next',1 )");
  EXPECT_EQ(Scalar("Select FTypeID From t_Pa_ItemRefType Where FName='Zero'").AsInt(), 0);
  EXPECT_EQ(Scalar("Select FTypeID From t_Pa_ItemRefType Where FName='Next'").AsInt(), 91);
  // A second explicit 90 breaks uniqueness. The words are SQLite's UNIQUE on one driver and SQL
  // Server's "duplicate key" on the other.
  std::string duplicate =
      Rejection(*db_, "Insert Into t_Pa_ItemRefType (FTypeID,FName) Values (90,'x')").description();
  EXPECT_TRUE(Contains(duplicate, "UNIQUE") || Contains(duplicate, "duplicate key")) << duplicate;
  // A new class membership reads as not deleted.
  db_->Execute(" INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID)  VALUES (1, 2 ,1)");
  // FIsDelete was left out of the insert and reads as the integer 0.
  EXPECT_EQ(Scalar("select FIsDelete from t_PA_ItemClsV"), com::Variant(int64_t{0}));
}

TEST_P(SessionBehaviourTest, IsolationStatementsAreAcceptedAndReadersDoNotWaitForWriters) {
  // Each isolation statement is accepted, including one batched with a SELECT.
  for (const char* level : {"SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED",
                            "SET TRANSACTION ISOLATION LEVEL READ COMMITTED",
                            "set transaction isolation level read uncommitted;select 1"})
    EXPECT_NO_THROW(db_->Execute(level)) << level;

  // The writer is a separate session on the same file. Its first insert runs outside any
  // transaction and is committed at once.
  auto writer = Open();
  writer->Execute("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
  writer->Execute("Insert Into t_pa_TaxPama (FClsID,FName)  Values (1,'committed' )");
  writer->BeginTransaction();
  writer->Execute("Insert Into t_pa_TaxPama (FClsID,FName)  Values (1,'pending' )");
  // The export's connection reads while the writer's transaction is open.
  db_->Execute("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED");
  // The writer's 'pending' row is still uncommitted. The reader gets an answer without waiting and
  // sees only the committed row, even at READ UNCOMMITTED.
  EXPECT_EQ(Count("t_pa_TaxPama"), 1);
  writer->Commit();
  // After the commit, the same reader sees both rows.
  EXPECT_EQ(Count("t_pa_TaxPama"), 2);
}

// Every case fails at the syntax or name-binding stage.
TEST_P(SessionBehaviourTest, RejectedStatementsCarryTheMessageAndTheStatement) {
  struct Case {
    const char* statement;
    const char* message;
    int number;  // SQL Server's message number
  } cases[] = {
      // Both drivers read the text as T-SQL and resolve names themselves, and say what
      // SQL Server says.
      {"Insert Into t_pa_TaxPamaRef (FTaxID,FDegree,Fmindeg,Fmaxdeg,FtaxRate,Faddition)  Values "
       "(1,,0,0,0,0 )",
       "Incorrect syntax near ','", 102},
      {"Insert Into t_pa_BankName (FItemID,FLong)  Values (5, )", "Incorrect syntax near ')'", 102},
      {"update t_pa_department set  where FItemID=1", "Incorrect syntax near the keyword 'where'",
       102},
      {"select * from t_pa_nothing", "Invalid object name 't_pa_nothing'.", 208},
      {"Select Distinct a.* from t_pa_item a Where d.FItemID=1",
       "The multi-part identifier \"d.FItemID\" could not be bound.", 4104},
      {"Insert Into t_pa_item (FName) Values ('O'Brien')",
       "Unclosed quotation mark after the character string ')'", 105},
  };
  for (const auto& c : cases) {
    com::Error e = Rejection(*db_, c.statement);
    // Every refusal carries the database error number, SQL Server's message number, and the error
    // source of the driver under test.
    EXPECT_EQ(e.number(), com::kErrDatabase);
    EXPECT_EQ(e.database_code().sql_server_number, c.number) << c.statement;
    EXPECT_EQ(e.source(), GetParam().error_source);
    EXPECT_TRUE(Contains(e.description(), c.message)) << e.description();
    EXPECT_TRUE(Contains(e.description(), c.statement)) << e.description();
  }
}

TEST_P(SessionBehaviourTest, TransactionsAndSavepoints) {
  // Each call inserts one tax parameter row named `name`; its FTaxID is assigned by the database.
  auto insert = [&](const char* name) {
    db_->Execute(std::string("Insert Into t_pa_TaxPama (FClsID,FName)  Values (1,'") + name +
                 "' )");
  };
  db_->BeginTransaction();
  EXPECT_TRUE(db_->InTransaction());
  // 'kept' is inserted before any savepoint. 'undone' is inserted after savepoint call1 and
  // removed by rolling back to it, and call1 is released afterwards. 'released' stays in the outer
  // transaction after call2 is released, so the commit keeps both 'kept' and 'released'.
  insert("kept");
  db_->Savepoint("call1");
  insert("undone");
  db_->RollbackToSavepoint("call1");
  db_->ReleaseSavepoint("call1");
  db_->Savepoint("call2");
  insert("released");
  db_->ReleaseSavepoint("call2");
  db_->Commit();
  EXPECT_FALSE(db_->InTransaction());

  // A whole transaction rolled back leaves no row and no open transaction.
  db_->BeginTransaction();
  insert("rolled back");
  db_->Rollback();
  EXPECT_FALSE(db_->InTransaction());

  // FTaxID is assigned in insert order, so ordering by it lists the surviving names in the order
  // they were written.
  auto names = db_->Execute("select FName from t_pa_TaxPama order by FTaxID");
  std::vector<std::string> got;
  for (int64_t r = 0; r < names->RecordCount(); ++r) got.push_back(names->Value(r, 0).AsText());
  EXPECT_EQ(got, (std::vector<std::string>{"kept", "released"}));
  // Commit with no transaction open throws a com::Error.
  EXPECT_THROW(db_->Commit(), com::Error);
  // The server name is "SQLite" whichever driver runs the test.
  EXPECT_EQ(db_->ServerName(), "SQLite");
}

TEST_P(SessionBehaviourTest, RecordsetsCarryTypedValues) {
  db_->Execute(
      "INSERT INTO t_PAItem (FItemName, Fattrib, FSno, FCurrencyID, FEmpField) VALUES ( "
      "'Base',1,2,3,NULL)");
  // The literal columns get types from their values: 1.5 is a double, 'x' is text, and 3000000000
  // needs a big integer because it exceeds the int range.
  auto rs = db_->Execute(
      "select FItemID, FItemName, FEmpField, 1.5 r, 'x' t, 3000000000 b, "
      "null n from t_PAItem");
  ASSERT_EQ(rs->RecordCount(), 1);
  struct Expect {
    com::Variant value;
    DataType type;
  } expected[] = {
      {com::Variant(int64_t{1}), DataType::kInteger},
      {com::Variant("Base"), DataType::kVarWChar},
      {com::Variant::Null(), DataType::kVarWChar},
      {com::Variant(1.5), DataType::kDouble},
      {com::Variant("x"), DataType::kVarWChar},
      {com::Variant(int64_t{3000000000}), DataType::kBigInt},
  };
  // Only the first six columns have an expected type. The seventh, the bare NULL, is checked only
  // for its value.
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(rs->Value(0, i), expected[i].value) << rs->Fields()[i].name;
    EXPECT_EQ(rs->Fields()[i].type, expected[i].type) << rs->Fields()[i].name;
  }
  EXPECT_TRUE(rs->Value(0, 6).IsNull());

  // A query that finds no rows still returns an open recordset, with all six fields of the table
  // typed. Field 2 is money.
  auto empty = db_->Execute("select * from t_pa_TaxPamaRef where FTaxID=1");
  EXPECT_TRUE(empty->IsOpen());
  EXPECT_EQ(empty->RecordCount(), 0);
  EXPECT_EQ(empty->Fields().size(), 6u);
  EXPECT_EQ(empty->Fields()[2].type, DataType::kCurrency);
  // An UPDATE returns no open recordset.
  EXPECT_FALSE(db_->Execute("update t_PAItem set FSno=5")->IsOpen());
  // A batch answers with the last statement that gave a result.
  auto batch = db_->Execute(
      "update t_PAItem set FSno=6; select FSno from t_PAItem; update t_PAItem set FSno=7");
  // The middle SELECT is the last statement in the batch that gives a result. Its recordset holds
  // 6, the value at the time it ran, not the 7 written by the final update.
  ASSERT_TRUE(batch->IsOpen());
  EXPECT_EQ(batch->Value(0, 0).AsInt(), 6);
}

// Chinese text, a text longer than any read buffer (with characters outside the basic
// plane), and money come back exactly as written; the rows a statement changed are
// counted, none for a change that found no row.
TEST_P(SessionBehaviourTest, TextAndMoneyComeBackExactlyAndChangesAreCounted) {
  // The formula is 1500 repeats of a piece with Chinese characters, a character outside the basic
  // plane, and a doubled quote. `stored` is the same text with the quote single, as the database
  // keeps it.
  std::string formula;
  for (int i = 0; i < 1500; ++i) formula += "工资+𝄞O''Brien ";  // '' is one apostrophe
  std::string stored;
  for (int i = 0; i < 1500; ++i) stored += "工资+𝄞O'Brien ";
  db_->Execute("Insert Into t_PAFormula (FForName,FClsID,FFormula) Values (N'应发工资',1,N'" +
               formula + "')");
  // The trailing blank in the compared name still matches, as in the text-equality test.
  auto rs = db_->Execute("select FForName, FFormula from t_PAFormula where FForName='应发工资 '");
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->Value(0, 0), com::Variant("应发工资"));
  EXPECT_EQ(rs->Value(0, 1), com::Variant(stored));
  EXPECT_EQ(Count("t_PAFormula where FForName like '应发%'"), 1);

  // Money is rounded to four decimals: 0.00005 becomes 0.0001 (1 at scale 4), and a quoted '12.5'
  // converts to 12.5000.
  struct Case {
    const char* written;
    com::Decimal read;
  } cases[] = {
      {"1234567.8912", com::Decimal(12345678912, 4)},
      {"-0.0001", com::Decimal(-1, 4)},
      {"800", com::Decimal(8000000, 4)},
      {"0.00005", com::Decimal(1, 4)},
      {"'12.5'", com::Decimal(125000, 4)},
  };
  // Each case gets its own FClsID, 1 to 5, so each select reads exactly the row just inserted.
  int cls = 0;
  for (const auto& c : cases) {
    db_->Execute("Insert Into t_pa_Taxinit (FClsID,FName,Fbasic) Values (" + std::to_string(++cls) +
                 ",N'个税'," + c.written + ")");
    auto money =
        db_->Execute("select Fbasic from t_pa_Taxinit where FClsID=" + std::to_string(cls));
    EXPECT_EQ(money->Fields()[0].type, DataType::kCurrency) << c.written;
    EXPECT_EQ(money->Value(0, 0), com::Variant(c.read)) << c.written;
  }

  // Only the rows with FClsID 1 and 2 match, so two rows are counted.
  db_->Execute("update t_pa_Taxinit set FTaxPeriod=2 where FName='个税' and FClsID<=2");
  EXPECT_EQ(db_->RecordsAffected(), 2);
  db_->Execute("delete from t_pa_Taxinit where FName='none'");
  EXPECT_EQ(db_->RecordsAffected(), 0);
  // A SELECT sets the affected count to 0, not to the number of rows returned.
  db_->Execute("select * from t_pa_Taxinit");
  EXPECT_EQ(db_->RecordsAffected(), 0);
}

TEST_P(SessionBehaviourTest, AFailedStatementIsQuotedOnlyByItsStart) {
  // A long value (10,000 characters, some of them wide ones) in a statement that fails:
  // the message names the statement by its start, never the whole value.
  std::string value;
  while (value.size() < 10000) value += "名x";
  // The value is quoted once as a plain string and once as an N'' string. Each time the insert
  // fails because the table does not exist.
  for (const std::string& prefix :
       {std::string("Insert Into t_no_such_table (FName) Values ('"),
        std::string("Insert Into t_no_such_table (FName) Values (N'")}) {
    std::string statement = prefix + value + "')";
    std::string message = Rejection(*db_, statement).description();
    // The message quotes the statement from its start and ends the quote with an ellipsis and ')'.
    // At under 600 bytes it cannot hold the 10,000-character value.
    EXPECT_TRUE(Contains(message, "(statement: " + prefix)) << message.substr(0, 300);
    EXPECT_TRUE(Contains(message, "\u2026)")) << message.substr(0, 300);
    EXPECT_LT(message.size(), 600u);
    // Cut between characters: the part quoted is whole UTF-8.
    size_t start = message.find("(statement: ");
    // `quoted` runs from "(statement: " up to the last ellipsis. `part` is then the piece of the
    // value that survived the cut.
    std::string quoted = message.substr(start, message.rfind("\u2026") - start);
    std::string part = quoted.substr(quoted.find(prefix) + prefix.size());
    // In UTF-8, 名 takes three bytes and x one. A quote cut inside 名 would end on a partial byte,
    // so the part must be a prefix of the value ending on a whole 名 or x.
    EXPECT_TRUE(value.starts_with(part));
    EXPECT_TRUE(part.ends_with("x") || part.ends_with("名")) << part;
  }
}

// Each TEST_P above runs once for each driver, and GetParam() gives that driver's Backend.
IMPEXP_INSTANTIATE_FOR_EVERY_DRIVER(SessionBehaviourTest);

}  // namespace
}  // namespace impexp::ado
