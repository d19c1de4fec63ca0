// The check and rights verbs end to end: the built command, the default stand-ins and
// real database files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "schema/schema.h"
#include "tests/support/temp_folder.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;

// The outcome of one run of the command. exit_code stays -1 when popen fails or the child does not
// exit normally.
struct CliRun {
  int exit_code;
  // Captured from a single pipe, so stderr and stdout lines appear interleaved in the order the
  // command wrote them.
  std::string output;  // stdout and stderr
};

// Wraps arg in single quotes for the shell. Each embedded quote becomes '\'' (close the quote, an
// escaped quote, reopen). For example, it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Builds one shell command line from the IMPEXP_CLI path and the quoted arguments. The trailing
// 2>&1 merges stderr into the captured output, so a case's expected text covers both streams.
CliRun RunCli(const std::vector<std::string>& args) {
  std::string command = Quote(IMPEXP_CLI);
  for (const auto& arg : args) command += " " + Quote(arg);
  command += " 2>&1";
  CliRun run{-1, ""};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  size_t n;
  // Reads until fread returns 0, which happens at end of output or on a read error.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.output.append(buffer.data(), n);
  int status = ::pclose(pipe);
  // pclose returns a wait status. A child ended by a signal is not WIFEXITED, so it reports -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class CheckRightsVerbsTest : public ::testing::Test {
 protected:
  // Copies the path once folder_ exists, so each test gets its own fresh folder.
  void SetUp() override { dir_ = folder_.path(); }

  impexp::testing::TempFolder folder_;
  fs::path dir_;
};

// The database made by CreatePayrollDatabase passes the check. The zero-byte file fails in English
// and in CHS, and the path under a folder that does not exist fails with its own notice and detail
// line. --lang picks the language, and the output is compared exactly.
TEST_F(CheckRightsVerbsTest, CheckTellsASoundPayrollDatabaseFromTheRest) {
  const std::string payroll = (dir_ / "payroll.db").string();
  schema::CreatePayrollDatabase(payroll, true);
  const std::string empty = (dir_ / "empty.db").string();
  // Creates a zero-byte file with no tables in it.
  std::ofstream(empty).close();
  const std::string missing = (dir_ / "no" / "such.db").string();

  struct Case {
    std::string db;
    std::string language;
    int exit_code;
    std::string output;  // exactly
  } cases[] = {
      {payroll, "EN", 0, "result: 0\n"},
      {empty, "EN", 1,
       "System Notice: The application server is connected to a wrong database, please contact "
       "the system administrator.\nresult: -1\n"},
      {empty, "CHS", 1,
       "系统提示: 应用服务器连接到一个错误的数据库,请与系统管理员联系。\nresult: -1\n"},
      {missing, "CHT", 1,
       "系統提示: 應用服務器無法連接數據庫,請與系統管理員聯繫。\n  Cannot open database \"" +
           missing + "\": the folder \"" + fs::path(missing).parent_path().string() +
           "\" does not exist\nresult: -1\n"},
  };
  for (const auto& c : cases) {
    CliRun run = RunCli({"check", "--db", c.db, "--lang", c.language});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.db << "\n" << run.output;
    EXPECT_EQ(run.output, c.output) << c.db;
  }
  // A failed check must not create the folder it could not find.
  EXPECT_FALSE(fs::exists(fs::path(missing).parent_path()));
}

// The --dsn string names a language and a user but no database.
TEST_F(CheckRightsVerbsTest, CheckWithoutAConnectionStringSaysNoDatabaseIsSet) {
  CliRun run = RunCli({"check", "--dsn", "Language=EN;UserID=1"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            "System Notice: The application server has no database connection set up, please "
            "contact the system administrator.\nresult: -1\n");
}

// The rights file grants alice export only, and bob is absent from it. The last case passes no
// --rights file at all. Only the start of the output is compared.
TEST_F(CheckRightsVerbsTest, RightsAreGrantedOnlyAsTheRightsFileSays) {
  const fs::path rights = dir_ / "rights.json";
  std::ofstream(rights) << R"({"users": {"alice": ["export"]}})";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string output_start;
  } cases[] = {
      {{"rights", "export", "--dsn", "UserID=alice;Language=EN", "--rights", rights.string()},
       0,
       "granted: export"},
      {{"rights", "import", "--dsn", "UserID=alice;Language=EN", "--rights", rights.string()},
       1,
       "refused: Permission denied: user 'alice' may not import"},
      {{"rights", "export", "--dsn", "UserID=bob", "--rights", rights.string()},
       1,
       "refused: Permission denied: user 'bob' may not export"},
      {{"rights", "export", "--dsn", "UserID=alice;Language=EN"},
       1,
       "refused: Permission denied: no rights are configured; user 'alice' may not export"},
  };
  for (const auto& c : cases) {
    CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_TRUE(run.output.starts_with(c.output_start)) << run.output;
  }
}

}  // namespace
}  // namespace impexp::cli
