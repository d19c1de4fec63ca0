// One class carried into several targets at once, through the built command on real
// SQLite files: a target that refuses does not stop the others, each target gets a line
// of the table, its own report and rows that verify; verify takes the same targets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "platform/ado/connection.h"
#include "tests/support/held_lock.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"
#include "transfer/rollout.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::HeldLock;
using impexp::testing::RunImpexp;
using ::testing::HasSubstr;
using ::testing::Not;

class RolloutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sample_ = std::make_unique<impexp::testing::TempFolder>();
    ASSERT_EQ(RunImpexp({"sample", sample_->File("source.db"), "--employees", "40", "-q"}).status,
              0);
  }
  static void TearDownTestSuite() { sample_.reset(); }
  void SetUp() override { fs::copy_file(sample_->File("source.db"), Path("source.db")); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Init(const std::string& name) {
    ASSERT_EQ(RunImpexp({"init", Path(name)}).status, 0) << name;
  }
  int64_t Count(const std::string& db, const std::string& sql) {
    return ado::Connection::Open("Driver=SQLite;Database=" + Path(db))
        ->Execute(sql)
        ->Value(0, 0)
        .ToInt32();
  }
  // The table's line of `target`: the counts after its name, or what it says instead.
  static std::string TableLine(const std::string& out, const std::string& target) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with(target + " ")) return line.substr(target.size());
    return "(no line for " + target + ")";
  }

  static std::unique_ptr<impexp::testing::TempFolder> sample_;
  impexp::testing::TempFolder folder_;
  const fs::path dir_ = folder_.path();
};

std::unique_ptr<impexp::testing::TempFolder> RolloutTest::sample_;

// Four targets, from --to and a list file with comments and blank lines: an empty one,
// one that holds the class already, one that is no payroll database and one another
// writer holds. The two good ones get every row, the others say why in their line, and
// the exit status says that not every target succeeded.
TEST_F(RolloutTest, EachTargetGetsItsRowsOrItsRefusalAndTheOthersGoOn) {
  Init("fresh.db");
  Init("filled.db");
  ASSERT_EQ(RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("filled.db"),
                       "--class", "1", "-q"})
                .status,
            0);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path("other.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "create table notes(id integer primary key, body text)", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
  }
  Init("held.db");
  std::ofstream(Path("targets.txt")) << "# the group's companies\n\n  " << Path("filled.db")
                                     << "  \n# closed for the audit\n"
                                     << Path("other.db") << "\n" << Path("held.db") << "\n";
  const int64_t held_rows = Count("held.db", "select count(*) from t_PA_Item");
  HeldLock lock(Path("held.db"));

  auto run = RunImpexp({"transfer", "--from", Path("source.db"), "--class", "1", "--to",
                        Path("fresh.db"), "--targets", Path("targets.txt"), "--jobs", "2",
                        "--report", Path("report.csv")});
  EXPECT_EQ(run.status, 1) << run.out << run.err;

  // The class's employees, as the single transfer before carried them.
  const char* employees_sql = "select count(*) from t_PA_Item where FItemClassID = 3";
  const int64_t employees = Count("filled.db", employees_sql);
  ASSERT_GT(employees, 0);
  struct Case {
    std::string target;
    std::string line;    // in the table's line of the target
    std::string report;  // its report file, "" when none is written
  };
  const std::regex created_rows(R"(^ +([1-9][0-9]*) +0 +0 +0 +0 )");
  const std::regex present_rows(R"(^ +0 +([1-9][0-9]*) +0 +0 +0 )");
  for (const Case& c : std::vector<Case>{
           {"fresh.db", "", "report-fresh.csv"},
           {"filled.db", "", "report-filled.csv"},
           {"other.db", "refused: ", ""},
           {"held.db", "refused: ", ""},
       }) {
    SCOPED_TRACE(c.target);
    const std::string line = TableLine(run.out, Path(c.target));
    if (c.line.empty()) {
      EXPECT_TRUE(std::regex_search(line, c.target == "fresh.db" ? created_rows : present_rows))
          << line;
      EXPECT_TRUE(fs::exists(Path(c.report)));
      EXPECT_EQ(Count(c.target, employees_sql), employees);
      auto verified =
          RunImpexp({"verify", "--from", Path("source.db"), "--to", Path(c.target), "--class", "1"});
      EXPECT_EQ(verified.status, 0) << verified.out;
    } else {
      EXPECT_THAT(line, HasSubstr(c.line));
    }
  }
  EXPECT_THAT(TableLine(run.out, Path("other.db")), HasSubstr("not a payroll database"));
  EXPECT_THAT(TableLine(run.out, Path("held.db")),
              HasSubstr("in use by another process; nothing was written"));
  EXPECT_FALSE(fs::exists(Path("report-other.csv")));
  EXPECT_FALSE(fs::exists(Path("report-held.csv")));
  EXPECT_EQ(Count("held.db", "select count(*) from t_PA_Item"), held_rows);
  // Without a terminal, each target's lines of progress name it.
  EXPECT_THAT(run.err, HasSubstr("progress: " + Path("fresh.db") + ": done in "));
  EXPECT_THAT(run.err, HasSubstr("progress: " + Path("other.db") + ": refused: "));

  // verify takes the same targets: a line each, and agreement only when all agree.
  auto some = RunImpexp({"verify", "--from", Path("source.db"), "--class", "1", "--to",
                         Path("fresh.db"), "--to", Path("filled.db")});
  EXPECT_EQ(some.status, 0) << some.out << some.err;
  EXPECT_THAT(some.out, HasSubstr("verify " + Path("fresh.db") + ": "));
  EXPECT_THAT(some.out, HasSubstr("verify " + Path("filled.db") + ": "));
  EXPECT_THAT(some.out, HasSubstr(", 0 differences, 0 missing"));
  auto with_other = RunImpexp({"verify", "--from", Path("source.db"), "--class", "1", "--to",
                               Path("fresh.db"), "--to", Path("other.db")});
  EXPECT_EQ(with_other.status, 1) << with_other.out;
  EXPECT_THAT(with_other.out, HasSubstr("verify " + Path("other.db") + ": refused: "));
}

