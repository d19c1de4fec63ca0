// A class whose departments hang under departments of another class (the messy sample,
// seed 3): the summary says why they were skipped and what to do, --strict turns that into
// exit 1, and --with-parents brings the departments above them as tree nodes that join
// no class, after which verify agrees with the source.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::RunImpexp;
using ::testing::HasSubstr;

class WithParentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--messy", "--seed", "3", "-q"}).status, 0);
  }
  std::string Path(const char* name) const { return (folder_.path() / name).string(); }
  // The single number `sql` selects in `db`, through the command.
  int64_t Count(const char* db, const std::string& sql) {
    auto run = RunImpexp({"sql", Path(db), sql, "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    auto rows = nlohmann::json::parse(run.out, nullptr, false);
    if (!rows.is_array() || rows.empty()) return -1;
    return rows[0].begin()->get<int64_t>();
  }
  // Class 1 of the source into `target`, made empty first unless `again`.
  testing::CliResult Transfer(const char* target, std::vector<std::string> more,
                              bool again = false) {
    if (!again) {
      EXPECT_EQ(RunImpexp({"init", Path(target), "--force"}).status, 0);
    }
    std::vector<std::string> args{
        "transfer", "--from", Path("source.db"), "--to", Path(target), "--class", "1", "-q"};
    args.insert(args.end(), more.begin(), more.end());
    return RunImpexp(args);
  }

  impexp::testing::TempFolder folder_;
};

TEST_F(WithParentsTest, TheSummaryNamesTheMissingParentsAndStrictMakesThemFail) {
  auto run = Transfer("target.db", {});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("\n27 departments skipped: the departments above them, 01, "));
  EXPECT_THAT(run.out, HasSubstr("are not part of class 1 in the source — add --with-parents to "
                                 "bring them\n"));
  EXPECT_THAT(run.out, ::testing::ContainsRegex(
                           "\n[0-9]+ employees linked to no department: departments [^\n]* are "
                           "not part of class 1 in the source — add --with-parents to bring "
                           "them\n"));
  auto strict = Transfer("strict.db", {"--strict"});
  EXPECT_EQ(strict.status, 1) << strict.err;
  EXPECT_THAT(strict.out, HasSubstr("\n27 departments skipped: "));
}

TEST_F(WithParentsTest, ParentsComeAlongAsNodesOnlyAndVerifyAgrees) {
  auto run = Transfer("target.db", {"--with-parents", "--strict", "--report", Path("r.json")});
  // Warnings remain (employees linked to a bank the target lacks): --strict exits 1.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.out, HasSubstr(" linked to no bank: "));
  EXPECT_THAT(run.out, ::testing::ContainsRegex("\ndepartment +[0-9]+ +0 +0 +0 +0 +0\n"));
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("departments skipped")));
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("linked to no department")));

  std::ifstream in(Path("r.json"));
  auto report = nlohmann::json::parse(in);
  EXPECT_EQ(report["with_parents"], true);
  std::string brought;  // the numbers, as an SQL list
  for (const auto& row : report["rows"])
    if (row.value("parent_brought_along", false)) {
      EXPECT_EQ(row["kind"], "department") << row.dump();
      EXPECT_EQ(row["result"], "created") << row.dump();
      brought += (brought.empty() ? "'" : ",'") + row["key"].get<std::string>() + "'";
    }
  ASSERT_FALSE(brought.empty());
  EXPECT_THAT(brought, HasSubstr("'01'"));

  // The target's class holds the departments the source's class holds, and the nodes
  // brought along belong to no class.
  const std::string members =
      "select count(*) from t_PA_ItemClsV v join t_PA_Item a on a.FItemID = v.FItemID and "
      "a.FItemClassID = v.FItemClassID where a.FItemClassID = 2 and v.FClsID = 1 and "
      "a.FIsDelete = 0";
  const std::string brought_members =
      "select count(*) from t_PA_ItemClsV v join t_PA_Item a on a.FItemID = v.FItemID where "
      "a.FItemClassID = 2 and a.FNumber in (" +
      brought + ")";
  EXPECT_EQ(Count("target.db", members), Count("source.db", members));
  EXPECT_EQ(Count("target.db", brought_members), 0);

  auto verify =
      RunImpexp({"verify", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1"});
  EXPECT_THAT(verify.out, HasSubstr(", 0 differences, 0 missing, "));
  EXPECT_THAT(verify.out, ::testing::Not(HasSubstr("department ")));

  // A second run finds every node it brought present and leaves them outside the class.
  auto again = Transfer("target.db", {"--with-parents", "--report", Path("again.csv")}, true);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Count("target.db", brought_members), 0);
  std::ifstream csv(Path("again.csv"));
  int present = 0;
  for (std::string line; std::getline(csv, line);)
    if (line.starts_with("department,") && line.ends_with(",yes")) {
      EXPECT_THAT(line, HasSubstr(",present,")) << line;
      ++present;
    }
  EXPECT_GT(present, 0);
}

TEST_F(WithParentsTest, ATransferFileCarriesTheParentsToTheImport) {
  auto exported = RunImpexp({"export", "--from", Path("source.db"), "--class", "1",
                             "--with-parents", "-q", "-o", Path("class1.json")});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_THAT(exported.out, ::testing::ContainsRegex("\ndepartment \\(above the class\\) +[1-9][0-9]* rows?\n"));
  ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  auto imported = RunImpexp({"import", Path("class1.json"), "--to", Path("target.db"), "-q"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_THAT(imported.out, ::testing::ContainsRegex("\ndepartment +[0-9]+ +0 +0 +0 +0 +0\n"));
  // Without them, the import says where the parents are missing and how to bring them.
  ASSERT_EQ(RunImpexp({"export", "--from", Path("source.db"), "--class", "1", "-q", "-o",
                       Path("plain.json")})
                .status,
            0);
  ASSERT_EQ(RunImpexp({"init", Path("plain.db")}).status, 0);
  auto plain = RunImpexp({"import", Path("plain.json"), "--to", Path("plain.db"), "-q"});
  EXPECT_THAT(plain.out, HasSubstr("are not in the transfer file — export the class again with "
                                   "--with-parents to bring them\n"));
}

}  // namespace
}  // namespace impexp::cli
