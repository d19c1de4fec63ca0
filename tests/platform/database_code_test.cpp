// Every database error carries the database's own code beside its message, on every
// driver, through real statements on a payroll database file: SQLite's extended result
// code, the SQL Server number the embedded driver's emulation raised, ODBC's SQLSTATE
// and native error. The pending error keeps it as the error had it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "impexp/error.h"
#include "platform/ado/session.h"
#include "platform/ado/sqlite/tsql_values/tsql_type.h"
#include "schema/schema.h"
#include "tests/platform/sqlite/sqlite_test_support.h"
#include "tests/support/backends.h"

namespace impexp::ado {
namespace {

using impexp::testing::Backend;
using sqlite::testing::Rejection;
using sqlite::testing::TempDir;

class DatabaseCodeTest : public ::testing::TestWithParam<Backend> {
 protected:
  DatabaseCodeTest() : path_(dir_.File("payroll.db")) {
    schema::CreatePayrollDatabase(path_, false);
    db_ = OpenSession(GetParam().connection_string(path_));
  }
  bool Embedded() const { return GetParam().error_source == std::string("impexp.SQLite"); }

  TempDir dir_;
  std::string path_;
  std::unique_ptr<Session> db_;
};

// What the code of a failure holds, per driver. The SQLite ODBC driver reports every
// failure of the library as SQLSTATE HY000 with SQLite's primary result code as its
// native error; a SQL function's SQL Server number still reaches the code.
struct Expected {
  int32_t sqlite_code;
  int32_t sql_server_number;
};
struct ExpectedOdbc {
  const char* sql_state;
  int32_t native_error;
  int32_t sql_server_number;
};

TEST_P(DatabaseCodeTest, EveryFailureCarriesTheDatabasesCode) {
  const std::string long_name(256, 'n');
  db_->Execute("insert into t_PA_Item (FItemID, FItemClassID, FNumber) values (1, 1, '01')");
  struct Case {
    const char* what;
    std::string sql;
    Expected embedded;
    ExpectedOdbc odbc;
  } cases[] = {
      {"a duplicate key of a unique index",
       "insert into t_PA_Item (FItemClassID, FNumber) values (1, '01')",
       {SQLITE_CONSTRAINT_UNIQUE, 2601},
       {"HY000", SQLITE_CONSTRAINT, 0}},
      {"a duplicate primary key",
       "insert into t_PA_Item (FItemID, FNumber) values (1, '02')",
       {SQLITE_CONSTRAINT_PRIMARYKEY, 2627},
       {"HY000", SQLITE_CONSTRAINT, 0}},
      {"NULL in a NOT NULL column",
       "insert into t_PA_Item (FItemClassID, FNumber) values (1, null)",
       {SQLITE_CONSTRAINT_NOTNULL, 0},
       {"HY000", SQLITE_CONSTRAINT, 0}},
      {"a text longer than its nvarchar column (a column rule)",
       "insert into t_PA_Item (FItemClassID, FNumber, FName) values (1, '03', '" + long_name + "')",
       {SQLITE_ERROR, 8152},
       {"HY000", SQLITE_ERROR, 8152}},
      {"division by zero in a SQL function",
       "select 1 / 0",
       {SQLITE_ERROR, 8134},
       {"HY000", SQLITE_ERROR, 8134}},
      {"a conversion SQL Server refuses, in a SQL function",
       "select cast('abc' as int)",
       {SQLITE_ERROR, 245},
       {"HY000", SQLITE_ERROR, 245}},
      // The driver's front-end refuses these before SQLite sees them: no SQLite code, no
      // diagnostic record.
      {"an unknown column", "select FNumbr from t_PA_Item", {0, 207}, {"", 0, 207}},
      {"an unknown table", "select FName from t_PA_Itme", {0, 208}, {"", 0, 208}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    com::Error e = Rejection(*db_, c.sql);
    const com::DatabaseCode& code = e.database_code();
    EXPECT_EQ(e.number(), com::kErrDatabase);
    if (Embedded()) {
      EXPECT_EQ(code.origin, com::DatabaseOrigin::kSqlite);
      EXPECT_EQ(code.sqlite_code, c.embedded.sqlite_code) << e.description();
      EXPECT_EQ(code.sql_server_number, c.embedded.sql_server_number) << e.description();
      EXPECT_EQ(code.sql_state, "");
      EXPECT_EQ(code.native_error, 0);
    } else {
      EXPECT_EQ(code.origin, com::DatabaseOrigin::kOdbc);
      EXPECT_EQ(code.sql_state, c.odbc.sql_state) << e.description();
      EXPECT_EQ(code.native_error, c.odbc.native_error) << e.description();
      EXPECT_EQ(code.sql_server_number, c.odbc.sql_server_number) << e.description();
      EXPECT_EQ(code.sqlite_code, 0);
    }
    // The number travels beside the message, never inside it.
    EXPECT_EQ(e.description().find("Msg "), std::string::npos) << e.description();
    // The pending error a handler reads keeps the code with the message.
    com::Err().Raise(e);
    EXPECT_EQ(com::Err().database_code, code);
    EXPECT_EQ(com::Err().description, e.description());
    com::Err().Clear();
    EXPECT_EQ(com::Err().database_code.origin, com::DatabaseOrigin::kNone);
  }
}

// A SQL Server error the front-end raises keeps SQL Server's words beside its number.
TEST_P(DatabaseCodeTest, SqlServersWordsStayWithTheirNumber) {
  com::Error e = Rejection(*db_, "select 1 / 0");
  EXPECT_NE(e.description().find("Divide by zero error encountered."), std::string::npos)
      << e.description();
  EXPECT_EQ(e.database_code().sql_server_number, 8134);
}

IMPEXP_INSTANTIATE_FOR_EVERY_DRIVER(DatabaseCodeTest);

TEST(DatabaseCodeTextTest, OneFormForEveryOrigin) {
  struct Case {
    com::DatabaseCode code;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{com::DatabaseOrigin::kSqlite, 2067, 0, "", 0}, "SQLite 2067"},
      {{com::DatabaseOrigin::kSqlite, 1, 8134, "", 0}, "SQLite 1, SQL Server 8134"},
      {{com::DatabaseOrigin::kSqlite, 0, 207, "", 0}, "SQL Server 207"},
      {{com::DatabaseOrigin::kOdbc, 0, 0, "23000", 2627}, "SQLSTATE 23000, native 2627"},
      {{com::DatabaseOrigin::kOdbc, 0, 8134, "HY000", 1},
       "SQLSTATE HY000, native 1, SQL Server 8134"},
      {{com::DatabaseOrigin::kOdbc, 14, 0, "", 0}, "SQLite 14"},
      {{com::DatabaseOrigin::kOdbc, 0, 0, "", 0}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code.Text(), c.text);
  EXPECT_EQ((com::DatabaseCode{com::DatabaseOrigin::kSqlite, 2067, 0, "", 0}.sqlite_primary_code()),
            SQLITE_CONSTRAINT);
}

// SQL functions hand SQL Server's error to SQLite as text with the number in front; only
// that exact form gives a number back, anything else is a message as it stands.
TEST(DatabaseCodeTextTest, NumberedMessagesReadBackExactly) {
  EXPECT_EQ(sqlite::NumberedMessage(8134, "Divide by zero error encountered."),
            "Msg 8134: Divide by zero error encountered.");
  struct Case {
    const char* text;
    int number;
    const char* message;
  } cases[] = {
      {"Msg 8134: Divide by zero error encountered.", 8134, "Divide by zero error encountered."},
      {"Msg 245: ", 245, ""},
      {"Msg 0: zero is no number", 0, "Msg 0: zero is no number"},
      {"Msg : no digits", 0, "Msg : no digits"},
      {"Msg 12x: not all digits", 0, "Msg 12x: not all digits"},
      {"Msg 8134:no blank", 0, "Msg 8134:no blank"},
      {"Msg 1234567890: too long", 0, "Msg 1234567890: too long"},
      {"no such column: Msg 207: x", 0, "no such column: Msg 207: x"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    sqlite::NumberedMessageParts parts = sqlite::ReadNumberedMessage(c.text);
    EXPECT_EQ(parts.number, c.number) << c.text;
    EXPECT_EQ(parts.message, c.message) << c.text;
  }
}

// A caller that adds what it was doing keeps the code; so does an error made without one.
TEST(DatabaseCodeTextTest, RephrasingKeepsNumberSourceAndCode) {
  com::Error e(com::kErrDatabase, "impexp.SQLite", "UNIQUE constraint failed",
               {com::DatabaseOrigin::kSqlite, SQLITE_CONSTRAINT_UNIQUE, 0, "", 0});
  com::Error told = e.Rephrased("target database: " + e.description());
  EXPECT_EQ(told.description(), "target database: UNIQUE constraint failed");
  EXPECT_EQ(told.number(), e.number());
  EXPECT_EQ(told.source(), e.source());
  EXPECT_EQ(told.database_code(), e.database_code());
  EXPECT_EQ(com::Error(5, "impexp", "refused").database_code().origin, com::DatabaseOrigin::kNone);
}

}  // namespace
}  // namespace impexp::ado
