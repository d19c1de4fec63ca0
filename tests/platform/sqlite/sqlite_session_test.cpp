// What only the embedded driver has: simple parameterization under the statement text,
// and the errors of opening a database file. The behaviour that every driver shares is
// in tests/platform/session_behaviour_test.cpp.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "impexp/error.h"
#include "platform/ado/session.h"
#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/sqlite/sqlite_database.h"
#include "tests/platform/sqlite/sqlite_test_support.h"

namespace impexp::ado::sqlite {
namespace {

using testing::ConnectionString;
using testing::PayrollDbTest;
using testing::TempDir;

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

class SqliteSessionTest : public PayrollDbTest {};

// Links=Refuse (the page's data folder) opens no database through a symbolic link, nor
// one whose journal or WAL name is a link that SQLite would write through.
TEST(SqliteOpenTest, LinksAreRefusedWhenAsked) {
  TempDir dir;
  const std::string real = dir.File("real.db"), link = dir.File("link.db");
  CreateSqliteDatabase(real, "CREATE TABLE t (a INT)");
  std::filesystem::create_symlink(real, link);
  const std::string refuse = ";Links=Refuse";
  EXPECT_NO_THROW(OpenSqliteSession(ConnectionString(link)));  // the command follows links
  EXPECT_NO_THROW(OpenSqliteSession(ConnectionString(real) + refuse));
  auto refused = [&](const std::string& path) {
    try {
      OpenSqliteSession(ConnectionString(path) + refuse);
    } catch (const com::Error& e) {
      return e.description();
    }
    return std::string("opened");
  };
  EXPECT_TRUE(Contains(refused(link), "it is a symbolic link")) << refused(link);
  std::filesystem::create_symlink(dir.File("elsewhere"), real + "-wal");
  EXPECT_TRUE(Contains(refused(real), "\"real.db-wal\" beside it is a symbolic link"))
      << refused(real);
  EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));
}

