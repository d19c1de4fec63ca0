// The command on the ODBC driver: an unreachable server is one error line and exit
// status 1, SQLite files reached through ODBC answer like the embedded driver (a whole
// transfer included), and init prints or applies the SQL Server tables.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ado/connection.h"
#include "schema/schema.h"
#include "tests/platform/sqlite/sqlite_test_support.h"
#include "tests/support/database_dump.h"
#include "tests/support/run_cli.h"

namespace impexp::cli {
namespace {

using impexp::testing::CliResult;
using impexp::testing::RunImpexp;

size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(OdbcCliTest, UnreachableServerIsOneErrorLineWithoutThePassword) {
  // The classic string maps to FreeTDS, whatever the environment of the test run says.
  const char* saved = getenv("IMPEXP_ODBC_SQLSERVER_DRIVER");
  std::string restore = saved ? saved : "";
  setenv("IMPEXP_ODBC_SQLSERVER_DRIVER", "FreeTDS", 1);
  for (const char* db :
       {"Driver=FreeTDS;Server=127.0.0.1;Port=1;Database=x;UID=u;PWD=secret",
        "ConnectString={Provider=SQLOLEDB;Data Source=127.0.0.1,1;Initial Catalog=x;User "
        "ID=u;Password=\"se;cret\"};Language=CHS"}) {
    CliResult run = RunImpexp({"sql", db, "select 1"});
    EXPECT_EQ(run.status, 1) << db;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_TRUE(Contains(run.err, "server 127.0.0.1, port 1")) << run.err;
    EXPECT_FALSE(Contains(run.err, "secret") || Contains(run.err, "cret")) << run.err;
  }
  if (saved)
    setenv("IMPEXP_ODBC_SQLSERVER_DRIVER", restore.c_str(), 1);
  else
    unsetenv("IMPEXP_ODBC_SQLSERVER_DRIVER");
}

TEST(OdbcCliTest, SqlVerbReachesASqliteFileThroughOdbc) {
  ado::sqlite::testing::TempDir dir;
  std::string path = dir.File("payroll.db");
  schema::CreatePayrollDatabase(path, false);
  std::string db = "Driver=SQLite3;Database=" + path;
  CliResult insert =
      RunImpexp({"sql", db,
                 "IF NOT EXISTS (SELECT * From t_pa_TaxPama WHERE FName='个税表') Insert Into "
                 "t_pa_TaxPama (FClsID,FName) Values (1,N'个税表')"});
  EXPECT_EQ(insert.status, 0) << insert.err;
  EXPECT_EQ(insert.out, "(1 row affected)\n");
  CliResult select = RunImpexp(
      {"sql", db, "select FTaxID, FName from t_pa_TaxPama where FName='个税表 '", "--json"});
  EXPECT_EQ(select.status, 0) << select.err;
  EXPECT_EQ(select.out, "[\n  {\n    \"FTaxID\": 1,\n    \"FName\": \"个税表\"\n  }\n]\n");
}

// Through ODBC the error line ends with ODBC's SQLSTATE and native error (the SQLite ODBC
// driver gives SQLite's primary result code), and SQL Server's number where the
// database's SQL function raised SQL Server's error.
TEST(OdbcCliTest, ADatabaseErrorLineEndsWithSqlstateAndNativeError) {
  ado::sqlite::testing::TempDir dir;
  std::string path = dir.File("payroll.db");
  schema::CreatePayrollDatabase(path, false);
  std::string db = "Driver=SQLite3;Database=" + path;
  ASSERT_EQ(
      RunImpexp({"sql", db, "insert into t_PA_Item (FItemID, FNumber) values (1, '01')"}).status,
      0);
  struct Case {
    std::string statement;
    const char* ends;
  } cases[] = {
      {"insert into t_PA_Item (FItemID, FNumber) values (1, '02')",
       " [SQLSTATE HY000, native 19]\n"},
      {"select 1 / 0", " [SQLSTATE HY000, native 1, SQL Server 8134]\n"},
      {"select FNumbr from t_PA_Item", " [SQL Server 207]\n"},
      {"update t_PA_Item set FNumber = '" + std::string(256, 'n') + "'",
       " [SQLSTATE HY000, native 1, SQL Server 8152]\n"},
  };
  for (const Case& c : cases) {
    CliResult run = RunImpexp({"sql", db, c.statement});
    EXPECT_EQ(run.status, 1) << c.statement;
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_TRUE(run.err.ends_with(c.ends)) << run.err;
    EXPECT_FALSE(Contains(run.err, "Msg ")) << run.err;
  }
}

std::string Dump(const std::string& path) { return impexp::testing::DumpPayrollDatabase(path); }

// A class transferred between two files through ODBC verifies, and leaves the target
// exactly as the same transfer through the embedded driver does.
TEST(OdbcCliTest, TransferAndVerifyThroughOdbc) {
  ado::sqlite::testing::TempDir dir;
  const std::string source = dir.File("source.db"), odbc_target = dir.File("odbc.db"),
                    embedded_target = dir.File("embedded.db");
  ASSERT_EQ(RunImpexp({"sample", source, "--employees", "60", "-q"}).status, 0);
  for (const std::string& target : {odbc_target, embedded_target})
    ASSERT_EQ(RunImpexp({"init", target}).status, 0);
  auto odbc = [](const std::string& path) { return "Driver=SQLite3;Database=" + path; };

  CliResult transfer = RunImpexp(
      {"transfer", "--from", odbc(source), "--to", odbc(odbc_target), "--class", "1", "-q"});
  EXPECT_EQ(transfer.status, 0) << transfer.out << transfer.err;
  CliResult verify =
      RunImpexp({"verify", "--from", odbc(source), "--to", odbc(odbc_target), "--class", "1"});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find(", 0 differences"), std::string::npos) << verify.out;

  ASSERT_EQ(RunImpexp({"transfer", "--from", source, "--to", embedded_target, "--class", "1", "-q"})
                .status,
            0);
  EXPECT_EQ(Dump(odbc_target), Dump(embedded_target));
}

TEST(OdbcCliTest, InitPrintsOrAppliesTheSqlServerTables) {
  CliResult print = RunImpexp({"init", "--sqlserver"});
  EXPECT_EQ(print.status, 0) << print.err;
  EXPECT_EQ(print.out, schema::SqlServerDdl());

  ado::sqlite::testing::TempDir dir;
  std::string path = dir.File("payroll.db");
  schema::CreatePayrollDatabase(path, false);
  CliResult apply =
      RunImpexp({"init", "--sqlserver", "--apply", "Driver=SQLite3;Database=" + path});
  EXPECT_EQ(apply.status, 1);
  EXPECT_TRUE(Contains(apply.err, "this server is \"SQLite\"")) << apply.err;
  EXPECT_EQ(RunImpexp({"init", "--sqlserver", path}).status, 2);
  EXPECT_EQ(RunImpexp({"init", "--apply", path}).status, 2);
}

}  // namespace
}  // namespace impexp::cli
