// The database semantics the statements rely on, seen through `impexp sql` on real
// files, and bad input refused with one clear line and nothing changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/run_cli.h"
#include "tests/support/run_cli_input.h"
#include "tests/support/temp_folder.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::RunImpexp;
using ::testing::HasSubstr;

// Each test gets its own temporary folder holding a payroll.db made by `init`, so rows one test
// adds are never seen by another; if `init` fails, the ASSERT in SetUp stops the test before its
// body runs.
class SqlVerbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    db_ = (dir_ / "payroll.db").string();
    ASSERT_EQ(RunImpexp({"init", db_}).status, 0);
  }

  // Runs one statement with --json and returns standard output for substring checks such as
  // "\"n\": 1". A failing status is only an EXPECT, so the test goes on with whatever was printed.
  std::string Sql(const std::string& statement) {
    auto r = RunImpexp({"sql", db_, statement, "--json"});
    EXPECT_EQ(r.status, 0) << statement << "\n" << r.err;
    return r.out;
  }

  impexp::testing::TempFolder folder_;
  fs::path dir_;
  std::string db_;
};

// IF NOT EXISTS guards the insert. The first run inserts one row; the second finds that row and
// affects none, so the count afterwards is 1.
TEST_F(SqlVerbTest, StatementsBehaveAsOnSqlServer) {
  const std::string guarded =
      "IF NOT EXISTS (SELECT * From t_pa_TaxPama  WHERE FClsID=1 AND FName='A' ) Insert Into "
      "t_pa_TaxPama (FClsID,FName)  Values (1,'A' )";
  EXPECT_THAT(RunImpexp({"sql", db_, guarded}).out, HasSubstr("(1 row affected)"));
  EXPECT_THAT(RunImpexp({"sql", db_, guarded}).out, HasSubstr("(0 rows affected)"));
  EXPECT_THAT(Sql("select count(*) n from t_pa_TaxPama"), HasSubstr("\"n\": 1"));

  // FPropID 1 with column FXNAME and 101 with F_101 give the LIKE below one row it must match and
  // one it must not.
  Sql("insert into t_PA_ItemPropDesc (FItemClassID,FPropID,FName,FSQLColumnName) values "
      "(3,1,'x','FXNAME')");
  Sql("insert into t_PA_ItemPropDesc (FItemClassID,FPropID,FName,FSQLColumnName) values "
      "(3,101,'y','F_101')");
  // In 'F[_]%' the brackets make the underscore literal. An unbracketed _ matches any character
  // and would also let FXNAME in.
  std::string like =
      Sql("select * from t_pa_itemPropDesc where FItemClassID=3 and FSQLColumnName like 'F[_]%'");
  EXPECT_THAT(like, HasSubstr("F_101"));
  EXPECT_THAT(like, ::testing::Not(HasSubstr("FXNAME")));

  Sql("Insert Into t_pa_item (FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,"
      "FIsEdit)  Values (2,'01',0,1,0,'总部',0,0 )");
  // The comparison value '01 ' has a trailing blank, and table and column names are spelt in mixed
  // case. The row is expected to be found anyway, as SQL Server compares them.
  EXPECT_THAT(Sql("Select * From t_PA_Item Where FitemClassId =2 AND Fnumber='01 '"),
              HasSubstr("总部"));
  EXPECT_THAT(Sql("select FNAME from T_PA_ITEM where FNUMBER='01'"), HasSubstr("总部"));

  // An empty string stored in a date column is expected to read back as 1900-01-01.
  Sql("insert into t_pa_Personal (FItemID,FBirthday) values (1,'')");
  EXPECT_THAT(Sql("select FBirthday from t_pa_Personal where FBirthday='1900-01-01'"),
              HasSubstr("1900-01-01"));
  Sql("alter table t_pa_personal add F_105 nvarchar( 80)  ");
  // A zero length is refused with status 1, and so is adding F_105 again, even with another type.
  EXPECT_EQ(RunImpexp({"sql", db_, "alter table t_pa_personal add F_106 nvarchar( 0)  "}).status,
            1);
  EXPECT_EQ(RunImpexp({"sql", db_, "alter table t_pa_personal add F_105 int  "}).status, 1);
  // The isolation-level statement must be accepted (Sql expects status 0), even though it returns
  // no rows.
  Sql("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED");
}