TEST(SqliteOpenTest, OpenErrorsNameTheFile) {
  TempDir dir;
  std::string text_file = dir.File("notes.txt");
  std::ofstream(text_file) << "this is not a database, just some text that is long enough\n";
  struct Case {
    std::string path;
    const char* reason;
    int sqlite_code;  // the code SQLite gives for the failure
  } cases[] = {
      {dir.File("no-such-folder/payroll.db"), "does not exist", SQLITE_CANTOPEN},
      {dir.File("missing.db"), "the file does not exist", SQLITE_CANTOPEN},
      {text_file, "file is not a database", SQLITE_NOTADB},
      {dir.File(""), "folder", SQLITE_CANTOPEN_ISDIR},
  };
  for (const auto& c : cases) {
    try {
      OpenSqliteSession(ConnectionString(c.path));
      ADD_FAILURE() << "opened " << c.path;
    } catch (const com::Error& e) {
      EXPECT_EQ(e.number(), com::kErrDatabase);
      EXPECT_EQ(e.source(), "impexp.SQLite");
      EXPECT_TRUE(Contains(e.description(), c.path)) << e.description();
      EXPECT_TRUE(Contains(e.description(), c.reason)) << e.description();
      EXPECT_EQ(e.database_code().origin, com::DatabaseOrigin::kSqlite);
      EXPECT_EQ(e.database_code().sqlite_code, c.sqlite_code) << e.description();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.db")));
  EXPECT_THROW(OpenSqliteSession("Driver=SQLite"), com::Error);
}

// Simple parameterization must not change any result: the same statements through a
// session that prepares every text as written give the same recordsets.
TEST_F(SqliteSessionTest, ParameterizedStatementsGiveTheSameResultsAsPlainOnes) {
  const char* setup[] = {
      "Insert Into t_pa_item "
      "(FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,FIsEdit) "
      " Values (2,'01',0,1,0,'Sales',0,0 )",
      "Insert Into t_pa_item "
      "(FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,FIsEdit) "
      " Values (2,'01.02',1,2,1,'Sales (north)',0,0 )",
      "Insert Into t_pa_item "
      "(FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,FIsEdit) "
      " Values (3,'0001',0,1,1,'O''Brien',1,0 )",
      "INSERT INTO t_PA_ItemClsV (FClsID,FItemClassID,FitemID)  VALUES (1, 2 ,1)",
      "insert into t_PA_ItemPropDesc (FItemClassID,FPropID,FName,FSQLColumnName) values "
      "(3,101,'p','F_101')",
      "insert into t_PA_ItemPropDesc (FItemClassID,FPropID,FName,FSQLColumnName) values "
      "(3,7,'q','FX')",
      "Insert Into t_pa_TaxPamaRef (FTaxID,FDegree,Fmindeg,Fmaxdeg,FtaxRate,Faddition)  Values "
      "(1,1,0,"
      "1500.5,0.03,-0 )",
  };
  for (const char* s : setup) db_->Execute(s);
  auto plain = OpenSqliteSession(ConnectionString(path_, false));

  const char* queries[] = {
      "Select * From t_PA_Item Where FitemClassId =2 AND Fnumber='01 '",
      "Select FitemID From t_PA_Item Where FItemClassID=2 AND Fnumber='01.02'",
      "select 'x', 1, 2.50, -3, N'y' from t_pa_item where FItemID=1",
      "select FName, 'lit' as k from t_pa_item order by 1",
      "select FItemClassID, count(*) from t_pa_item group by 1 order by 1 desc",
      "select * from t_pa_itemPropDesc where FItemClassID=3 and FSQLColumnName like 'F[_]%' order "
      "by fpropid",
      "select * from t_pa_item where FName in ('sales', 'O''BRIEN') and FLevel >= 1.0",
      "select * from t_pa_item where FNumber = 1 or FItemClassID = '3'",
      "select * from t_pa_item where FItemID in (select FItemID from t_PA_ItemClsV where FClsID = "
      "1)",
      "Select Distinct a.* from t_pa_item a Inner Join t_pa_ItemClsv v On  a.FitemId=v.FitemID And "
      "a.FitemClassId=v.FitemClassID  Where a.FItemClassId = 2 AND a.FIsDelete = 0 And v.FClsID=1",
      "select FItemID + 0.5, FName + '-' + FNumber from t_pa_item where FName <> '' and FItemID "
      "<= 2",
      // One shape, values of other types: the literal's precision and scale decide the
      // arithmetic's result, so that the plan of the first may not serve the second.
      "select FItemID from t_pa_item where FItemID * 0.5 >= 1 and FName + 'x' <> 'ab'",
      "select FItemID from t_pa_item where FItemID * 0.25 >= 1 and FName + 'x' <> 'abc'",
      "select FItemID * 2.5 from t_pa_item where FItemID = 1",
      "select FItemID from t_pa_item where FItemID * 2.5 > 2.4",
      "select FItemID from t_pa_item where FItemID * 2.55 > 2.549",
      "select * from t_pa_TaxPamaRef where FtaxRate = 0.03 and Fmaxdeg = '1500.5'",
      "select max(FItemRefID) FItemRefID From t_PA_itemRef",
      "select (select count(*) from t_pa_item where FItemClassID = 2), FName from t_pa_item where "
      "FItemID = 1",
      "select case when FItemID = 1 then 'one' else 'other' end c from t_pa_item where FItemID < 3",
  };
  for (const char* q : queries) {
    // Twice, so that the second run comes from the statement cache.
    for (int run = 0; run < 2; ++run) {
      auto a = db_->Execute(q);
      auto b = plain->Execute(q);
      ASSERT_EQ(a->Fields().size(), b->Fields().size()) << q;
      for (size_t i = 0; i < a->Fields().size(); ++i) {
        EXPECT_EQ(a->Fields()[i].name, b->Fields()[i].name) << q;
        EXPECT_EQ(a->Fields()[i].type, b->Fields()[i].type) << q;
      }
      ASSERT_EQ(a->RecordCount(), b->RecordCount()) << q;
      for (int64_t r = 0; r < a->RecordCount(); ++r)
        for (size_t i = 0; i < a->Fields().size(); ++i)
          EXPECT_EQ(a->Value(r, i), b->Value(r, i)) << q << " row " << r << " column " << i;
    }
  }
}

// A date assigned to a datetime column in another form is bound in the form the column
// stores, so that the column rule has nothing to rewrite: the rows end up as they do
// when the rule rewrites them (a session that lifts no literals), and a date the rule
// refuses fails as before. A user trigger counts the rule's rewrites.
TEST_F(SqliteSessionTest, DatesGoToTheirColumnsInStoredForm) {
  auto plain = OpenSqliteSession(ConnectionString(path_, false));
  {
    // A trigger that counts the column rules' rewrites, made apart from the driver's
    // Execute (which refuses CREATE TRIGGER from callers).
    DatabasePtr raw = OpenDatabase(path_);
    ExecSqlite(raw.get(),
               "create table rewrites (n int); create trigger count_rewrites after update on "
               "t_pa_Personal begin insert into rewrites values (1); end");
  }
  const char* insert =
      "Insert Into t_pa_Personal (FItemID,FBirthday,FHireDate,FLeaveDate)  Values ({},'19800229',"
      "'20050601 08:30',NULL )";
  auto run = [&](Session& session, int id, const std::string& sql) {
    std::string text = sql;
    text.replace(text.find("{}"), 2, std::to_string(id));
    session.Execute(text);
  };
  run(*db_, 1, insert);
  run(*plain, 2, insert);
  EXPECT_EQ(Count("rewrites"), 1);  // the plain session's row only

  // "c = ?" in an UPDATE, a date in a WHERE compared as it was given.
  const char* update =
      "update t_pa_personal set FLeaveDate='20240102 17:45', FHireDate=FHireDate where FItemID={} "
      "and "
      "FBirthday='19800229'";
  run(*db_, 1, update);
  run(*plain, 2, update);
  EXPECT_EQ(Count("rewrites"), 1 + 1 + 2);  // each update, and the plain one's rewrite

  for (const char* column : {"FBirthday", "FHireDate", "FLeaveDate"}) {
    std::string query = std::string("select ") + column + " from t_pa_Personal where FItemID=";
    EXPECT_EQ(Scalar(query + "1"), Scalar(query + "2")) << column;
  }
  EXPECT_EQ(Scalar("select FLeaveDate from t_pa_Personal where FItemID=1").TextForm(),
            Scalar("select FLeaveDate from t_pa_Personal where FItemID=2").TextForm());
  EXPECT_EQ(Count("t_pa_Personal where FBirthday = '1980-02-29 00:00:00.000'"), 2);

  // A day the month does not have: the same refusal either way.
  auto refusal = [&](Session& session) {
    try {
      session.Execute("update t_pa_personal set FBirthday='19800230' where FItemID=1");
    } catch (const com::Error& e) {
      return e.description();
    }
    return std::string("(no error)");
  };
  std::string lifted = refusal(*db_);
  EXPECT_TRUE(Contains(lifted, "datetime data type resulted in an out-of-range value")) << lifted;
  EXPECT_EQ(lifted, refusal(*plain));
}

// The driver keeps one prepared SAVEPOINT / RELEASE / ROLLBACK TO per nesting depth; the
// caller's names must still mean what they say when savepoints nest and end out of order.
TEST_F(SqliteSessionTest, SavepointsKeepTheirNamesWhenTheyNest) {
  auto insert = [&](int id) {
    db_->Execute("insert into t_Pa_ItemRefType (FTypeID, FName, FUnFisplay) values (" +
                 std::to_string(id) + ", 'type " + std::to_string(id) + "', 0)");
  };
  db_->BeginTransaction();
  db_->Savepoint("outer");
  insert(901);
  db_->Savepoint("inner");
  insert(902);
  db_->RollbackToSavepoint("outer");  // undoes both and ends "inner"
  EXPECT_THROW(db_->ReleaseSavepoint("inner"), com::Error);
  insert(903);
  db_->Savepoint("again");
  insert(904);
  db_->ReleaseSavepoint("outer");  // ends "again" with it, keeping its work
  db_->Commit();
  EXPECT_EQ(Count("t_Pa_ItemRefType where FTypeID in (901, 902)"), 0);
  EXPECT_EQ(Count("t_Pa_ItemRefType where FTypeID in (903, 904)"), 2);
  // A savepoint outside a transaction opens one, as SAVEPOINT does.
  db_->Savepoint("alone");
  insert(905);
  db_->RollbackToSavepoint("alone");
  db_->ReleaseSavepoint("alone");
  EXPECT_FALSE(db_->InTransaction());
  EXPECT_EQ(Count("t_Pa_ItemRefType where FTypeID = 905"), 0);
}

// A batch is compiled whole before any of it runs: a statement the front-end refuses
// anywhere in it leaves the statements before it unrun, with the refusal's own words
// (never SQLite's), and the next text of the same shape is refused again.
TEST_F(SqliteSessionTest, ABatchWithARefusedStatementRunsNothingOfIt) {
  const std::string insert =
      "insert into t_PA_ItemRefType (FTypeID, FName, FUnFisplay) values (907, N'z', 0); ";
  struct Case {
    const char* rest;
    const char* message;
  } cases[] = {
      {"select FNumbr from t_PA_Item", "Invalid column name 'FNumbr'."},
      {"select * from t_PA_Item limit 1", "not supported by the embedded database: LIMIT"},
      {"pragma writable_schema = 1", "not supported by the embedded database: PRAGMA at 1:"},
      {"select top 10 percent FName from t_PA_Item",
       "not supported by the embedded database: TOP ... PERCENT at 1:"},
      {"select FName from t_PA_Item where", "Incorrect syntax near"},
      {"select nosuchfunction(1)", "'nosuchfunction' is not a recognized built-in function name."},
  };
  for (const Case& c : cases) {
    for (int run = 0; run < 2; ++run) {
      com::Error e = testing::Rejection(*db_, insert + c.rest);
      EXPECT_EQ(e.description().find(c.message), 0u) << c.rest << ": " << e.description();
      EXPECT_EQ(Count("t_PA_ItemRefType where FTypeID = 907"), 0) << c.rest;
    }
  }
  // The same insert alone runs, once per text; its plan serves another value too.
  db_->Execute(insert);
  db_->Execute("insert into t_PA_ItemRefType (FTypeID, FName, FUnFisplay) values (908, N'y', 1)");
  EXPECT_EQ(Count("t_PA_ItemRefType where FTypeID in (907, 908)"), 2);
  EXPECT_EQ(Scalar("select FName from t_PA_ItemRefType where FTypeID = 908").AsText(), "y");
}

// A batch that creates a table and fills it with hundreds of inserts, one value or two
// to a row, compiles and runs whole: the plan's inserts name the table the batch itself
// created (the failure was a table pointer outliving the binding, which ended in
// std::bad_alloc from 30 inserts on).
TEST_F(SqliteSessionTest, ABatchOfHundredsOfStatementsOnATableItCreatesRunsWhole) {
  struct Case {
    const char* table;
    const char* columns;
    const char* row;
    int rows;
  } cases[] = {
      {"one_column", "x INT", "(1)", 300},
      {"two_columns", "x INT, y NVARCHAR(10)", "(2, N'y')", 500},
  };
  for (const Case& c : cases) {
    std::string batch = std::string("CREATE TABLE ") + c.table + " (" + c.columns + ")";
    for (int i = 0; i < c.rows; ++i)
      batch += std::string("; INSERT INTO ") + c.table + " VALUES" + c.row;
    db_->Execute(batch);
    EXPECT_EQ(db_->RecordsAffected(), c.rows) << c.table;
    EXPECT_EQ(Count(c.table), c.rows) << c.table;
  }
  // The same shape with other values reuses nothing of the created table: a second run
  // of the batch is refused because the table exists (SQL Server's Msg 2714).
  com::Error e =
      testing::Rejection(*db_, "CREATE TABLE one_column (x INT); INSERT INTO one_column VALUES(5)");
  EXPECT_EQ(e.database_code().sql_server_number, 2714);
  EXPECT_EQ(Count("one_column"), 300);
}

}  // namespace
}  // namespace impexp::ado::sqlite
