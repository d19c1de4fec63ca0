// The command on the ODBC driver: an unreachable server is one error line and exit
// status 1, a SQLite file reached through ODBC answers like the embedded one, and init
// prints or applies the SQL Server tables.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ado/session.h"
#include "schema/schema.h"
#include "tests/platform/sqlite/sqlite_test_support.h"

namespace impexp::cli {
namespace {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fd);
  return text;
}

// Runs the built command with `args` (no shell in between); stderr is read after stdout,
// so a test must keep stdout small.
CliRun RunCli(const std::vector<std::string>& args) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv{const_cast<char*>(IMPEXP_CLI)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(IMPEXP_CLI, argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  CliRun run;
  run.out = ReadAll(out[0]);
  run.err = ReadAll(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(OdbcCliTest, UnreachableServerIsOneErrorLineWithoutThePassword) {
  for (const char* db :
       {"Driver=FreeTDS;Server=127.0.0.1;Port=1;Database=x;UID=u;PWD=secret",
        "ConnectString={Driver=FreeTDS;Server=127.0.0.1;Port=1;Database=x;UID=u;PWD={se;cret}};"
        "Language=CHS"}) {
    CliRun run = RunCli({"sql", db, "select 1"});
    EXPECT_EQ(run.status, 1) << db;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_TRUE(Contains(run.err, "server 127.0.0.1, port 1")) << run.err;
    EXPECT_FALSE(Contains(run.err, "secret") || Contains(run.err, "cret")) << run.err;
  }
}

TEST(OdbcCliTest, SqlVerbReachesASqliteFileThroughOdbc) {
  ado::sqlite::testing::TempDir dir;
  std::string path = dir.File("payroll.db");
  schema::CreatePayrollDatabase(path, false);
  std::string db = "Driver=SQLite3;Database=" + path;
  CliRun insert =
      RunCli({"sql", db,
              "IF NOT EXISTS (SELECT * From t_pa_TaxPama WHERE FName='个税表') Insert Into "
              "t_pa_TaxPama (FClsID,FName) Values (1,N'个税表')"});
  EXPECT_EQ(insert.status, 0) << insert.err;
  EXPECT_EQ(insert.out, "(1 row affected)\n");
  CliRun select =
      RunCli({"sql", db, "select FTaxID, FName from t_pa_TaxPama where FName='个税表 '", "--json"});
  EXPECT_EQ(select.status, 0) << select.err;
  EXPECT_EQ(select.out, "[\n  {\n    \"FName\": \"个税表\",\n    \"FTaxID\": 1\n  }\n]\n");
}

TEST(OdbcCliTest, InitPrintsOrAppliesTheSqlServerTables) {
  CliRun print = RunCli({"init", "--sqlserver"});
  EXPECT_EQ(print.status, 0) << print.err;
  EXPECT_EQ(print.out, schema::SqlServerDdl());

  ado::sqlite::testing::TempDir dir;
  std::string path = dir.File("payroll.db");
  schema::CreatePayrollDatabase(path, false);
  CliRun apply = RunCli({"init", "--sqlserver", "--apply", "Driver=SQLite3;Database=" + path});
  EXPECT_EQ(apply.status, 1);
  EXPECT_TRUE(Contains(apply.err, "this server is \"SQLite\"")) << apply.err;
  EXPECT_EQ(RunCli({"init", "--sqlserver", path}).status, 2);
  EXPECT_EQ(RunCli({"init", "--apply", path}).status, 2);
}

}  // namespace
}  // namespace impexp::cli
