// SQL Server's behaviour where the embedded database used to mean something else, run
// against every driver that reaches a payroll file: identity values, double-quoted
// names, Unicode literals, batches with several results, and the refusal of what only
// SQLite knows. Each case names the SQL Server documentation page its expectation
// comes from; the refusals are this driver's own (SQL Server rejects those texts too,
// as statements it does not have).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "impexp/error.h"
#include "platform/ado/session.h"
#include "platform/ado/sqlite/identity_columns.h"
#include "platform/ado/sqlite/sqlite_database.h"
#include "schema/schema.h"
#include "tests/platform/sqlite/sqlite_test_support.h"
#include "tests/support/backends.h"
#include "tests/support/raw_database.h"

namespace impexp::ado {
namespace {

using impexp::testing::Backend;
using sqlite::testing::Rejection;
using sqlite::testing::TempDir;

constexpr char kIdentityPage[] =
    "https://learn.microsoft.com/en-us/sql/t-sql/statements/"
    "create-table-transact-sql-identity-property (Reuse of values)";
constexpr char kIdentityInsertPage[] =
    "https://learn.microsoft.com/en-us/sql/t-sql/statements/set-identity-insert-transact-sql";

// A table whose id the database assigns, with the other columns of a row for it ({}
// stands for a number that tells the rows apart).
struct IdentityTable {
  const char* table;
  const char* id;
  const char* columns;
  const char* values;
};
const IdentityTable kIdentityTables[] = {
    {"t_PA_Item", "FItemID", "FItemClassID,FNumber,FName", "2,N'n{}',N'x'"},
    {"t_PA_ItemRef", "FItemRefID", "FType,FName", "90,N'x{}'"},
    {"t_Pa_ItemRefType", "FTypeID", "FName", "N'x{}'"},
    {"t_PAItem", "FItemID", "FItemName", "N'x{}'"},
    {"t_PANewData", "FID", "FClsID", "{}"},
    {"t_pa_TaxPama", "FTaxID", "FClsID,FName", "1,N'x{}'"},
    {"t_pa_TaxPaItem", "FID", "FClsID,FName", "1,N'x{}'"},
};

// The insert of row `n`, its id left to the database, or given when `id` is not empty.
std::string Insert(const IdentityTable& t, int n, const std::string& id = "") {
  std::string values = t.values;
  values.replace(values.find("{}"), 2, std::to_string(n));
  return std::string("insert into ") + t.table + " (" +
         (id.empty() ? "" : t.id + std::string(",")) + t.columns + ") values (" +
         (id.empty() ? "" : id + ",") + values + ")";
}

class SqlServerConformanceTest : public ::testing::TestWithParam<Backend> {
 protected:
  SqlServerConformanceTest() : path_(dir_.File("payroll.db")) {
    schema::CreatePayrollDatabase(path_, false);
    db_ = Open();
  }
  std::unique_ptr<Session> Open() { return OpenSession(GetParam().connection_string(path_)); }
  int64_t Largest(const IdentityTable& t) {
    return sqlite::testing::FirstValue(*db_,
                                       std::string("select max(") + t.id + ") from " + t.table)
        .AsInt();
  }
  // Inserts one row, leaving the id to the database, and returns the id it got.
  int64_t InsertOne(const IdentityTable& t, int n) {
    db_->Execute(Insert(t, n));
    return Largest(t);
  }

