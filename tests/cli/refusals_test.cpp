// Mistakes the command refuses before it writes anything, through the built command:
// each case checks the exit status, that the message says why, and that the target (or
// the output file) is exactly as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/database_dump.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::DumpPayrollDatabase;
using impexp::testing::RunImpexp;
using ::testing::HasSubstr;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class RefusalsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<impexp::testing::TempFolder>();
    dir_ = folder_->path();
    ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "30", "-q"}).status, 0);
    ASSERT_EQ(RunImpexp({"export", "--from", Path("source.db"), "--class", "1", "-o",
                         Path("class1.json"), "-q"})
                  .status,
              0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path("notes.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "create table notes (body text)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::ofstream(Path("people.csv")) << "number,name\n001,Anna\n";
  }
  static void TearDownTestSuite() { folder_.reset(); }
  void SetUp() override {
    fs::remove(Path("target.db"));
    ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  }
  static std::string Path(const char* name) { return (dir_ / name).string(); }
  static std::unique_ptr<impexp::testing::TempFolder> folder_;
  static fs::path dir_;
};

std::unique_ptr<impexp::testing::TempFolder> RefusalsTest::folder_;
fs::path RefusalsTest::dir_;

struct Refusal {
  const char* what;
  std::vector<std::string> args;  // "@name" stands for a file in the test's folder
  int status;
  std::vector<const char*> said;  // parts of stderr
};

TEST_F(RefusalsTest, RefusesBeforeWritingAndSaysWhy) {
  const Refusal cases[] = {
      {"a class the source does not hold",
       {"transfer", "--from", "@source.db", "--to", "@target.db", "--class", "5"},
       1,
       {"holds no payroll class 5", "it holds classes 1, 2"}},
      {"a class number below 1",
       {"transfer", "--from", "@source.db", "--to", "@target.db", "--class", "0"},
       2,
       {"--class wants a payroll class number from 1 up, not '0'"}},
      {"a negative class number",
       {"export", "--from", "@source.db", "--class", "-3", "-o", "@out.json"},
       2,
       {"--class wants a payroll class number from 1 up, not '-3'"}},
      {"a target class below 1",
       {"import", "@class1.json", "--to", "@target.db", "--to-class", "0"},
       2,
       {"--to-class wants a payroll class number from 1 up, not '0'"}},
      {"a target without the payroll tables",
       {"transfer", "--from", "@source.db", "--to", "@notes.db", "--class", "1"},
       1,
       {"target database", "not a payroll database", "impexp init"}},
      {"a target file that does not exist",
       {"transfer", "--from", "@source.db", "--to", "@absent.db", "--class", "1"},
       1,
       {"target database", "does not exist", "impexp init", "`impexp init PATH` [SQLite 14]\n"}},
      {"a source without the payroll tables",
       {"transfer", "--from", "@notes.db", "--to", "@target.db", "--class", "1"},
       1,
       {"source database", "not a payroll database", "impexp init"}},
      {"a report in a folder that does not exist",
       {"transfer", "--from", "@source.db", "--to", "@target.db", "--class", "1", "--report",
        "@missing/report.csv"},
       1,
       {"cannot write the report file", "No such file or directory"}},
      {"a report path that is a folder",
       {"import", "@class1.json", "--to", "@target.db", "--report", "@"},
       1,
       {"cannot write the report file", "Is a directory"}},
      {"a database given to import",
       {"import", "@source.db", "--to", "@target.db"},
       1,
       {"not an impexp transfer file", "SQLite database", "impexp transfer --from"}},
      {"a CSV file given to import",
       {"import", "@people.csv", "--to", "@target.db"},
       1,
       {"not an impexp transfer file"}},
      {"an export onto an existing file",
       {"export", "--from", "@source.db", "--class", "1", "-o", "@class1.json"},
       1,
       {"exists already", "--force"}},
      {"a misspelt verb", {"trasnfer", "--from", "@source.db"}, 2, {"did you mean 'transfer'?"}},
      {"a misspelt short verb", {"clases", "@source.db"}, 2, {"did you mean 'classes'?"}},
      {"an unknown option",
       {"transfer", "--from", "@source.db", "--to", "@target.db", "--class", "1", "--fast"},
       2,
       {"--fast"}},
  };
  const std::string target_before = DumpPayrollDatabase(Path("target.db"));
  const std::string file_before = Slurp(Path("class1.json"));
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(a[0] == '@' ? (dir_ / a.substr(1)).string() : a);
    auto result = RunImpexp(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    for (const char* part : c.said) EXPECT_THAT(result.err, HasSubstr(part));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(DumpPayrollDatabase(Path("target.db")), target_before);
    EXPECT_EQ(Slurp(Path("class1.json")), file_before);
    EXPECT_FALSE(fs::exists(Path("out.json")));
    EXPECT_FALSE(fs::exists(Path("absent.db")));
  }
}

TEST_F(RefusalsTest, ExportReplacesAnExistingFileOnlyWithForce) {
  std::ofstream(Path("old.json")) << "keep me";
  auto refused =
      RunImpexp({"export", "--from", Path("source.db"), "--class", "2", "-o", Path("old.json")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(Slurp(Path("old.json")), "keep me");
  auto forced = RunImpexp(
      {"export", "--from", Path("source.db"), "--class", "2", "-o", Path("old.json"), "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_THAT(Slurp(Path("old.json")), HasSubstr("\"payroll_class\": 2"));
}

TEST_F(RefusalsTest, AReportThatExistsIsKeptUntilTheRunWritesItsOwn) {
  std::ofstream(Path("report.csv")) << "an older report";
  // A run refused for another reason leaves the older report alone.
  auto refused = RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("notes.db"),
                            "--class", "1", "--report", Path("report.csv")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(Slurp(Path("report.csv")), "an older report");
  auto run = RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("target.db"),
                        "--class", "1", "-q", "--report", Path("report.csv")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(Slurp(Path("report.csv")), HasSubstr("kind,source_id,key,target_id,result"));
}

// A UTF-8 byte-order mark before the JSON (as some editors save it) is read like the file
// without it, as the page's upload reads it.
TEST_F(RefusalsTest, AByteOrderMarkBeforeATransferFileIsAccepted) {
  std::ofstream(Path("marked.json"), std::ios::binary)
      << "\xEF\xBB\xBF" << Slurp(Path("class1.json"));
  auto plain = RunImpexp({"import", Path("class1.json"), "--to", Path("target.db"), "-q"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string imported = DumpPayrollDatabase(Path("target.db"));
  fs::remove(Path("target.db"));
  ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  auto marked = RunImpexp({"import", Path("marked.json"), "--to", Path("target.db"), "-q"});
  EXPECT_EQ(marked.status, 0) << marked.err;
  EXPECT_EQ(DumpPayrollDatabase(Path("target.db")), imported);
}

}  // namespace
}  // namespace impexp::cli
