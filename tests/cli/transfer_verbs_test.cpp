// The transfer verbs through the built command: a round trip through a transfer file,
// the summary and the reports, verify by sections. (Interrupted transfers:
// interruption_test.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::RunImpexp;
using ::testing::HasSubstr;

class TransferVerbsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = folder_.path(); }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  impexp::testing::TempFolder folder_;
  fs::path dir_;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(TransferVerbsTest, ExportThenImportVerifiesAndADryRunChangesNothing) {
  ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "50", "-q"}).status, 0);
  ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  ASSERT_EQ(
      RunImpexp({"export", "--from", Path("source.db"), "--class", "2", "-o", Path("class2.json")})
          .status,
      0);
  auto dry =
      RunImpexp({"import", Path("class2.json"), "--to", Path("target.db"), "--dry-run", "-q"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_THAT(dry.out, HasSubstr("dry run"));
  auto count = RunImpexp({"sql", Path("target.db"), "select count(*) n from t_PA_Item", "--json"});
  EXPECT_THAT(count.out, HasSubstr("\"n\": 0"));

  auto real = RunImpexp({"import", Path("class2.json"), "--to", Path("target.db"), "--to-class",
                         "7", "-q", "--report", Path("report.csv")});
  EXPECT_EQ(real.status, 0) << real.err;
  EXPECT_TRUE(fs::exists(Path("report.csv")));
  auto verified = RunImpexp({"verify", "--from", Path("source.db"), "--to", Path("target.db"),
                             "--class", "2", "--to-class", "7"});
  EXPECT_EQ(verified.status, 0) << verified.out;
}

TEST_F(TransferVerbsTest, SummaryAndReportsDescribeTheRunAndEveryDifference) {
  ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "40", "-q"}).status, 0);
  ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  // The target already holds department 01.01 under another name, with no note.
  ASSERT_EQ(RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("target.db"),
                       "--class", "1", "--dep", "-q"})
                .status,
            0);
  ASSERT_EQ(RunImpexp({"sql", Path("target.db"),
                       "update t_PA_Item set FName='Finance' where FItemClassID=2 and "
                       "FNumber='01.01'"})
                .status,
            0);

  auto run =
      RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1",
                 "--to-class", "1", "--per-call", "-q", "--report", Path("report.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream summary(run.out);
  std::string first, last;
  std::getline(summary, first);
  for (std::string line; std::getline(summary, line);) last = line;
  EXPECT_EQ(first, "transfer class 1 from " + Path("source.db") + " to " + Path("target.db") +
                       ", per call");
  EXPECT_THAT(last, ::testing::MatchesRegex("[0-9]+ rows in [0-9.]+ s, [0-9]+ rows/s"));

  std::string csv = Slurp(Path("report.csv"));
  EXPECT_THAT(csv,
              HasSubstr("kind,source_id,key,target_id,result,reason,differences,warnings,code\n"));
  EXPECT_THAT(csv, ::testing::ContainsRegex(
                       "department,[0-9]+,01.01,[0-9]+,different,,\"FName: source '财务部', "
                       "target 'Finance'\",,\n"));
  // A property already present has no target id to give: the field is empty, not 0.
  EXPECT_THAT(csv, ::testing::ContainsRegex("\nproperty,[0-9]+,[^,]+,,present,"));
  EXPECT_THAT(csv, ::testing::Not(HasSubstr(",0,present")));

  auto dry =
      RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1",
                 "--to-class", "1", "--dry-run", "-q", "--report", Path("report.json")});
  ASSERT_EQ(dry.status, 0) << dry.err;
  auto json = nlohmann::json::parse(Slurp(Path("report.json")));
  EXPECT_EQ("impexp " + json["impexp_version"].get<std::string>() + "\n",
            RunImpexp({"version"}).out);
  EXPECT_EQ(json["verb"], "transfer");
  EXPECT_EQ(json["source"], Path("source.db"));
  EXPECT_EQ(json["target"], Path("target.db"));
  EXPECT_EQ(json["source_class"], 1);
  EXPECT_EQ(json["mode"], "dry run");
  EXPECT_EQ(json["sections"].size(), 8u);
  EXPECT_THAT(json["started_at"].get<std::string>(),
              ::testing::MatchesRegex("20[0-9-]+T[0-9:.]+Z"));
  EXPECT_LE(json["started_at"].get<std::string>(), json["finished_at"].get<std::string>());
  int64_t rows = 0, different = 0;
  for (const auto& row : json["rows"]) {
    ++rows;
    if (row["result"] == "different") {
      ++different;
      if (row["key"] == "01.01") {
        EXPECT_EQ(row["differences"][0]["column"], "FName");
        EXPECT_EQ(row["differences"][0]["source"], "'财务部'");
        EXPECT_EQ(row["differences"][0]["target"], "'Finance'");
      }
    }
    if (row["kind"] == "property") {
      EXPECT_TRUE(row["target_id"].is_null());
    }
  }
  const auto& total = json["counts"]["total"];
  EXPECT_EQ(total["created"].get<int64_t>() + total["present"].get<int64_t>() +
                total["different"].get<int64_t>() + total["skipped"].get<int64_t>() +
                total["failed"].get<int64_t>(),
            rows);
  EXPECT_EQ(total["different"].get<int64_t>(), different);
  EXPECT_EQ(json["counts"]["department"]["different"], 1);
}