  TempDir dir_;
  std::string path_;
  std::unique_ptr<Session> db_;
};

TEST_P(SqlServerConformanceTest, IdentityValuesAreNeverReused) {
  for (const IdentityTable& t : kIdentityTables) {
    SCOPED_TRACE(std::string(t.table) + " -- " + kIdentityPage);
    InsertOne(t, 1);
    int64_t highest = InsertOne(t, 2);
    db_->Execute(std::string("delete from ") + t.table + " where " + t.id + "=" +
                 std::to_string(highest));
    EXPECT_EQ(InsertOne(t, 3), highest + 1);
    // A reopened connection keeps counting from where the table was.
    db_ = Open();
    db_->Execute(std::string("delete from ") + t.table);
    EXPECT_EQ(InsertOne(t, 4), highest + 2);
  }
}

TEST_P(SqlServerConformanceTest, AnExplicitIdAboveTheSequenceMovesItOn) {
  for (const IdentityTable& t : kIdentityTables) {
    SCOPED_TRACE(std::string(t.table) + " -- " + kIdentityInsertPage);
    int64_t first = InsertOne(t, 1);
    // Explicit ids: one far above (the sequence follows it), one in the gap (it does not).
    db_->Execute(Insert(t, 2, std::to_string(first + 100)));
    db_->Execute(Insert(t, 3, std::to_string(first + 50)));
    db_->Execute(std::string("delete from ") + t.table + " where " + t.id + ">" +
                 std::to_string(first + 10));
    EXPECT_EQ(InsertOne(t, 4), first + 101);
  }
}

// A file made before ids were kept from reuse declares them as plain INTEGER PRIMARY
// KEY; opening it through the driver upgrades it, rows, indexes and rules kept.
TEST(IdentityUpgradeTest, AFileOfTheEarlierFormGetsTheBehaviourWhenOpened) {
  TempDir dir;
  std::string path = dir.File("earlier.db");
  std::string ddl(schema::SqliteDdl());
  for (size_t at; (at = ddl.find(" AUTOINCREMENT")) != std::string::npos;) ddl.erase(at, 14);
  // Rows written with the tables, by no driver; the highest of them deleted before, so
  // that the earlier form would hand 3 out again.
  for (const char* number : {"01", "02", "03", "04"})
    ddl += std::string(";\ninsert into t_PA_Item (FItemClassID,FNumber,FName) values (2,'") +
           number + "','a')";
  ddl += ";\ndelete from t_PA_Item where FItemID=4;";
  sqlite::CreateSqliteDatabase(path, ddl);
  {
    impexp::testing::RawDatabase raw(path, IMPEXP_SQLITE_EXTENSION);
    EXPECT_EQ(raw.Rows("select count(*) n from sqlite_master where instr(sql, "
                       "'AUTOINCREMENT') > 0")[0]["n"]
                  .text,
              std::optional<std::string>("0"));
  }
  auto db = OpenSqliteSession(sqlite::testing::ConnectionString(path));
  EXPECT_EQ(sqlite::testing::CountRows(*db, "t_PA_Item"), 3);
  db->Execute("delete from t_PA_Item where FItemID=3");
  db->Execute("insert into t_PA_Item (FItemClassID,FNumber,FName) values (2,N'05',N'c')");
  // 3 was the largest id left at the upgrade: the sequence starts there (4 went before
  // the upgrade, so nothing can know of it).
  EXPECT_EQ(
      sqlite::testing::FirstValue(*db, "select FItemID from t_PA_Item where FNumber='05'").AsInt(),
      4)
      << kIdentityPage;
  // The unique index and the column rules came through the rebuild.
  EXPECT_THROW(
      db->Execute("insert into t_PA_Item (FItemClassID,FNumber,FName) values (2,N'01 ',N'd')"),
      com::Error);
  EXPECT_THROW(db->Execute("insert into t_PA_Item (FItemClassID,FNumber,FLevel) values "
                           "(2,N'06','abc')"),
               com::Error);
  impexp::testing::RawDatabase raw(path);
  for (std::string_view table : sqlite::IdentityTables())
    EXPECT_EQ(raw.Rows("select count(*) n from sqlite_master where type='table' and name='" +
                       std::string(table) + "' and instr(sql, 'AUTOINCREMENT') > 0")[0]["n"]
                  .text,
              std::optional<std::string>("1"))
        << table;
}

TEST(IdentityUpgradeTest, TheDetailTablesKeepTakingTheirNodesId) {
  // Every AUTOINCREMENT table of the schema is one the upgrade knows, and no other.
  std::string ddl(schema::SqliteDdl());
  size_t declared = 0;
  for (size_t at = 0; (at = ddl.find("AUTOINCREMENT,", at)) != std::string::npos; ++at) ++declared;
  EXPECT_EQ(declared, sqlite::IdentityTables().size());
  for (std::string_view table : sqlite::IdentityTables()) {
    std::string head = "CREATE TABLE " + std::string(table) + " (\n  ";
    size_t at = ddl.find(head);
    ASSERT_NE(at, std::string::npos) << table;
    EXPECT_NE(ddl.substr(at, ddl.find(',', at) - at).find("AUTOINCREMENT"), std::string::npos)
        << table;
  }
}

TEST_P(SqlServerConformanceTest, DoubleQuotedNamesAreIdentifiers) {
  // https://learn.microsoft.com/en-us/sql/t-sql/statements/set-quoted-identifier-transact-sql:
  // under QUOTED_IDENTIFIER ON (the default) "..." is an identifier, never a text;
  // an unknown one is error 207 "Invalid column name '%.*ls'." (Database Engine errors
  // 0-999: https://learn.microsoft.com/en-us/sql/relational-databases/errors-events/
  // database-engine-events-and-errors-0-to-999).
  db_->Execute("insert into t_PA_Item (FItemClassID,FNumber,FName) values (2,N'01',N'a')");
  EXPECT_EQ(sqlite::testing::CountRows(*db_, "t_PA_Item where \"FNumber\" like '01%'"), 1);
  struct Case {
    const char* sql;
    const char* unknown;
  } cases[] = {
      {"select count(*) from t_PA_Item where \"FNumbr\" like '01%'", "FNumbr"},
      {"select \"FNumbr\" from t_PA_Item", "FNumbr"},
      {"update t_PA_Item set FName = \"FNam\"", "FNam"},
  };
  for (const Case& c : cases) {
    com::Error e = Rejection(*db_, c.sql);
    // SQL Server's message first, on either driver.
    std::string expected = std::string("Invalid column name '") + c.unknown + "'.";
    EXPECT_EQ(e.description().find(expected), 0u) << c.sql << ": " << e.description();
    EXPECT_EQ(e.database_code().sql_server_number, 207) << c.sql;
  }
  EXPECT_EQ(sqlite::testing::CountRows(*db_, "t_PA_Item where FName = 'a'"), 1);
}

TEST_P(SqlServerConformanceTest, UnicodeLiteralsKeepEveryCharacter) {
  // https://learn.microsoft.com/en-us/sql/t-sql/data-types/nchar-and-nvarchar-transact-sql:
  // N'...' is a Unicode constant; the embedded database takes '...' as Unicode too.
  const std::string name = "\xF0\xA0\x80\x80 O'Brien \xC3\xA9\xE6\x80\xBB";  // 𠀀 O'Brien é总
  for (const char* prefix : {"N'", "'"}) {
    std::string literal = prefix + std::string("\xF0\xA0\x80\x80 O''Brien \xC3\xA9\xE6\x80\xBB'");
    db_->Execute("delete from t_pa_TaxPama");
    db_->Execute("insert into t_pa_TaxPama (FClsID,FName) values (1," + literal + ")");
    EXPECT_EQ(
        sqlite::testing::FirstValue(*db_, "select FName from t_pa_TaxPama where FName=" + literal)
            .ToText(),
        name)
        << prefix;
  }
}

TEST_P(SqlServerConformanceTest, ABatchGivesTheResultOfEachStatement) {
  // https://learn.microsoft.com/en-us/sql/odbc/reference/develop-app/
  // multiple-results: a batch of SELECTs gives one result set per SELECT, in order.
  auto results = db_->ExecuteEach(
      "select 1 a; insert into t_pa_TaxPama (FClsID,FName) values (1,N'x'); select 2 b, 3 c");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]->Fields()[0].name, "a");
  EXPECT_EQ(results[0]->Value(0, 0).AsInt(), 1);
  EXPECT_EQ(results[1]->Fields().size(), 2u);
  EXPECT_EQ(results[1]->Value(0, 1).AsInt(), 3);
  EXPECT_TRUE(db_->ExecuteEach("delete from t_pa_TaxPama").empty());
  EXPECT_EQ(db_->RecordsAffected(), 1);
}

TEST_P(SqlServerConformanceTest, WhatOnlySqliteKnowsIsRefusedWithItsPlace) {
  std::string outside = dir_.File("copy.db");
  struct Case {
    std::string sql;
    const char* refusal;
  } cases[] = {
      {"PRAGMA writable_schema=1", "PRAGMA at 1:1"},
      {"pragma user_version", "PRAGMA at 1:1"},
      {"vacuum into '" + outside + "'", "VACUUM at 1:1"},
      {"VACUUM", "VACUUM at 1:1"},
      {"attach database '" + outside + "' as other", "ATTACH at 1:1"},
      {"detach database main", "DETACH at 1:1"},
      {"reindex", "REINDEX at 1:1"},
      {"create trigger t after insert on t_PA_Item begin select 1; end", "CREATE TRIGGER at 1:1"},
      {"create temp trigger t after insert on t_PA_Item begin select 1; end", "CREATE TEMP at 1:1"},
      {"insert or replace into t_pa_TaxPama (FClsID,FName) values (1,N'a')",
       "INSERT OR ... at 1:1"},
      {"insert\n  or ignore into t_pa_TaxPama (FClsID,FName) values (1,N'a')",
       "INSERT OR ... at 1:1"},
      {"replace into t_pa_TaxPama (FClsID,FName) values (1,N'a')", "REPLACE INTO at 1:1"},
      {"select * from t_PA_Item limit 5", "LIMIT at 1:25"},
      {"select 1;\nselect FName from t_PA_Item where FName glob 'a*'", "GLOB at 2:41"},
      {"select * from pragma_table_info('t_PA_Item')", "PRAGMA function at 1:15"},
      {"insert into t_pa_TaxPama (FClsID,FName) values (1,N'a') returning FTaxID",
       "RETURNING at 1:57"},
      {"IF NOT EXISTS (select 1 from t_pa_TaxPama) insert or ignore into t_pa_TaxPama "
       "(FClsID) values (1)",
       "INSERT OR ... at 1:44"},
  };
  for (const Case& c : cases) {
    com::Error e = Rejection(*db_, c.sql);
    EXPECT_EQ(e.description().substr(0, e.description().find(" (statement")),
              std::string("not supported by the embedded database: ") + c.refusal)
        << c.sql;
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_EQ(sqlite::testing::CountRows(*db_, "t_pa_TaxPama"), 0);
  // The same words as names, in strings or in comments are no refusal.
  for (const char* sql :
       {"select count(*) [limit] from t_PA_Item where FName <> 'pragma vacuum limit 5'",
        "select 1 /* attach */ -- replace into\n", "select [limit] from (select 1 [limit]) x"})
    EXPECT_NO_THROW(db_->Execute(sql)) << sql;
}

TEST_P(SqlServerConformanceTest, TransactionsAndIfElseRunAsBatches) {
  // https://learn.microsoft.com/en-us/sql/t-sql/language-elements/begin-transaction-transact-sql,
  // .../save-transaction-transact-sql, .../rollback-transaction-transact-sql: ROLLBACK undoes
  // the whole transaction, ROLLBACK TRAN to a savepoint only what followed it, and the
  // outermost COMMIT commits. .../if-else-transact-sql: the ELSE branch runs when the test
  // fails; BEGIN ... END groups statements.
  db_->Execute("insert into t_pa_TaxPama (FClsID,FName) values (1,N'start')");
  auto name = [&] {
    return sqlite::testing::FirstValue(*db_, "select FName from t_pa_TaxPama").ToText();
  };
  db_->Execute("begin tran; update t_pa_TaxPama set FName = N'gone'; rollback");
  EXPECT_EQ(name(), "start");
  db_->Execute(
      "begin transaction t1 begin tran update t_pa_TaxPama set FName = N'kept' commit commit "
      "transaction t1");
  EXPECT_EQ(name(), "kept");
  EXPECT_FALSE(db_->InTransaction());
  db_->Execute(
      "begin tran save tran s1 update t_pa_TaxPama set FName = N'undone' rollback tran s1 "
      "commit");
  EXPECT_EQ(name(), "kept");
  auto results = db_->ExecuteEach(
      "if exists (select 1 from t_pa_TaxPama where FName = N'KEPT') select 'yes' a else select "
      "'no' a; if 1 = 0 begin select 1 b end else begin select 2 b select 3 c end");
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0]->Value(0, 0).ToText(), "yes");
  EXPECT_EQ(results[1]->Value(0, 0).AsInt(), 2);
  EXPECT_EQ(results[2]->Value(0, 0).AsInt(), 3);
  // Msg 3902 (https://learn.microsoft.com/en-us/sql/relational-databases/errors-events/
  // database-engine-events-and-errors-3000-to-3999).
  EXPECT_EQ(Rejection(*db_, "commit")
                .description()
                .find("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."),
            0u);
}

