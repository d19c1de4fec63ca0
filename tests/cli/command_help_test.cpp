// What the command tells about itself and about a database: help (also by verb), version,
// the classes a database holds, JSON that keeps the statement's column order; and how it
// meets a user's slips: a misspelt option answered with the one meant, a value that is
// no number named with what the option wants; progress lines that name the kind of row
// and count within it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

// The suite builds two databases once for all of its tests: a sampled source with 60 employees and
// an empty target made by init. The transfer that runs here uses --dry-run, and the bit test
// writes its own bits.db.
class CommandHelpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<impexp::testing::TempFolder>();
    dir_ = folder_->path();
    // The classes test relies on these 60 employees: its per-class counts must add up to at least
    // 60.
    ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "60", "-q"}).status, 0);
    ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  }
  static void TearDownTestSuite() { folder_.reset(); }
  // A file name joined to the suite folder. Path("") names the folder itself, which the serve
  // cases pass as --data.
  static std::string Path(const char* name) { return (dir_ / name).string(); }
  // Arguments for a transfer from source.db to target.db, followed by extra, so each case spells
  // out only what differs.
  static std::vector<std::string> Transfer(std::vector<std::string> extra) {
    std::vector<std::string> args{"transfer", "--from", Path("source.db"), "--to",
                                  Path("target.db")};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  static std::unique_ptr<impexp::testing::TempFolder> folder_;
  static fs::path dir_;
};

std::unique_ptr<impexp::testing::TempFolder> CommandHelpTest::folder_;
fs::path CommandHelpTest::dir_;

