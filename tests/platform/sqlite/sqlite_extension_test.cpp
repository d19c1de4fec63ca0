// The loadable extension: the plain sqlite3 shell reads and writes a payroll database
// made by impexp once it has loaded it, and cannot without it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/platform/sqlite/sqlite_test_support.h"

namespace impexp::ado::sqlite {
namespace {

using testing::ConnectionString;
using testing::PayrollDbTest;

std::string ShellPath() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/sqlite3";
    if (std::filesystem::exists(path)) return path;
  }
  return "";
}

// The shell's standard output and error for `sql` on `db`, with the extension loaded
// first when `load` is set.
std::string RunShell(const std::string& db, const std::string& sql, bool load) {
  std::string command = ShellPath() + " -batch";
  if (load) command += " -cmd \".load " + std::string(IMPEXP_SQLITE_EXTENSION) + "\"";
  command += " '" + db + "' \"" + sql + "\" 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  pclose(pipe);
  return output;
}

class SqliteExtensionTest : public PayrollDbTest {
 protected:
  void SetUp() override {
    if (ShellPath().empty()) GTEST_SKIP() << "the sqlite3 shell is not installed";
    db_->Execute("Insert Into t_pa_item (FItemclassID,FNumber,FName)  Values (2,'01','Head' )");
    db_->Execute(
        "insert into t_PA_ItemPropDesc (FItemClassID,FPropID,FSQLColumnName) values "
        "(3,101,'F_101'), (3,5,'FXNAME')");
    db_.reset();  // the shell gets the file to itself
  }
};

TEST_F(SqliteExtensionTest, ShellQueriesAPayrollDatabaseWithTheExtension) {
  EXPECT_EQ(RunShell(path_, "select count(*) from t_PA_Item where FNumber='01 '", true), "1\n");
  EXPECT_EQ(RunShell(path_, "select count(*) from t_pa_item where fname='HEAD'", true), "1\n");
  EXPECT_EQ(RunShell(path_,
                     "select FSQLColumnName from t_PA_ItemPropDesc where FSQLColumnName like "
                     "'F[_]%'",
                     true),
            "F_101\n");
  // The value functions come with the extension.
  EXPECT_EQ(RunShell(path_, "select tsql_len('abc  '), tsql_cast('2024-1-2', 'varchar(8)', 'date')",
                     true),
            "3|2024-01-02\n");
  // Writes keep the column rules: '' in a date column is 1900-01-01, a non-date fails.
  EXPECT_EQ(RunShell(path_,
                     "insert into t_pa_Personal (FItemID,FBirthday) values (1,''); select "
                     "FBirthday from t_pa_Personal where FBirthday='1900-01-01'",
                     true),
            "1900-01-01 00:00:00.000\n");
  // The shell shows SQL Server's message with its number in front.
  EXPECT_NE(RunShell(path_, "insert into t_pa_Personal (FItemID,FBirthday) values (2,'x')", true)
                .find("Msg 241: Conversion failed when converting date"),
            std::string::npos);
}

TEST_F(SqliteExtensionTest, ShellWithoutTheExtensionLacksTheCollation) {
  EXPECT_NE(RunShell(path_, "select count(*) from t_PA_Item where FNumber='01'", false)
                .find("no such collation sequence: TSQL"),
            std::string::npos);
}

}  // namespace
}  // namespace impexp::ado::sqlite