TEST_P(SqlServerConformanceTest, VariablesHoldTheirValuesAcrossTheBatch) {
  // https://learn.microsoft.com/en-us/sql/t-sql/language-elements/declare-local-variable-transact-sql
  // and .../set-local-variable-transact-sql: a variable declared without a value is NULL,
  // SET and DECLARE ... = give it the expression's value (a scalar sub-query included).
  db_->Execute("insert into t_pa_TaxPama (FClsID,FName) values (1,N'a'), (1,N'b')");
  auto results = db_->ExecuteEach(
      "declare @n int, @none int; declare @s nvarchar(10) = N'总'\n"
      "set @n = (select count(*) from t_pa_TaxPama) + 1\n"
      "select @n a, @s b, @none c\n"
      "if @n > 2 select FName from t_pa_TaxPama where FName = N'B'");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]->Value(0, 0).AsInt(), 3);
  EXPECT_EQ(results[0]->Value(0, 1).ToText(), "总");
  EXPECT_TRUE(results[0]->Value(0, 2).IsNull());
  EXPECT_EQ(results[1]->Value(0, 0).ToText(), "b");
  // Msg 137 (database-engine-events-and-errors-0-to-999) for one never declared.
  EXPECT_EQ(Rejection(*db_, "declare @n int set @m = 1")
                .description()
                .find("Must declare the scalar variable \"@m\"."),
            0u);
}

IMPEXP_INSTANTIATE_FOR_EVERY_DRIVER(SqlServerConformanceTest);

// A variable holds its declared type: the value DECLARE or SET gives it is converted as
// CAST converts it (https://learn.microsoft.com/en-us/sql/t-sql/functions/
// cast-and-convert-transact-sql, "Truncating and rounding results": decimal to int
// truncates, a character value longer than the type is cut; money keeps 4 places).
// The variable used to keep the expression's own value (2.7, 'abcdef').
TEST(SqlServerVariablesTest, DeclaredTypesConvertTheValuesGiven) {
  TempDir dir;
  std::string path = dir.File("payroll.db");
  schema::CreatePayrollDatabase(path, false);
  auto db = OpenSqliteSession(sqlite::testing::ConnectionString(path));
  struct Case {
    const char* batch;
    const char* expected;  // the variable's value as text
  } cases[] = {
      {"declare @n int = 2.7 select @n", "2"},
      {"declare @n int = -2.7 select @n", "-2"},
      {"declare @s varchar(3) = 'abcdef' select @s", "abc"},
      {"declare @s nvarchar(2) = N'总公司' select @s", "总公"},
      {"declare @m money = 1.23456 select @m", "1.2346"},
      {"declare @d decimal(5, 1) = 2.25 select @d", "2.3"},
      {"declare @n int set @n = 7.9 select @n", "7"},
      {"declare @s varchar(2) set @s = 'xyz' select @s", "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    auto result = db->Execute(c.batch);
    ASSERT_EQ(result->RecordCount(), 1);
    EXPECT_EQ(result->Value(0, 0).ToText(), c.expected);
  }
}

constexpr char kErrors0To999[] =
    "https://learn.microsoft.com/en-us/sql/relational-databases/errors-events/"
    "database-engine-events-and-errors-0-to-999";
constexpr char kErrors1000To1999[] =
    "https://learn.microsoft.com/en-us/sql/relational-databases/errors-events/"
    "database-engine-events-and-errors-1000-to-1999";
constexpr char kErrors8000To8999[] =
    "https://learn.microsoft.com/en-us/sql/relational-databases/errors-events/"
    "database-engine-events-and-errors-8000-to-8999";
constexpr char kErrors4000To4999[] =
    "https://learn.microsoft.com/en-us/sql/relational-databases/errors-events/"
    "database-engine-events-and-errors-4000-to-4999";
constexpr char kErrors2000To2999[] =
    "https://learn.microsoft.com/en-us/sql/relational-databases/errors-events/"
    "database-engine-events-and-errors-2000-to-2999";

// What `sql` gives: its first value as text ("NULL" for NULL), or, when it fails, its
// error message without the statement the driver appends to it.
std::string Outcome(Session& db, std::string_view sql) {
  try {
    com::Variant value = sqlite::testing::FirstValue(db, sql);
    return value.IsNull() ? std::string("NULL") : value.ToText();
  } catch (const com::Error& e) {
    return e.description().substr(0, e.description().find(" (statement"));
  }
}

// One step of a table of steps run one after the other: with `number`, the statement
// fails with that SQL Server number and `outcome` as its message; else it gives
// `outcome` as its first value, or runs when `outcome` is "".
void ExpectStep(Session& db, const char* sql, const char* outcome, int number) {
  if (number) {
    com::Error e = Rejection(db, sql);
    EXPECT_EQ(e.description().substr(0, e.description().find(" (statement")), outcome);
    EXPECT_EQ(e.database_code().sql_server_number, number);
  } else if (*outcome) {
    EXPECT_EQ(Outcome(db, sql), outcome);
  } else {
    EXPECT_NO_THROW(db.Execute(sql));
  }
}

// A new payroll database in `dir`, opened through the embedded driver.
std::unique_ptr<Session> NewPayrollDatabase(const TempDir& dir) {
  std::string path = dir.File("payroll.db");
  schema::CreatePayrollDatabase(path, false);
  return OpenSqliteSession(sqlite::testing::ConnectionString(path));
}

// Names: the embedded database resolves every name of a statement against its tables
// before it runs it, and refuses what SQL Server refuses with SQL Server's message
// (message texts from the Database Engine error pages, named per case). Each of these
// texts ran before (or failed in SQLite's words): the unknown variable even answered NULL.
TEST(SqlServerNamesTest, NamesResolveAsSqlServerResolvesThem) {
  TempDir dir;
  std::string path = dir.File("payroll.db");
  schema::CreatePayrollDatabase(path, false);
  auto db = OpenSqliteSession(sqlite::testing::ConnectionString(path));
  db->Execute("insert into t_PA_Item (FItemClassID,FNumber,FName) values (2,N'01',N'a')");
  struct Case {
    const char* sql;
    const char* message;  // SQL Server's, or nullptr where the statement runs
    const char* page;
    int number = 0;  // SQL Server's message number, where it fails
  } cases[] = {
      // Any letter case, the dbo schema, brackets and double quotes, aliases.
      {"SELECT fname FROM T_PA_ITEM", nullptr, kErrors0To999},
      {"select [FName], \"FNumber\" from t_PA_Item a where a.FItemClassID = 2", nullptr,
       kErrors0To999},
      // Msg 207, 208, 209: unknown and ambiguous names.
      {"select FNumbr from t_PA_Item", "Invalid column name 'FNumbr'.", kErrors0To999, 207},
      {"select FName from t_PA_Itme", "Invalid object name 't_PA_Itme'.", kErrors0To999, 208},
      {"select FItemID from t_PA_Item i join t_PA_ItemClsV v on v.FItemID = i.FItemID",
       "Ambiguous column name 'FItemID'.", kErrors0To999, 209},
      // Msg 4104: an alias hides its table's own name.
      {"select t_PA_Item.FName from t_PA_Item a",
       "The multi-part identifier \"t_PA_Item.FName\" could not be bound.", kErrors0To999, 4104},
      // Msg 1013: two tables under one exposed name.
      {"select count(*) from t_PA_Item, t_PA_Item",
       "The objects \"t_PA_Item\" and \"t_PA_Item\" in the FROM clause have the same "
       "exposed names. Use correlation names to distinguish them.",
       kErrors1000To1999, 1013},
      // Msg 108, 137: positions and variables that do not exist.
      {"select FName from t_PA_Item order by 2",
       "The ORDER BY position number 2 is out of range of the number of items in the select "
       "list.",
       kErrors0To999, 108},
      {"select @n", "Must declare the scalar variable \"@n\".", kErrors0To999, 137},
      // Msg 110 and 2714 on data changes and tables.
      {"insert into t_PA_Item (FNumber, FName) values (N'02')",
       "There are fewer columns in the INSERT statement than values specified in the VALUES "
       "clause. The number of values in the VALUES clause must match the number of columns "
       "specified in the INSERT statement.",
       kErrors0To999, 110},
      {"create table t_PA_Item (FID int)",
       "There is already an object named 't_PA_Item' in the database.", kErrors2000To2999, 2714},
      // Types: operands an operator does not take, conversions SQL Server does not make,
      // argument counts and dateparts (Msg 8117, 529, 174, 155); SQLite answered 0 or NULL.
      {"select 'a' - 'b'", "Operand data type varchar is invalid for subtract operator.",
       kErrors8000To8999, 8117},
      {"select +'abc'", "Operand data type varchar is invalid for plus operator.",
       kErrors8000To8999, 8117},
      {"select cast(1 as date)", "Explicit conversion from data type int to date is not allowed.",
       kErrors0To999, 529},
      {"select len('a', 2)", "The len function requires 1 argument(s).", kErrors0To999, 174},
      {"select dateadd(fortnight, 1, getdate())", "'fortnight' is not a recognized dateadd option.",
       kErrors0To999, 155},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " -- " + c.page);
    if (!c.message) {
      EXPECT_NO_THROW(db->Execute(c.sql));
      continue;
    }
    com::Error e = Rejection(*db, c.sql);
    EXPECT_EQ(e.description().substr(0, e.description().find(" (statement")), c.message);
    EXPECT_EQ(e.database_code().sql_server_number, c.number);
  }
  EXPECT_EQ(sqlite::testing::CountRows(*db, "t_PA_Item"), 1);
}