// Every verb's help: usage naming `impexp`, never the binary's path; a purpose; one
// example of the verb itself; and the meaning of the internal names it uses.
TEST_F(CommandHelpTest, EveryVerbsHelpHasAPurposeAnExampleAndItsNames) {
  // A verb, and the terms its own help must mention.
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
  // The full help must list each verb as "  name ", indented two spaces and followed by a space.
  auto all = RunImpexp({"--help"});
  EXPECT_EQ(all.status, 0);
  EXPECT_THAT(all.out, HasSubstr("Usage: impexp "));
  for (const Verb& verb : verbs) {
    SCOPED_TRACE(verb.name);
    EXPECT_THAT(all.out, HasSubstr(std::string("  ") + verb.name + " "));
    auto help = RunImpexp({verb.name, "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_THAT(help.out, HasSubstr(std::string("Usage: impexp ") + verb.name));
    // Usage must name impexp, never the IMPEXP_CLI path of the binary that ran.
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
  // Both ways of asking print the same text, byte for byte.
  EXPECT_EQ(by_option.out, by_verb.out);
}

TEST_F(CommandHelpTest, ClassesListsWhatEachClassHoldsAsTextAndJson) {
  auto json = RunImpexp({"classes", Path("source.db"), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  auto census = nlohmann::json::parse(json.out);
  // The sample database holds exactly two payroll classes.
  ASSERT_EQ(census["classes"].size(), 2u);
  // Each class's employees, counted by the database itself.
  int64_t all_employees = 0;
  for (const auto& c : census["classes"]) {
    std::string cls = std::to_string(c["class"].get<int>());
    // The sql verb prints a JSON array of rows, so counted[0]["n"] is the single count the query
    // aliased as n.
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
  // The sample was asked for 60 employees, so the classes together hold at least that many.
  EXPECT_GE(all_employees, 60);
  EXPECT_GT(census["shared"]["banks"].get<int>(), 0);
  EXPECT_GT(census["shared"]["properties"].get<int>(), 0);

  auto text = RunImpexp({"classes", Path("source.db")});
  ASSERT_EQ(text.status, 0);
  EXPECT_THAT(text.out, HasSubstr(": 2 payroll classes\n"));
  // The text form's row for class 1 must carry the employee count of the first class in the JSON,
  // with a number in between. This assumes the JSON lists class 1 first.
  EXPECT_THAT(text.out, ::testing::ContainsRegex("\n +1 +[0-9]+ +" +
                                                 census["classes"][0]["employees"].dump() + " "));
  EXPECT_THAT(text.out, HasSubstr("shared by all classes: "));
}

// The aliases are chosen so that alphabetical order (alpha, middle, zeta) differs from the
// statement's order, so output with sorted keys would fail.
TEST_F(CommandHelpTest, SqlJsonKeepsTheColumnsInTheStatementsOrder) {
  auto r = RunImpexp({"sql", Path("source.db"),
                      "select FNumber zeta, FName alpha, FItemID middle from t_PA_Item where "
                      "FItemClassID=2 and FNumber='01'",
                      "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  size_t zeta = r.out.find("\"zeta\""), alpha = r.out.find("\"alpha\""),
         middle = r.out.find("\"middle\"");
  // Only middle is asserted present. If zeta or alpha were missing, find would return npos, and
  // the ordering checks that follow would fail on it.
  ASSERT_NE(middle, std::string::npos) << r.out;
  EXPECT_LT(zeta, alpha);
  EXPECT_LT(alpha, middle);
}

TEST_F(CommandHelpTest, SqlPrintsABitAsOneOrZero) {
  // As SQL Server's own tools print a bit column: 1 and 0 in the table, true and false
  // in the JSON.
  const std::string db = Path("bits.db");
  ASSERT_EQ(RunImpexp({"init", db}).status, 0);
  // bits.db is a separate database, so the bit column is added without touching the shared ones.
  ASSERT_EQ(RunImpexp({"sql", db, "create table t_bits (FOn bit)"}).status, 0);
  ASSERT_EQ(RunImpexp({"sql", db, "insert into t_bits (FOn) values (1)"}).status, 0);
  ASSERT_EQ(RunImpexp({"sql", db, "insert into t_bits (FOn) values (0)"}).status, 0);
  auto table = RunImpexp({"sql", db, "select FOn from t_bits order by FOn desc"});
  ASSERT_EQ(table.status, 0) << table.err;
  // In the table, the dash line is as wide as the header (three characters for FOn), and the row
  // count follows the rows.
  EXPECT_EQ(table.out, "FOn\n---\n1\n0\n(2 rows)\n");
  auto json = RunImpexp({"sql", db, "select FOn from t_bits order by FOn desc", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  // Both sides are parsed, so spacing and layout in the printed JSON do not matter.
  EXPECT_EQ(nlohmann::json::parse(json.out),
            nlohmann::json::parse(R"([{"FOn":true},{"FOn":false}])"));
}

// A command line refused with a usage error: exit status 2, one line on stderr,
// nothing on stdout.
struct Refusal {
  std::vector<std::string> args;
  // The whole expected stderr, trailing newline included.
  const char* says;
};

// N is deduced from the array's size, so a test can pass its built-in array of cases as it stands.
template <size_t N>
void ExpectRefused(const Refusal (&cases)[N]) {
  for (const Refusal& c : cases) {
    auto r = RunImpexp(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    // An exact match, which allows exactly one line on stderr.
    EXPECT_EQ(r.err, c.says);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(CommandHelpTest, HelpVerbSaysWhatHelpOptionSays) {
  struct Case {
    std::vector<std::string> asked, same_as;
  } cases[] = {
      {{"help"}, {"--help"}},
      {{"help", "transfer"}, {"transfer", "--help"}},
      {{"help", "sql"}, {"sql", "--help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked.back());
    auto asked = RunImpexp(c.asked), same = RunImpexp(c.same_as);
    EXPECT_EQ(asked.status, 0) << asked.err;
    // The help verb must print the same text as the --help option, for the command as a whole and
    // for a verb.
    EXPECT_EQ(asked.out, same.out);
    EXPECT_THAT(asked.out, HasSubstr("Usage: impexp"));
  }
  // An unknown verb given to help is a usage error with status 2, and it names the closest verb.
  auto unknown = RunImpexp({"help", "trasnfer"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "impexp: unknown verb 'trasnfer'; did you mean 'transfer'? (see impexp --help)\n");
}

// Each misspelt option is answered with the nearest option the verb has. --fast has none near it,
// so no suggestion is offered.
TEST_F(CommandHelpTest, AMisspeltOptionGetsTheOneMeant) {
  const Refusal cases[] = {
      {Transfer({"--class", "1", "--dryrun"}),
       "impexp: transfer has no option --dryrun; did you mean --dry-run? (see impexp transfer "
       "--help)\n"},
      // Also when the parser would first miss the option that was meant.
      {{"transfer", "--form", Path("source.db"), "--to", Path("target.db"), "--class", "1"},
       "impexp: transfer has no option --form; did you mean --from? (see impexp transfer "
       "--help)\n"},
      {{"verify", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1",
        "--to-clas=2"},
       "impexp: verify has no option --to-clas; did you mean --to-class? (see impexp verify "
       "--help)\n"},
      {{"sql", Path("target.db"), "select 1", "--jsn"},
       "impexp: sql has no option --jsn; did you mean --json? (see impexp sql --help)\n"},
      {{"sample", Path("new.db"), "--employes", "5"},
       "impexp: sample has no option --employes; did you mean --employees? (see impexp sample "
       "--help)\n"},
      {Transfer({"--class", "1", "--fast"}),
       "impexp: transfer has no option --fast (see impexp transfer --help)\n"},
  };
  ExpectRefused(cases);
  // The refused sample run must not have created its database file.
  EXPECT_FALSE(fs::exists(Path("new.db")));
}

// Non-numbers, zero, fractions, negatives, a number too large for the option, and values outside
// the port or size ranges are each refused. The message names the option, what it wants and the
// text given.
TEST_F(CommandHelpTest, ABadNumberIsNamedWithWhatTheOptionWants) {
  const Refusal cases[] = {
      {Transfer({"--class", "abc"}),
       "impexp: --class wants a payroll class number from 1 up, not 'abc'\n"},
      {Transfer({"--class", "0"}),
       "impexp: --class wants a payroll class number from 1 up, not '0'\n"},
      {Transfer({"--class", "1", "--to-class", "2x"}),
       "impexp: --to-class wants a payroll class number from 1 up, not '2x'\n"},
      {{"export", "--from", Path("source.db"), "--class", "1.5", "-o", Path("c.json")},
       "impexp: --class wants a payroll class number from 1 up, not '1.5'\n"},
      {{"verify", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "99999999999"},
       "impexp: --class wants a payroll class number from 1 up, not '99999999999'\n"},
      {{"sample", Path("new.db"), "--employees", "-5"},
       "impexp: --employees wants a number of employees from 0 up, not '-5'\n"},
      {{"sample", Path("new.db"), "--seed", "x1"},
       "impexp: --seed wants a seed number from 0 up, not 'x1'\n"},
      {{"serve", "--data", Path(""), "--port", "70000"},
       "impexp: --port wants a port number from 0 to 65535, not '70000'\n"},
      {{"serve", "--data", Path(""), "--max-body", "0"},
       "impexp: --max-body wants a size in MB from 1 to 1048576, not '0'\n"},
  };
  ExpectRefused(cases);
  // No refused run may leave a file behind.
  EXPECT_FALSE(fs::exists(Path("new.db")));
  EXPECT_FALSE(fs::exists(Path("c.json")));
}

// Without a terminal each line names the kind of row and counts within that kind, up to
// the number of rows of that kind the run sends.
TEST_F(CommandHelpTest, ProgressLinesCountWithinEachKind) {
  // The run is a dry-run transfer of class 1. Progress lines are read from stderr.
  auto r = RunImpexp(Transfer({"--class", "1", "--dry-run"}));
  ASSERT_EQ(r.status, 0) << r.err;
  // Captures the kind (lowercase letters, spaces and hyphens), the count so far and the total.
  const std::regex line(R"(progress: ([a-z -]+) ([0-9]+)/([0-9]+))");
  // Maps each kind to the last count seen and its total.
  std::map<std::string, std::pair<long, long>> last;  // kind: last count seen, its total
  for (std::sregex_iterator m(r.err.begin(), r.err.end(), line), end; m != end; ++m) {
    // operator[] inserts {0, 0} the first time a kind appears, so a kind's first count only has to
    // be at least 0.
    auto& [done, total] = last[(*m)[1]];
    // Within a kind, counts never go down.
    EXPECT_GE(std::stol((*m)[2]), done) << (*m)[0];
    done = std::stol((*m)[2]);
    total = std::stol((*m)[3]);
    EXPECT_LE(done, total) << (*m)[0];
  }
  // Each kind counts to its own total, and the totals add up to the whole run.
  ASSERT_GE(last.size(), 3u) << r.err;
  ASSERT_TRUE(last.count("employee")) << r.err;
  long all = 0;
  for (const auto& [kind, count] : last) {
    // Each kind's last line reaches its total.
    EXPECT_EQ(count.first, count.second) << kind;
    all += count.second;
  }
  EXPECT_GT(last["employee"].second, 0);
  // The employee total must be below the sum of all totals, so at least one other kind sent rows.
  EXPECT_LT(last["employee"].second, all);
}

}  // namespace
}  // namespace impexp::cli