// A row the target's database refuses carries the database's code into the command's
// failure line and both report forms. (The target's extra unique index lets one
// department in each level of the tree in.)
TEST_F(TransferVerbsTest, AFailedRowCarriesTheDatabasesCodeIntoEveryReport) {
  ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "20", "-q"}).status, 0);
  // Runs the departments' transfer into a fresh target with the extra index.
  auto transfer = [&](const char* target, const char* report) {
    EXPECT_EQ(RunImpexp({"init", Path(target)}).status, 0);
    auto index = RunImpexp({"sql", Path(target),
                            "create unique index ix_one_per_level on t_PA_Item (FItemClassID, "
                            "FLevel)"});
    EXPECT_EQ(index.status, 0) << index.err;
    auto run = RunImpexp({"transfer", "--from", Path("source.db"), "--to", Path(target), "--class",
                          "1", "--dep", "-q", "--report", Path(report)});
    EXPECT_EQ(run.status, 1) << run.err;
    return run;
  };
  auto json_run = transfer("target.db", "report.json");
  std::istringstream lines(json_run.err);
  int failed_lines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("failed: department ")) continue;
    ++failed_lines;
    EXPECT_TRUE(line.ends_with(" [SQLite 2067, SQL Server 2601]")) << line;
  }
  EXPECT_GT(failed_lines, 0) << json_run.err;
  auto json = nlohmann::json::parse(Slurp(Path("report.json")));
  int failed_rows = 0;
  for (const auto& row : json["rows"]) {
    if (row["result"] != "failed") {
      EXPECT_FALSE(row.contains("code")) << row.dump();
      continue;
    }
    ++failed_rows;
    EXPECT_EQ(row["code"], "SQLite 2067, SQL Server 2601") << row.dump();
  }
  EXPECT_EQ(failed_rows, failed_lines);

  transfer("target2.db", "report.csv");
  std::istringstream csv(Slurp(Path("report.csv")));
  int failed_csv = 0;
  for (std::string line; std::getline(csv, line);) {
    if (line.find(",failed,") == std::string::npos) continue;
    ++failed_csv;
    EXPECT_TRUE(line.ends_with(",\"SQLite 2067, SQL Server 2601\"")) << line;
  }
  EXPECT_EQ(failed_csv, failed_rows);
}

TEST_F(TransferVerbsTest, VerifyComparesTheSectionsTheTransferCarried) {
  ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "40", "-q"}).status, 0);
  ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  const std::vector<std::string> from_to{"--from",          Path("source.db"), "--to",
                                         Path("target.db"), "--class",         "2"};
  auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), from_to.begin(), from_to.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  ASSERT_EQ(RunImpexp(with({"transfer"}, {"--dep", "--bank", "-q"})).status, 0);
  auto same = RunImpexp(with({"verify"}, {"--dep", "--bank"}));
  EXPECT_EQ(same.status, 0) << same.out;
  EXPECT_THAT(same.out, HasSubstr(", 0 differences"));
  auto all = RunImpexp(with({"verify"}, {}));
  EXPECT_EQ(all.status, 1);
  EXPECT_THAT(all.out, HasSubstr("employee "));
}

}  // namespace
}  // namespace impexp::cli