// What SQL Server does not run is refused before anything runs, never answered as SQLite
// would answer it: a function SQL Server does not have (Msg 195), a value where a
// condition belongs (Msg 4145), SQLite's own tables and its hidden row number (Msg 208,
// 207), and SQLite's syntax (`||`, `==`, EXPLAIN, a table
// without column types), which no T-SQL grammar reads. Messages from the Database Engine
// error pages, or the driver's refusal naming the construct and its place.
TEST(SqlServerRefusalsTest, WhatSqlServerDoesNotRunIsRefusedBeforeItRuns) {
  TempDir dir;
  auto db = NewPayrollDatabase(dir);
  db->Execute("insert into t_PA_Item (FItemClassID,FNumber,FName) values (2,N'01',N'a')");
  struct Case {
    const char* sql;
    const char* message;  // SQL Server's, or the driver's refusal
    const char* page;
  } cases[] = {
      // Msg 195: SQLite's functions, which SQL Server does not have.
      {"select instr(FName, 'a') from t_PA_Item",
       "'instr' is not a recognized built-in function name.", kErrors0To999},
      {"select typeof(FName) from t_PA_Item",
       "'typeof' is not a recognized built-in function name.", kErrors0To999},
      {"select ifnull(NULL, 1)", "'ifnull' is not a recognized built-in function name.",
       kErrors0To999},
      {"select substr('abc', 1, 1)", "'substr' is not a recognized built-in function name.",
       kErrors0To999},
      {"select printf('%d', 1)", "'printf' is not a recognized built-in function name.",
       kErrors0To999},
      {"update t_PA_Item set FName = length(FName)",
       "'length' is not a recognized built-in function name.", kErrors0To999},
      {"select count(*) from t_PA_Item where last_insert_rowid() > 0",
       "'last_insert_rowid' is not a recognized built-in function name.", kErrors0To999},
      // Msg 4145: a value where a condition belongs, which SQLite takes for true or false.
      {"select count(*) from t_PA_Item where 1",
       "An expression of non-boolean type specified in a context where a condition is expected.",
       kErrors4000To4999},
      {"delete from t_PA_Item where FItemID or 1=0",
       "An expression of non-boolean type specified in a context where a condition is expected.",
       kErrors4000To4999},
      // Msg 208, 207: SQLite's own tables and its row number are nothing SQL Server has.
      {"select name from sqlite_master", "Invalid object name 'sqlite_master'.", kErrors0To999},
      {"select count(*) from sqlite_sequence", "Invalid object name 'sqlite_sequence'.",
       kErrors0To999},
      {"select rowid from t_PA_Item", "Invalid column name 'rowid'.", kErrors0To999},
      {"delete from t_PA_Item where _rowid_ = 1", "Invalid column name '_rowid_'.", kErrors0To999},
      // SQLite's syntax, which T-SQL does not have: SQL Server's Msg 102 where it has no
      // reading at all, else the driver's refusal naming the construct and its place.
      {"create table t_new (a, b)", "Incorrect syntax near ',' at 1:22.", kErrors0To999},
      {"select 1; create table t_new (a, b)", "Incorrect syntax near ',' at 1:32.", kErrors0To999},
      {"select sum(*) from t_PA_Item", "Incorrect syntax near '*'.", kErrors0To999},
      {"update t_PA_Item set FName = FName || 'x'",
       "not supported by the embedded database: the operator || at 1:36",
       "https://learn.microsoft.com/en-us/sql/t-sql/language-elements/"
       "string-concatenation-transact-sql"},
      {"select FName from t_PA_Item where FName == 'a'",
       "not supported by the embedded database: the operator == at 1:41",
       "https://learn.microsoft.com/en-us/sql/t-sql/language-elements/"
       "comparison-operators-transact-sql"},
      {"explain select 1", "not supported by the embedded database: EXPLAIN at 1:1",
       "https://learn.microsoft.com/en-us/sql/t-sql/statements/statements"},
      // SQL Server's functions and statements not carried over yet: refused by name.
      {"select power(2, 3)", "not supported by the embedded database: POWER",
       "https://learn.microsoft.com/en-us/sql/t-sql/functions/power-transact-sql"},
      {"select FItemID from t_PA_Item where sqrt(FItemID) > sign(FItemID)",
       "not supported by the embedded database: SQRT",
       "https://learn.microsoft.com/en-us/sql/t-sql/functions/sqrt-transact-sql"},
      {"select 1 except select 2", "not supported by the embedded database: EXCEPT at 1:10",
       "https://learn.microsoft.com/en-us/sql/t-sql/language-elements/"
       "set-operators-except-and-intersect-transact-sql"},
      {"create view v_items as select FName from t_PA_Item",
       "not supported by the embedded database: CREATE VIEW at 1:1",
       "https://learn.microsoft.com/en-us/sql/t-sql/statements/create-view-transact-sql"},
      {"drop view v_items", "not supported by the embedded database: DROP VIEW at 1:1",
       "https://learn.microsoft.com/en-us/sql/t-sql/statements/drop-view-transact-sql"},
      {"drop table t_PA_Item, t_PA_ItemClsV",
       "not supported by the embedded database: DROP TABLE of several tables at 1:21",
       "https://learn.microsoft.com/en-us/sql/t-sql/statements/drop-table-transact-sql"},
      // T-SQL the embedded database does not carry over yet: refused by name and place,
      // not run as SQLite reads it (SQLite said "no such function", 'near "50"').
      {"select top 50 percent FName from t_PA_Item",
       "not supported by the embedded database: TOP ... PERCENT at 1:8",
       "https://learn.microsoft.com/en-us/sql/t-sql/queries/top-transact-sql"},
      {"select 1; select top 10 percent FName from t_PA_Item",
       "not supported by the embedded database: TOP ... PERCENT at 1:18",
       "https://learn.microsoft.com/en-us/sql/t-sql/queries/top-transact-sql"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " -- " + c.page);
    com::Error e = Rejection(*db, c.sql);
    EXPECT_EQ(e.description().substr(0, e.description().find(" (statement")), c.message);
  }
  // Nothing of them ran: the row, its name and the table are as they were.
  EXPECT_EQ(sqlite::testing::FirstValue(*db, "select FName from t_PA_Item").ToText(), "a");
  EXPECT_EQ(sqlite::testing::CountRows(*db, "t_PA_Item"), 1);
}