TEST_F(SqlVerbTest, ABatchPrintsEachResultSet) {
  auto r = RunImpexp({"sql", db_, "select 1 a; select 2 b"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Table form prints a header, dashes as wide as the header, the rows, a row count, and a blank
  // line between result sets. JSON form prints one array per result set.
  EXPECT_EQ(r.out, "a\n-\n1\n(1 row)\n\nb\n-\n2\n(1 row)\n");
  r = RunImpexp({"sql", db_, "select 1 a; select 2 b", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(R"([[{"a": 1}], [{"b": 2}]])"));
}

// A script from a file or standard input: an editor's byte-order mark is no statement,
// lines of GO split batches as SQL Server's tools split them.
TEST_F(SqlVerbTest, StatementsComeFromAFileOrStandardInput) {
  // The script opens with a byte-order mark and mixes CR LF with LF. The separators are a
  // lower-case go and a padded GO, giving three batches.
  const std::string script = (dir_ / "script.sql").string();
  std::ofstream(script, std::ios::binary)
      << "\xEF\xBB\xBFinsert into t_pa_TaxPama (FClsID,FName) values (1,'A')\r\n"
         "go\r\n"
         "insert into t_pa_TaxPama (FClsID,FName) values (2,'B')\n"
         "  GO  \n"
         "select FClsID, FName from t_pa_TaxPama order by FClsID\n";
  struct Case {
    std::vector<std::string> args;
    std::string stdin_path;
  } cases[] = {
      {{"sql", db_, "-f", script, "--csv"}, ""},
      {{"sql", db_, "--file=-", "--csv"}, script},
      {{"sql", db_, "-", "--csv"}, script},
  };
  // Every case runs the whole script again, so each adds one more pair of rows. On run k the
  // ordered output holds k lines of "1,A" and then k lines of "2,B"; the third run shows three of
  // each.
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    // The -f case reads the script itself. The other two get the script file as standard input,
    // through --file=- and through a bare "-".
    auto r = impexp::testing::RunImpexpWithInput(c.args, c.stdin_path);
    EXPECT_EQ(r.status, 0) << r.err;
    ++run;
    std::string expected = "FClsID,FName\r\n";
    for (int i = 0; i < run; ++i) expected += "1,A\r\n";
    for (int i = 0; i < run; ++i) expected += "2,B\r\n";
    EXPECT_EQ(r.out, expected);
  }
  // Each refusal exits with 2 and prints nothing to standard output.
  struct Refusal {
    std::vector<std::string> args;
    const char* says;
  } refusals[] = {
      {{"sql", db_, "select 1", "-f", script}, "excludes"},
      {{"sql", db_}, "sql wants one statement text: STATEMENT, - (standard input) or -f FILE"},
      {{"sql", db_, "-f", (dir_ / "absent.sql").string()}, "cannot read the statement file"},
  };
  for (const Refusal& c : refusals) {
    auto r = RunImpexp(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_EQ(r.out, "");
  }
  // Three successful runs of two inserts each make 6. The refusals added nothing.
  EXPECT_THAT(Sql("select count(*) n from t_pa_TaxPama"), HasSubstr("\"n\": 6"));
}

// CSV as RFC 4180 has it: a header row, CR LF after every record, a field quoted (its
// quotes doubled) when it holds a comma, a quote or a line break; NULL an empty field.
TEST_F(SqlVerbTest, CsvQuotesWhatItMust) {
  // The C++ literal puts a real line break inside 'two\nlines', so that field must be quoted. NULL
  // must become an empty field.
  auto r = RunImpexp({"sql", db_,
                      "select 'a,b' x, 'say \"hi\"' y, N'\u603B\u90E8' z, NULL n, 'two\nlines' w, "
                      "-2 v; select 1 a",
                      "--csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The two result sets are separated by a bare CR LF.
  EXPECT_EQ(r.out,
            "x,y,z,n,w,v\r\n"
            "\"a,b\",\"say \"\"hi\"\"\",\u603B\u90E8,,\"two\nlines\",-2\r\n"
            "\r\n"
            "a\r\n"
            "1\r\n");
}

// A result's columns may be unnamed (an expression without an alias) or share a name;
// each keeps its value in the JSON object.
TEST_F(SqlVerbTest, JsonKeepsEveryColumnOfARow) {
  // The table is empty, so count(*) is 0. The second column named a becomes "a (2)", and the
  // second unnamed column becomes "(No column name) (2)".
  auto r = RunImpexp({"sql", db_, "select 1, 2 a, 3 a, count(*) from t_pa_TaxPama", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "[\n  {\n    \"(No column name)\": 1,\n    \"a\": 2,\n    \"a (2)\": 3,\n"
            "    \"(No column name) (2)\": 0\n  }\n]\n");
}

// Columns line up as a terminal shows them: ideographs take two columns, half-width
// katakana one, a combining accent none.
TEST_F(SqlVerbTest, TableColumnsAlignByDisplayWidth) {
  // The display widths are 3 for ｱｲｳ, 4 for 总部 and 1 for e plus a combining accent. The header
  // "name" fixes the column width at 4, so ｱｲｳ gets one pad space and é gets three.
  const char* names[] = {"\uFF71\uFF72\uFF73", "\u603B\u90E8", "e\u0301"};  // ｱｲｳ, 总部, é
  for (int i = 0; i < 3; ++i)
    Sql("Insert Into t_pa_item (FItemclassID,FNumber,FParentID,Flevel,FDetail,FName,FIsDelete,"
        "FIsEdit)  Values (2,'0" +
        std::to_string(i + 1) + "',0,1,0,N'" + names[i] + "',0,0 )");
  auto r = RunImpexp(
      {"sql", db_, "select FName as name, FNumber as number from t_PA_Item order by FNumber"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "name | number\n"
            "---- | ------\n"
            "\uFF71\uFF72\uFF73  | 01\n"
            "\u603B\u90E8 | 02\n"
            "e\u0301    | 03\n"
            "(3 rows)\n");
}

TEST_F(SqlVerbTest, WhatSqlServerWouldNotRunIsRefused) {
  // The copy must not exist at the end, which shows that VACUUM INTO never ran.
  std::string copy = (dir_ / "copy.db").string();
  struct Case {
    std::string statement;
    const char* says;
  } cases[] = {
      {"pragma writable_schema=1", "not supported by the embedded database: PRAGMA at 1:1"},
      {"vacuum into '" + copy + "'", "not supported by the embedded database: VACUUM at 1:1"},
      {"select 1; select * from t_PA_Item limit 1",
       "not supported by the embedded database: LIMIT at 1:35"},
      {"select \"FNumbr\" from t_PA_Item", "Invalid column name 'FNumbr'."},
  };
  for (const auto& c : cases) {
    auto r = RunImpexp({"sql", db_, c.statement});
    EXPECT_EQ(r.status, 1) << c.statement;
    EXPECT_EQ(r.out, "") << c.statement;
    EXPECT_THAT(r.err, HasSubstr(c.says)) << c.statement;
  }
  EXPECT_FALSE(fs::exists(copy));
}

// A database error's line ends with the database's code, in the one form every report
// uses: SQLite's extended result code, and SQL Server's message number where the
// embedded database raised SQL Server's error.
TEST_F(SqlVerbTest, ADatabaseErrorLineEndsWithTheDatabasesCode) {
  // This row takes FItemID 1 and FNumber '01' in class 1, so the cases below collide with it.
  ASSERT_EQ(
      RunImpexp({"sql", db_,
                 "insert into t_PA_Item (FItemID, FItemClassID, FNumber) values (1, 1, '01')"})
          .status,
      0);
  // The suffix lists SQLite's code when SQLite raised the error. It adds SQL Server's number where
  // the error maps to one, and names only SQL Server for errors the front-end refuses before
  // SQLite sees the statement.
  struct Case {
    const char* what;
    std::string database;
    std::string statement;
    const char* ends;
  } cases[] = {
      {"a duplicate key of a unique index", db_,
       "insert into t_PA_Item (FItemClassID, FNumber) values (1, '01')",
       " [SQLite 2067, SQL Server 2601]\n"},
      {"a duplicate primary key", db_, "insert into t_PA_Item (FItemID, FNumber) values (1, '9')",
       " [SQLite 1555, SQL Server 2627]\n"},
      {"NULL in a NOT NULL column", db_,
       "insert into t_PA_Item (FItemClassID, FNumber) values (1, null)", " [SQLite 1299]\n"},
      {"an unknown column, refused by the front-end", db_, "select FNumbr from t_PA_Item",
       " [SQL Server 207]\n"},
      {"an unknown table, refused by the front-end", db_, "select FName from t_PA_Itme",
       " [SQL Server 208]\n"},
      {"division by zero", db_, "select 1 / 0", " [SQLite 1, SQL Server 8134]\n"},
      {"a text too long for its column", db_,
       "update t_PA_Item set FName = '" + std::string(256, 'n') + "'",
       " [SQLite 1, SQL Server 8152]\n"},
      {"a file that is not there", (dir_ / "absent.db").string(), "select 1", " [SQLite 14]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunImpexp({"sql", c.database, c.statement});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("impexp: error: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(c.ends)) << r.err;
    // The error is one line: exactly one newline, after the code.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(SqlVerbTest, BadInputGetsOneClearLineAndChangesNothing) {
  std::string text_file = (dir_ / "notes.txt").string();
  std::ofstream(text_file) << "not a database\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
    // The default stays empty, so usage errors (status 2) are only checked to end with a newline.
    const char* ends = "";  // the database's code, for a database error
  } cases[] = {
      {{"sql", (dir_ / "missing" / "a.db").string(), "select 1"}, 1, "missing", " [SQLite 14]"},
      {{"sql", text_file, "select 1"}, 1, "notes.txt", " [SQLite 26]"},
      {{"sql", db_, "insert into t_pa_TaxPama (FClsID,FName) values (1,'x',)"},
       1,
       "Incorrect syntax near ')'",
       " [SQL Server 102]"},
      {{"sql", db_, "select * from no_such_table"}, 1, "no_such_table", " [SQL Server 208]"},
      {{"sql", "Driver=SQLite;Database=" + db_ + ";PWD=hunter2", "select nothing"},
       1,
       "error",
       " [SQL Server 207]"},
      {{"sql", db_}, 2, "STATEMENT"},
      {{"frobnicate"}, 2, "frobnicate"},
  };
  for (const auto& c : cases) {
    auto r = RunImpexp(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args.back();
    EXPECT_THAT(r.err, ::testing::EndsWith(std::string(c.ends) + "\n")) << c.args.back();
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The connection-string case carries a password, and no message may show it.
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("hunter2")));
  }
  // The count is still 0, so the insert with the syntax error wrote nothing.
  EXPECT_THAT(Sql("select count(*) n from t_pa_TaxPama"), HasSubstr("\"n\": 0"));
  EXPECT_EQ(RunImpexp({"init", db_}).status, 1);  // an existing file is not overwritten
}

}  // namespace
}  // namespace impexp::cli
