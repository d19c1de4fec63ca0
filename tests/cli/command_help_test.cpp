// What the command tells about itself and about a database: help, version, the classes
// a database holds, and JSON that keeps the statement's column order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::RunImpexp;
using ::testing::HasSubstr;
using ::testing::Not;

class CommandHelpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<impexp::testing::TempFolder>();
    dir_ = folder_->path();
    ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "60", "-q"}).status, 0);
  }
  static void TearDownTestSuite() { folder_.reset(); }
  static std::string Path(const char* name) { return (dir_ / name).string(); }
  static std::unique_ptr<impexp::testing::TempFolder> folder_;
  static fs::path dir_;
};

std::unique_ptr<impexp::testing::TempFolder> CommandHelpTest::folder_;
fs::path CommandHelpTest::dir_;

// Every verb's help: usage naming `impexp`, never the binary's path; a purpose; one
// example of the verb itself; and the meaning of the internal names it uses.
TEST_F(CommandHelpTest, EveryVerbsHelpHasAPurposeAnExampleAndItsNames) {
  struct Verb {
    const char* name;
    std::vector<const char*> explains;
  };
  const Verb verbs[] = {
      {"init", {}},
      {"sample", {"payroll class"}},
      {"classes", {"payroll class", "property string"}},
      {"sql", {"property string"}},
      {"call", {"extension list", "property string"}},
      {"export", {"payroll class", "property string", "transfer file"}},
      {"import", {"payroll class", "property string", "Ctrl-C", "target_id"}},
      {"transfer", {"payroll class", "property string", "Ctrl-C", "differences"}},
      {"verify", {"payroll class", "property string"}},
      {"check", {"property string"}},
      {"rights", {"property string"}},
      {"serve", {"connections file", "--max-body", "--max-jobs"}},
      {"version", {}},
  };
  auto all = RunImpexp({"--help"});
  EXPECT_EQ(all.status, 0);
  EXPECT_THAT(all.out, HasSubstr("Usage: impexp "));
  for (const Verb& verb : verbs) {
    SCOPED_TRACE(verb.name);
    EXPECT_THAT(all.out, HasSubstr(std::string("  ") + verb.name + " "));
    auto help = RunImpexp({verb.name, "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_THAT(help.out, HasSubstr(std::string("Usage: impexp ") + verb.name));
    EXPECT_THAT(help.out, Not(HasSubstr(IMPEXP_CLI)));
    EXPECT_THAT(help.out, HasSubstr(std::string("Example:\n  impexp ") + verb.name));
    for (const char* name : verb.explains) EXPECT_THAT(help.out, HasSubstr(name));
  }
}

TEST_F(CommandHelpTest, VersionByOptionAndByVerb) {
  auto by_option = RunImpexp({"--version"});
  auto by_verb = RunImpexp({"version"});
  EXPECT_EQ(by_option.status, 0);
  EXPECT_EQ(by_verb.status, 0);
  EXPECT_TRUE(std::regex_match(by_verb.out, std::regex("impexp [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << by_verb.out;
  EXPECT_EQ(by_option.out, by_verb.out);
}

TEST_F(CommandHelpTest, ClassesListsWhatEachClassHoldsAsTextAndJson) {
  auto json = RunImpexp({"classes", Path("source.db"), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  auto census = nlohmann::json::parse(json.out);
  ASSERT_EQ(census["classes"].size(), 2u);
  // Each class's employees, counted by the database itself.
  int64_t all_employees = 0;
  for (const auto& c : census["classes"]) {
    std::string cls = std::to_string(c["class"].get<int>());
    auto counted = nlohmann::json::parse(
        RunImpexp({"sql", Path("source.db"),
                   "select count(*) n from t_PA_ItemClsV where FItemClassID=3 and FIsDelete=0 "
                   "and FClsID=" +
                       cls,
                   "--json"})
            .out);
    EXPECT_EQ(c["employees"], counted[0]["n"]) << cls;
    EXPECT_GT(c["departments"].get<int>(), 0);
    all_employees += c["employees"].get<int64_t>();
  }
  EXPECT_GE(all_employees, 60);
  EXPECT_GT(census["shared"]["banks"].get<int>(), 0);
  EXPECT_GT(census["shared"]["properties"].get<int>(), 0);

  auto text = RunImpexp({"classes", Path("source.db")});
  ASSERT_EQ(text.status, 0);
  EXPECT_THAT(text.out, HasSubstr(": 2 payroll classes\n"));
  EXPECT_THAT(text.out, ::testing::ContainsRegex("\n +1 +[0-9]+ +" +
                                                 census["classes"][0]["employees"].dump() + " "));
  EXPECT_THAT(text.out, HasSubstr("shared by all classes: "));
}

TEST_F(CommandHelpTest, SqlJsonKeepsTheColumnsInTheStatementsOrder) {
  auto r = RunImpexp({"sql", Path("source.db"),
                      "select FNumber zeta, FName alpha, FItemID middle from t_PA_Item where "
                      "FItemClassID=2 and FNumber='01'",
                      "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  size_t zeta = r.out.find("\"zeta\""), alpha = r.out.find("\"alpha\""),
         middle = r.out.find("\"middle\"");
  ASSERT_NE(middle, std::string::npos) << r.out;
  EXPECT_LT(zeta, alpha);
  EXPECT_LT(alpha, middle);
}

TEST_F(CommandHelpTest, SqlPrintsABitAsOneOrZero) {
  // As SQL Server's own tools print a bit column: 1 and 0 in the table, true and false
  // in the JSON.
  const std::string db = Path("bits.db");
  ASSERT_EQ(RunImpexp({"init", db}).status, 0);
  ASSERT_EQ(RunImpexp({"sql", db, "create table t_bits (FOn bit)"}).status, 0);
  ASSERT_EQ(RunImpexp({"sql", db, "insert into t_bits (FOn) values (1)"}).status, 0);
  ASSERT_EQ(RunImpexp({"sql", db, "insert into t_bits (FOn) values (0)"}).status, 0);
  auto table = RunImpexp({"sql", db, "select FOn from t_bits order by FOn desc"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out, "FOn\n---\n1\n0\n(2 rows)\n");
  auto json = RunImpexp({"sql", db, "select FOn from t_bits order by FOn desc", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out),
            nlohmann::json::parse(R"([{"FOn":true},{"FOn":false}])"));
}

}  // namespace
}  // namespace impexp::cli