// Results: statements whose plain SQLite reading means something else give SQL Server's
// result on the embedded database, grouped by area; the expected value of each case is
// the one the documentation page named beside it gives.
TEST(SqlServerResultsTest, StatementsGiveSqlServersResults) {
  constexpr char kDocs[] = "https://learn.microsoft.com/en-us/sql/t-sql/";
  TempDir dir;
  std::string path = dir.File("payroll.db");
  schema::CreatePayrollDatabase(path, false);
  auto db = OpenSqliteSession(sqlite::testing::ConnectionString(path));
  for (const char* name : {"总公司", "财务部", "会计科"})
    db->Execute(std::string("insert into t_PA_Item (FItemClassID,FNumber,FName) values (2,N'") +
                name + "',N'" + name + "')");
  struct Case {
    const char* area;
    const char* sql;       // gives one value
    const char* expected;  // as text; "NULL" for NULL
    const char* page;      // under kDocs
  } cases[] = {
      {"strings", "select 'a' + 'b'", "ab", "language-elements/string-concatenation-transact-sql"},
      {"strings", "select N'总' + 'x' + N'公司'", "总x公司",
       "language-elements/string-concatenation-transact-sql"},
      {"NULL", "select 'a' + NULL", "NULL", "language-elements/string-concatenation-transact-sql"},
      {"conversions", "select case when 1 = '1' then 1 else 0 end", "1",
       "data-types/data-type-precedence-transact-sql"},
      {"conversions", "select case when '10' > 9 then 1 else 0 end", "1",
       "data-types/data-type-precedence-transact-sql"},
      {"collation", "select case when 'abc' = 'ABC' then 1 else 0 end", "1",
       "statements/collations"},
      {"collation", "select case when 'a' = 'a  ' then 1 else 0 end", "1",
       "language-elements/string-comparison-assignment"},
      {"collation", "select count(*) from (select 'a' x union select 'A') u", "1",
       "language-elements/set-operators-union-transact-sql"},
      {"collation", "select count(*) from (select 'a' x union all select 'A') u", "2",
       "language-elements/set-operators-union-transact-sql"},
      {"NULL", "select isnull(NULL, 5)", "5", "functions/isnull-transact-sql"},
      {"NULL", "select coalesce(NULL, NULL, 'z')", "z", "language-elements/coalesce-transact-sql"},
      {"NULL", "select nullif(1, 1)", "NULL", "language-elements/nullif-transact-sql"},
      {"NULL", "select concat('a', NULL, 'b')", "ab", "functions/concat-transact-sql"},
      {"statement forms", "select count(*) from (select top 2 FName from t_PA_Item) t", "2",
       "queries/top-transact-sql"},
      {"statement forms", "select top (1) FItemID from dbo.t_PA_Item order by FItemID desc", "3",
       "queries/top-transact-sql"},
      // Hints that a read waits for no writer: the embedded database's readers never do.
      {"statement forms", "select count(*) from t_PA_Item a with (nolock) where a.FItemID > 0", "3",
       "queries/hints-transact-sql-table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.area) + ": " + c.sql + " -- " + kDocs + c.page);
    com::Variant value = sqlite::testing::FirstValue(*db, c.sql);
    EXPECT_EQ(value.IsNull() ? std::string("NULL") : value.ToText(), c.expected);
  }
}

// Arithmetic: exact numbers stay exact in the type SQL Server derives (money to four
// places, decimal with its precision and scale), whole numbers overflow and divide by
// zero as errors, a text operand converts to the number's type or fails, datetime takes
// days. Each case gives a value or SQL Server's message, from the page named beside it.
TEST(SqlServerResultsTest, ArithmeticGivesSqlServersResultsAndErrors) {
  constexpr char kDocs[] = "https://learn.microsoft.com/en-us/sql/t-sql/";
  constexpr char kDivide[] = "language-elements/divide-transact-sql";
  constexpr char kAdd[] = "language-elements/add-transact-sql";
  constexpr char kPrecision[] = "data-types/precision-scale-and-length-transact-sql";
  constexpr char kMoney[] = "data-types/money-and-smallmoney-transact-sql";
  constexpr char kInt[] = "data-types/int-bigint-smallint-and-tinyint-transact-sql";
  constexpr char kPrecedence[] = "data-types/data-type-precedence-transact-sql";
  constexpr char kOverflow[] = "Arithmetic overflow error converting expression to data type ";
  TempDir dir;
  std::string path = dir.File("payroll.db");
  schema::CreatePayrollDatabase(path, false);
  auto db = OpenSqliteSession(sqlite::testing::ConnectionString(path));
  db->Execute("insert into t_PA_Item (FItemClassID,FNumber,FName) values (2,N'01.01',N'a')");
  db->Execute("insert into t_PA_Item (FItemClassID,FNumber,FName) values (3,N'7',N'b')");
  db->Execute("insert into t_pa_Taxinit (FClsID,FName,Fbasic) values (1,N'x',1.2346)");
  struct Case {
    const char* sql;       // gives one value, or fails
    const char* expected;  // as text ("NULL" for NULL), or nullptr where it fails
    std::string message;   // SQL Server's, where it fails
    const char* page;      // under kDocs
    int number = 0;        // SQL Server's message number, where it fails
  } cases[] = {
      {"select 7 / 2", "3", "", kDivide},
      {"select -7 / 2", "-3", "", kDivide},
      {"select 7 % 3", "1", "", "language-elements/modulo-transact-sql"},
      {"select 1 / 0", nullptr, "Divide by zero error encountered.", kDivide, 8134},
      {"select 5 % 0", nullptr, "Divide by zero error encountered.",
       "language-elements/modulo-transact-sql", 8134},
      {"select 1e0 / 0", nullptr, "Divide by zero error encountered.", kDivide, 8134},
      {"select 1.5 / 0", nullptr, "Divide by zero error encountered.", kDivide, 8134},
      {"select 2147483647 + 1", nullptr, std::string(kOverflow) + "int.", kInt, 8115},
      {"select -2147483647 - 2", nullptr, std::string(kOverflow) + "int.", kInt, 8115},
      {"select 65536 * 65536", nullptr, std::string(kOverflow) + "int.", kInt, 8115},
      {"select cast(9223372036854775807 as bigint) + 1", nullptr,
       std::string(kOverflow) + "bigint.", kInt, 8115},
      {"select -cast(-2147483648 as int)", nullptr, std::string(kOverflow) + "int.", kInt, 8115},
      {"select 2147483647 + 1.0", "2147483648.0", "", kPrecision},
      {"select 1 + NULL", "NULL", "", kAdd},
      {"select 1.2346 * 3", "3.7038", "", kPrecision},
      {"select 1.25 + 1.5", "2.75", "", kPrecision},
      {"select 0.1 + 0.2", "0.3", "", kPrecision},
      {"select 1.0 / 3", "0.333333333333", "", kPrecision},
      {"select -(1.50)", "-1.50", "", kPrecision},
      // The negation of a tinyint is a smallint, so the product is smallint, not tinyint.
      {"select -cast(100 as tinyint) * cast(100 as tinyint)", "-10000", "",
       "language-elements/negative-transact-sql"},
      {"select cast(10 as money) / 3", "3.3333", "", kMoney},
      // Literals with more digits than a double holds keep every digit.
      {"select cast(922337203685477.5807 as money)", "922337203685477.5807", "", kMoney},
      {"select 12345678901234567.89 + 0", "12345678901234567.89", "", kPrecision},
      {"select cast(1.2346 as money) * 3", "3.7038", "", kMoney},
      {"select $2.5 - $0.7525", "1.7475", "", kMoney},
      {"select Fbasic * 3 from t_pa_Taxinit", "3.7038", "", kMoney},
      {"select '5' + 2", "7", "", kPrecedence},
      {"select 2 * '21'", "42", "", kPrecedence},
      {"select FNumber + 1 from t_PA_Item where FItemClassID = 3", "8", "", kPrecedence},
      {"select 'x' + 1", nullptr,
       "Conversion failed when converting the varchar value 'x' to data type int.", kPrecedence,
       245},
      {"select cast('2024-01-31' as datetime) + 1", "2024-02-01 00:00:00.000", "", kAdd},
      {"select cast('2024-03-01 12:00' as datetime) - 1.5", "2024-02-29 00:00:00.000", "",
       "language-elements/subtract-transact-sql"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " -- " + kDocs + c.page);
    if (!c.expected) {
      com::Error e = Rejection(*db, c.sql);
      EXPECT_EQ(e.description().substr(0, e.description().find(" (statement")), c.message);
      EXPECT_EQ(e.database_code().sql_server_number, c.number);
      continue;
    }
    EXPECT_EQ(Outcome(*db, c.sql), c.expected);
  }
  // A data change computes as the query does: money stays exact, a number code that is
  // no int fails the whole statement and changes nothing.
  db->Execute("update t_pa_Taxinit set Fbasic = Fbasic * 3");
  EXPECT_EQ(sqlite::testing::FirstValue(*db, "select Fbasic from t_pa_Taxinit").ToText(), "3.7038");
  com::Error e =
      Rejection(*db, "update t_PA_Item set FNumber = FNumber + 1 where FItemClassID = 2");
  EXPECT_EQ(e.description().substr(0, e.description().find(" (statement")),
            "Conversion failed when converting the nvarchar value '01.01' to data type int.");
  EXPECT_EQ(e.database_code().sql_server_number, 245);
  EXPECT_EQ(sqlite::testing::FirstValue(*db, "select FNumber from t_PA_Item where FItemClassID = 2")
                .ToText(),
            "01.01");
}

// SUM and AVG of money, decimal and whole numbers add exactly and give the type of the
// pages' return type tables (SUM of decimal(p,s) is decimal(38,s), AVG decimal(38,
// max(s,6)); money stays money; AVG of int is int); a total beyond the type is Msg 8115.
// SQLite alone adds in binary floating point: 0.1 + 0.2 of money gave 0.30000000000000004.
TEST(SqlServerResultsTest, SumAndAverageAreExact) {
  constexpr char kSum[] = "https://learn.microsoft.com/en-us/sql/t-sql/functions/sum-transact-sql";
  constexpr char kAvg[] = "https://learn.microsoft.com/en-us/sql/t-sql/functions/avg-transact-sql";
  TempDir dir;
  auto db = NewPayrollDatabase(dir);
  for (const char* basic : {"0.1", "0.2", "12.3456"})
    db->Execute(std::string("insert into t_pa_Taxinit (FClsID,FName,Fbasic) values (1,N'x',") +
                basic + ")");
  db->Execute("insert into t_pa_Taxinit (FClsID,FName,Fbasic) values (2,N'y',NULL)");
  struct Case {
    const char* sql;      // gives one value, or fails
    const char* outcome;  // the value as text ("NULL" for NULL), or SQL Server's message
    const char* page;
  } cases[] = {
      {"select sum(Fbasic) from t_pa_Taxinit where Fbasic < 1", "0.3000", kSum},
      {"select sum(Fbasic) from t_pa_Taxinit", "12.6456", kSum},
      {"select avg(Fbasic) from t_pa_Taxinit", "4.2152", kAvg},
      {"select avg(Fbasic) from t_pa_Taxinit where FClsID = 2", "NULL", kAvg},
      {"select sum(Fbasic) * 3 from t_pa_Taxinit where Fbasic < 1", "0.9000", kSum},
      {"select sum(x) from (select 0.1 x union all select 0.2) t", "0.3", kSum},
      {"select avg(x) from (select 1.5 x union all select 2.0 union all select 2.0) t", "1.833333",
       kAvg},
      {"select avg(x) from (select 1 x union all select 2) t", "1", kAvg},
      {"select sum(x) from (select 2147483647 x union all select 1) t",
       "Arithmetic overflow error converting expression to data type int.", kSum},
      {"select sum(x) from (select cast(922337203685477.5807 as money) x union all select $1) t",
       "Arithmetic overflow error converting expression to data type money.", kSum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " -- " + c.page);
    EXPECT_EQ(Outcome(*db, c.sql), c.outcome);
  }
}

// The reproducer: `+` on a name column appends to the names, as SQL Server does,
// also through UPDATE alias SET ... FROM table alias; the identity functions give the
// id the insert took; SET NOCOUNT runs.
TEST(SqlServerResultsTest, ConcatenationUpdatesAndIdentity) {
  TempDir dir;
  std::string path = dir.File("payroll.db");
  schema::CreatePayrollDatabase(path, false);
  auto db = OpenSqliteSession(sqlite::testing::ConnectionString(path));
  for (const char* name : {"总公司", "财务部"})
    db->Execute(std::string("insert into t_PA_Item (FItemClassID,FNumber,FName) values (2,N'") +
                name + "',N'" + name + "')");
  // https://learn.microsoft.com/en-us/sql/t-sql/queries/update-transact-sql (FROM, alias)
  db->Execute("update t_PA_Item set FName = FName + ' x' where FItemClassID=2");
  EXPECT_EQ(db->RecordsAffected(), 2);
  db->Execute("update a set FName = FName + N'y' from t_PA_Item a where a.FNumber = N'总公司'");
  EXPECT_EQ(db->RecordsAffected(), 1);
  EXPECT_EQ(sqlite::testing::FirstValue(*db, "select FName from t_PA_Item where FNumber=N'总公司'")
                .ToText(),
            "总公司 xy");
  // https://learn.microsoft.com/en-us/sql/t-sql/statements/set-nocount-transact-sql
  EXPECT_NO_THROW(db->Execute("set nocount on"));
  // https://learn.microsoft.com/en-us/sql/t-sql/functions/scope-identity-transact-sql and
  // .../functions/identity-transact-sql: the last identity value inserted.
  db->Execute("insert into t_PA_Item (FItemClassID,FNumber,FName) values (2,N'03',N'c')");
  int64_t id =
      sqlite::testing::FirstValue(*db, "select FItemID from t_PA_Item where FNumber=N'03'").AsInt();
  EXPECT_EQ(sqlite::testing::FirstValue(*db, "select scope_identity()").AsInt(), id);
  EXPECT_EQ(sqlite::testing::FirstValue(*db, "select @@identity").AsInt(), id);
}

// A table a caller creates follows SQL Server's rules as the payroll tables do: its
// IDENTITY numbers rows from the seed and never reuses a number, its nvarchar(n) refuses a
// longer text, its money keeps 4 places, a declared key stays unique; IDENT_CURRENT reads
// the table's last number; what SQL Server refuses in a definition is refused with its
// number. Each step runs after the ones before it, on one database.
TEST(SqlServerResultsTest, CreatedTablesFollowSqlServersRules) {
  constexpr char kDocs[] = "https://learn.microsoft.com/en-us/sql/t-sql/";
  constexpr char kCreate[] = "statements/create-table-transact-sql-identity-property";
  constexpr char kIdentCurrent[] = "functions/ident-current-transact-sql";
  TempDir dir;
  auto db = NewPayrollDatabase(dir);
  struct Step {
    const char* sql;
    const char* outcome;  // the first value, "" for a statement without one, or the message
    const char* page;     // under kDocs, or a whole address
    int number = 0;       // SQL Server's message number where it fails
  } steps[] = {
      {"select @@identity", "NULL", "functions/identity-transact-sql"},  // no insert yet
      {"create table t (id int identity(100,1), name nvarchar(5), m money, k int primary key)", "",
       kCreate},
      {"insert into t (name, m, k) values (N'abc', 1.23456, 1)", "", kCreate},
      {"select id from t where k = 1", "100", kCreate},
      {"select m from t where k = 1", "1.2346", "data-types/money-and-smallmoney-transact-sql"},
      {"insert into t (name, m, k) values (N'abcdefg', 1, 2)",
       "String or binary data would be truncated.", kErrors8000To8999, 8152},
      {"insert into t (name, k) values (N'b', 3)", "", kCreate},
      {"select ident_current('t')", "101", kIdentCurrent},
      {"delete from t where id = 101", "", kCreate},
      {"insert into t (name, k) values (N'c', 4)", "", kCreate},
      // Identity values are not reused once taken, even when the row is deleted.
      {"select id from t where k = 4", "102", kCreate},
      {"select ident_current('dbo.T')", "102", kIdentCurrent},
      {"select ident_current('t_PA_Item')", "1", kIdentCurrent},         // the seed, before a row
      {"select ident_current('t_pa_personal')", "NULL", kIdentCurrent},  // no identity
      {"select ident_current('nothing')", "NULL", kIdentCurrent},
      {"create table u (a int identity, b bigint identity)",
       "Multiple identity columns specified for table 'u'. Only one identity column per table "
       "is allowed.",
       kErrors2000To2999, 2744},
      {"create table u (a varchar(3) identity)",
       "Identity column 'a' must be of data type int, bigint, smallint, tinyint, or decimal or "
       "numeric with a scale of 0, and constrained to be nonnullable.",
       kErrors2000To2999, 2749},
      {"create table u (a nvarchar(0))",
       "Length 0 is invalid: a column's length or precision is 1 or more.",
       "statements/create-table-transact-sql", 1001},
      // text and ntext are neither compared nor sorted, but IS NULL and LIKE take them; the
      // payroll tables' own formula column is nvarchar(max) and compares as one.
      {"create table n (k int, tx ntext, t2 text)", "",
       "data-types/ntext-text-and-image-transact-sql"},
      {"select k from n order by tx",
       "The text, ntext, and image data types cannot be compared or sorted, except when using IS "
       "NULL or LIKE operator.",
       kErrors0To999, 306},
      {"select count(*) from n group by t2",
       "The text, ntext, and image data types cannot be compared or sorted, except when using IS "
       "NULL or LIKE operator.",
       kErrors0To999, 306},
      {"select k from n where t2 = 'a'",
       "The data types text and varchar are incompatible in the equal to operator.", kErrors0To999,
       402},
      {"select count(*) from n where tx like N'a%' or tx is null", "0",
       "data-types/ntext-text-and-image-transact-sql"},
      {"select count(*) from t_PAFormula where FFormula = N'x'", "0",
       "data-types/nchar-and-nvarchar-transact-sql"},
  };
  for (const Step& step : steps) {
    std::string page = step.page;
    SCOPED_TRACE(std::string(step.sql) + " -- " + (page.starts_with("https") ? "" : kDocs) + page);
    ExpectStep(*db, step.sql, step.outcome, step.number);
  }
  // A key other than the identity stays unique.
  EXPECT_EQ(Rejection(*db, "insert into t (name, k) values (N'd', 4)").database_code().sqlite_code,
            SQLITE_CONSTRAINT_UNIQUE);
}

// https://learn.microsoft.com/en-us/sql/t-sql/queries/update-transact-sql and
// .../queries/delete-transact-sql: TOP (n) changes n rows; a FROM of the statement's own
// chooses the rows through a join; https://learn.microsoft.com/en-us/sql/relational-databases/
// databases/database-identifiers: a ']' inside brackets is written twice.
TEST(SqlServerResultsTest, TopAndFromInDataChangesAndBracketedNames) {
  TempDir dir;
  std::string path = dir.File("payroll.db");
  schema::CreatePayrollDatabase(path, false);
  auto db = OpenSqliteSession(sqlite::testing::ConnectionString(path));
  for (int i = 1; i <= 4; ++i)
    db->Execute("insert into t_PA_Item (FItemClassID,FNumber,FName) values (2,N'0" +
                std::to_string(i) + "',N'n')");
  db->Execute("update top (2) t_PA_Item set FName = N'top'");
  EXPECT_EQ(db->RecordsAffected(), 2);
  EXPECT_EQ(sqlite::testing::CountRows(*db, "t_PA_Item where FName = N'top'"), 2);
  db->Execute("insert into t_pa_TaxPama (FClsID,FName) values (1,N'01')");
  db->Execute(
      "update a set FName = N'joined' from t_PA_Item a inner join t_pa_TaxPama t on t.FName = "
      "a.FNumber");
  EXPECT_EQ(db->RecordsAffected(), 1);
  EXPECT_EQ(sqlite::testing::FirstValue(*db, "select FName from t_PA_Item where FNumber = N'01'")
                .ToText(),
            "joined");
  db->Execute("delete top (1) from t_PA_Item where FName = N'n'");
  EXPECT_EQ(db->RecordsAffected(), 1);
  db->Execute("delete a from t_PA_Item a where a.FName = N'n'");
  EXPECT_EQ(db->RecordsAffected(), 1);
  EXPECT_EQ(sqlite::testing::CountRows(*db, "t_PA_Item"), 2);
  EXPECT_EQ(sqlite::testing::FirstValue(*db, "select [a]]b] from (select 7 [a]]b]) x").AsInt(), 7);
}

// A duplicate key and an index name already taken are refused in SQL Server's words and
// numbers (the Database Engine error pages): a primary key or UNIQUE constraint is Msg
// 2627, an index made by CREATE UNIQUE INDEX Msg 2601, the index name Msg 1913. Nothing
// of a refused statement stays.
TEST(SqlServerResultsTest, DuplicateKeysAndIndexNamesAreRefusedInSqlServersWords) {
  TempDir dir;
  auto db = NewPayrollDatabase(dir);
  db->Execute("insert into t_PA_Item (FItemID,FItemClassID,FNumber,FName) values (7,2,N'01',N'a')");
  db->Execute("create table t (k int primary key, u nvarchar(5), v int)");
  db->Execute("create unique index ix_t_u on t (u)");
  db->Execute("insert into t (k, u, v) values (1, N'x', 1)");
  struct Case {
    const char* sql;
    const char* message;
    const char* page;
    int number;
  } cases[] = {
      // The payroll tables: an identity that is the key, and a unique index of two columns.
      {"insert into t_PA_Item (FItemID,FItemClassID,FNumber,FName) values (7,2,N'02',N'b')",
       "Violation of PRIMARY KEY constraint 'PK_t_PA_Item'. Cannot insert duplicate key in "
       "object 'dbo.t_PA_Item'.",
       kErrors2000To2999, 2627},
      {"insert into t_PA_Item (FItemClassID,FNumber,FName) values (2,N'01',N'b')",
       "Cannot insert duplicate key row in object 'dbo.t_PA_Item' with unique index "
       "'ix_t_PA_Item_Class_Number'.",
       kErrors2000To2999, 2601},
      // A table the caller created: its primary key, a unique index, an update onto a key.
      {"insert into t (k, u, v) values (1, N'y', 2)",
       "Violation of PRIMARY KEY constraint 'PK_t'. Cannot insert duplicate key in object "
       "'dbo.t'.",
       kErrors2000To2999, 2627},
      {"insert into t (k, u, v) values (2, N'x', 2)",
       "Cannot insert duplicate key row in object 'dbo.t' with unique index 'ix_t_u'.",
       kErrors2000To2999, 2601},
      {"insert into t (k, u, v) values (2, N'z', 2); update t set k = 1 where k = 2",
       "Violation of PRIMARY KEY constraint 'PK_t'. Cannot insert duplicate key in object "
       "'dbo.t'.",
       kErrors2000To2999, 2627},
      {"create index ix_t_u on t (v)",
       "The operation failed because an index or statistics with name 'ix_t_u' already exists "
       "on table 't'.",
       kErrors1000To1999, 1913},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " -- " + c.page);
    com::Error e = Rejection(*db, c.sql);
    EXPECT_EQ(e.description().substr(0, e.description().find(" (statement")), c.message);
    EXPECT_EQ(e.database_code().sql_server_number, c.number);
  }
  EXPECT_EQ(sqlite::testing::CountRows(*db, "t_PA_Item"), 1);
  EXPECT_EQ(
      sqlite::testing::FirstValue(*db, "select count(*) from t where k = 1 and u = N'x'").AsInt(),
      1);
}