// When every target takes the rows the exit status is 0, and a second run finds every row
// present in every target.
TEST_F(RolloutTest, EveryTargetSucceedingExitsZeroAndARerunFindsEverythingPresent) {
  for (const char* name : {"a.db", "b.db", "c.db"}) Init(name);
  std::vector<std::string> args{"transfer", "--from", Path("source.db"), "--class", "1", "-q"};
  for (const char* name : {"a.db", "b.db", "c.db"}) {
    args.push_back("--to");
    args.push_back(Path(name));
  }
  auto first = RunImpexp(args);
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  auto second = RunImpexp(args);
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  const std::regex present_rows(R"(^ +0 +([1-9][0-9]*) +0 +0 +0 )");
  for (const char* name : {"a.db", "b.db", "c.db"})
    EXPECT_TRUE(std::regex_search(TableLine(second.out, Path(name)), present_rows))
        << second.out;
  EXPECT_THAT(second.out, HasSubstr("into 3 targets"));
}

// import takes several targets as transfer does: a transfer file into two empty targets
// leaves rows in each that verify against the source.
TEST_F(RolloutTest, ImportOfATransferFileIntoSeveralTargets) {
  ASSERT_EQ(RunImpexp({"export", "--from", Path("source.db"), "--class", "1", "-o",
                       Path("class1.json"), "-q"})
                .status,
            0);
  for (const char* name : {"d.db", "e.db"}) Init(name);
  auto run = RunImpexp({"import", Path("class1.json"), "--to", Path("d.db"), "--to", Path("e.db"),
                        "--jobs", "1", "-q", "--report", Path("imported.json")});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("import class 1 from " + Path("class1.json") + " into 2 targets"));
  for (const char* name : {"d", "e"}) {
    SCOPED_TRACE(name);
    const std::string db = Path(std::string(name) + ".db");
    EXPECT_TRUE(std::regex_search(TableLine(run.out, db), std::regex(R"(^ +[1-9][0-9]* +0 )")));
    EXPECT_TRUE(fs::exists(Path("imported-" + std::string(name) + ".json")));
    auto verified = RunImpexp({"verify", "--from", Path("source.db"), "--to", db, "--class", "1"});
    EXPECT_EQ(verified.status, 0) << verified.out;
  }
}

// Mistakes in naming the targets stop the command before any target is written.
TEST_F(RolloutTest, TargetsNamedWronglyAreRefusedBeforeAnyIsWritten) {
  Init("a.db");
  std::ofstream(Path("empty.txt")) << "# nothing yet\n\n";
  struct Case {
    std::vector<std::string> targets;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {{}, "name the target database"},
           {{"--to", Path("a.db"), "--to", (dir_ / "." / "a.db").string()}, "is named twice"},
           {{"--targets", Path("empty.txt")}, "lists no target database"},
       }) {
    std::vector<std::string> args{"transfer", "--from", Path("source.db"), "--class", "1"};
    args.insert(args.end(), c.targets.begin(), c.targets.end());
    auto run = RunImpexp(args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_THAT(run.err, HasSubstr(c.says));
    EXPECT_THAT(run.out, Not(HasSubstr("created")));
  }
  EXPECT_EQ(Count("a.db", "select count(*) from t_PA_Item"), 0);
}

// Each target's report is named after it: the file's name, or the database a connection
// string names; a name two targets share is told apart by a number.
TEST(TargetReportPathsTest, NamedAfterEachTarget) {
  struct Case {
    std::string report;
    std::vector<std::string> targets;
    std::vector<std::string> paths;
  };
  for (const Case& c : std::vector<Case>{
           {"/r/report.csv", {"/data/shop.db", "/data/mill.db"},
            {"/r/report-shop.csv", "/r/report-mill.csv"}},
           {"out.json", {"/a/pay.db", "/b/pay.db", "/c/PAY.db"},
            {"out-pay.json", "out-pay-2.json", "out-PAY-3.json"}},
           {"report", {"Server=hq;Database=Acme;UID=u;PWD=x"},
            {"report-Acme"}},
       }) {
    std::vector<transfer::Database> targets;
    for (const std::string& t : c.targets) targets.push_back(transfer::ResolveDatabase(t));
    EXPECT_EQ(transfer::TargetReportPaths(c.report, targets), c.paths) << c.report;
  }
}

}  // namespace
}  // namespace impexp::cli