// Expressions nest as deep as the front-end follows them (128 levels, a parenthesis
// taking two) as far as SQLite's parser takes the translation, and deeper ones are SQL
// Server's Msg 191, never SQLite's own words: the translation adds no depth for
// parentheses, puts a nested operand first in the value functions' calls and makes a
// chain a + b + c ... one call. https://learn.microsoft.com/en-us/sql/relational-databases/
// errors-events/database-engine-events-and-errors-0-to-999 (191).
TEST(SqlServerResultsTest, DeepExpressionsRunAndDeeperOnesAreMsg191) {
  TempDir dir;
  auto db = NewPayrollDatabase(dir);
  auto repeat = [](std::string_view part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
  };
  // -( ... -(1+1)+1 ... ): the issue's form; its value alternates between -2 and 1.
  auto negations = [&](int depth) {
    return "select " + repeat("-(", depth) + "1+1" + repeat(")+1", depth - 1) + ")";
  };
  struct Case {
    std::string sql;
    const char* value;  // or nullptr for Msg 191
  } cases[] = {
      {negations(9), "-2"},
      {negations(14), "1"},
      {"select " + repeat("(", 50) + "1" + repeat(")", 50), "1"},
      {"select " + repeat("(1+", 16) + "1" + repeat(")", 16), "17"},
      {"select 1" + repeat("+1", 300), "301"},
      {"select 1.5" + repeat(" * 1", 100) + repeat(" - 0.5", 100), "-48.5"},
      {"select len('a'" + repeat(" + 'a'", 150) + ")", "151"},
      {"select count(*) from t_PA_Item where 1 = 1" + repeat(" and 2 > 1", 150), "0"},
      // Deeper than the parser follows, and deeper than SQLite's parser takes.
      {"select " + repeat("(", 300) + "1" + repeat(")", 300), nullptr},
      {negations(60), nullptr},
      {"select " + repeat("(1+", 40) + "1" + repeat(")", 40), nullptr},
      {"select 1" + repeat("+1", 1000), nullptr},
      {"select 1e0" + repeat(" + 1e0", 1000), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    if (c.value) {
      EXPECT_EQ(Outcome(*db, c.sql), c.value);
      continue;
    }
    com::Error e = Rejection(*db, c.sql);
    EXPECT_EQ(e.database_code().sql_server_number, 191);
    EXPECT_EQ(e.description().find("Some part of your SQL statement is nested too deeply"), 0u)
        << e.description();
  }
}

// DROP TABLE removes a table with its rows, indexes and rules; a table that is not there
// is Msg 3701 unless IF EXISTS, which then does nothing, also behind IF EXISTS (...).
// https://learn.microsoft.com/en-us/sql/t-sql/statements/drop-table-transact-sql
TEST(SqlServerResultsTest, DropTableRemovesTheTable) {
  constexpr char kDrop[] =
      "https://learn.microsoft.com/en-us/sql/t-sql/statements/drop-table-transact-sql";
  TempDir dir;
  auto db = NewPayrollDatabase(dir);
  struct Step {
    const char* sql;
    const char* outcome;  // the first value, "" for a statement without one, or the message
    int number = 0;       // SQL Server's message number where it fails
  } steps[] = {
      {"create table scratch (id int identity, name nvarchar(5)); "
       "create unique index ix_scratch on scratch (name); insert into scratch (name) values (N'a')",
       ""},
      {"drop table dbo.Scratch", ""},
      {"select count(*) from scratch", "Invalid object name 'scratch'.", 208},
      {"drop table scratch",
       "Cannot drop the table 'scratch', because it does not exist or you do not have permission.",
       3701},
      {"drop table if exists scratch", ""},
      // The name, the index name and the identity are free again.
      {"create table scratch (id int identity, name nvarchar(5)); "
       "create unique index ix_scratch on scratch (name); insert into scratch (name) values (N'b')",
       ""},
      {"select id from scratch where name = N'b'", "1"},
      {"if exists (select * from scratch) drop table scratch", ""},
      {"select count(*) from scratch", "Invalid object name 'scratch'.", 208},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.sql) + " -- " + kDrop);
    ExpectStep(*db, step.sql, step.outcome, step.number);
  }
  EXPECT_EQ(sqlite::testing::CountRows(*db, "t_PA_Item"), 0);
}

}  // namespace
}  // namespace impexp::ado
