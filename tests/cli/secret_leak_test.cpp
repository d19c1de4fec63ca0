// A secret in a connection string, in every form it can be written, through every verb
// of the command on paths that succeed and paths that fail, with statement tracing on:
// it appears in no output, no error, no report, no transfer file and no notice (the
// check verb prints the notices that would go to the system log).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::CliResult;
using impexp::testing::RunImpexp;

constexpr char kSecret[] = "Zq7SecretX9";

class SecretLeakTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<impexp::testing::TempFolder>();
    dir_ = &folder_->path();
    ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "3", "-q"}).status, 0);
    ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
    ASSERT_EQ(RunImpexp({"export", "--from", Path("source.db"), "--class", "1", "--dep", "-o",
                         Path("good.json")})
                  .status,
              0);
  }
  static void TearDownTestSuite() {
    dir_ = nullptr;
    folder_.reset();
  }
  static std::string Path(const char* name) { return (*dir_ / name).string(); }

  // Where `text` shows the secret, or "" when it does not.
  static bool Shows(const std::string& text) {
    return text.find(kSecret) != std::string::npos || text.find("SecretX9") != std::string::npos;
  }

  // Fails the test naming the place when a run or a file it left shows the secret.
  void ExpectNoSecret(const std::vector<std::string>& args, const CliResult& run) {
    std::string call;
    for (const std::string& a : args) call += a + " ";
    EXPECT_FALSE(Shows(run.out)) << call << "\nstdout: " << run.out;
    EXPECT_FALSE(Shows(run.err)) << call << "\nstderr: " << run.err;
    for (const auto& entry : fs::directory_iterator(*dir_)) {
      std::string name = entry.path().filename().string();
      if (name.find(".db") != std::string::npos) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_FALSE(Shows(bytes)) << call << "\nfile " << name;
    }
  }

  static std::unique_ptr<impexp::testing::TempFolder> folder_;
  static const fs::path* dir_;
};

std::unique_ptr<impexp::testing::TempFolder> SecretLeakTest::folder_;
const fs::path* SecretLeakTest::dir_ = nullptr;

TEST_F(SecretLeakTest, NoVerbShowsTheSecretInAnyForm) {
  const std::string secret = kSecret;
  // `db` names the database file to reach: ${DB} stands for it.
  const std::vector<std::string> forms = {
      "Driver=SQLite;Database=${DB};PWD=" + secret,              // plain, embedded (works)
      "Driver=SQLite3;Database=${DB};PWD=" + secret,             // plain, through ODBC
      "Driver=SQLite;Database=${DB};Password='" + secret + "'",  // quoted
      "Driver=SQLite;Database=${DB};PWD={a;" + secret + "}",     // braced
      "Driver=SQLite;Database=${DB};PWD={" + secret,             // a brace never closed
      "Driver=FreeTDS;Server={db1;UID=u;PWD=" + secret,          // the same at the server
      "Driver=FreeTDS;Server=127.0.0.1;Port=1;UID=u;Pass=" + secret,
      "Provider=SQLOLEDB;Data Source=127.0.0.1,1;Initial Catalog=x;User ID=u;Password=\"x;" +
          secret + "\"",  // classic OLE DB
  };
  auto with = [](std::string form, const std::string& db) {
    size_t at = form.find("${DB}");
    if (at != std::string::npos) form.replace(at, 5, db);
    return form;
  };
  int runs = 0;
  for (const std::string& form : forms) {
    for (bool as_property_string : {false, true}) {
      auto db = [&](const char* file) {
        std::string c = with(form, Path(file));
        if (!as_property_string) return c;
        std::string doubled;
        for (char ch : c) doubled += ch == '}' ? std::string("}}") : std::string(1, ch);
        return "ConnectString={" + doubled + "};Language=CHS;UserID=u";
      };
      const std::vector<std::vector<std::string>> calls = {
          {"sql", db("source.db"), "select count(*) from t_PA_Item", "--trace"},
          {"call", "PaImpExpInfo.GetList", "--db", db("source.db"), "--dict",
           R"({"ClsID":1,"Dep":true})", "--trace"},
          {"export", "--from", db("source.db"), "--class", "1", "--dep", "-o", Path("out.json"),
           "--trace"},
          {"import", Path("good.json"), "--to", db("target.db"), "--report", Path("r.json"),
           "--trace"},
          {"transfer", "--from", db("source.db"), "--to", db("target.db"), "--class", "1", "--dep",
           "--report", Path("t.csv"), "--trace"},
          {"verify", "--from", db("source.db"), "--to", db("target.db"), "--class", "1"},
          {"check", "--db", db("source.db"), "--lang", "EN"},
          {"rights", "export", "--dsn", db("source.db")},
          {"init", "--sqlserver", "--apply", db("target.db")},
      };
      for (const auto& args : calls) {
        CliResult run = RunImpexp(args);
        ExpectNoSecret(args, run);
        ++runs;
      }
    }
  }
  EXPECT_EQ(runs, 8 * 2 * 9);
}

// A connection string where the parser does not expect one (a stray argument, a
// misspelt verb): the usage error quotes it, masked as every other message is.
TEST_F(SecretLeakTest, UsageErrorsOfEveryVerbHideTheSecret) {
  const std::string stray = "Driver=FreeTDS;Server=h;UID=u;PWD=" + std::string(kSecret) + "!";
  const std::vector<std::vector<std::string>> calls = {
      {"init", Path("x.db"), "y", stray},
      {"sample", Path("x.db"), "y", stray},
      {"classes", Path("source.db"), "y", stray},
      {"sql", Path("source.db"), "select 1", "y", stray},
      {"call", "PaImpExpInfo.GetList", "y", "z", stray},
      {"export", "--from", Path("source.db"), "--class", "1", "-o", Path("o.json"), stray},
      {"import", Path("good.json"), "--to", Path("target.db"), "y", stray},
      {"transfer", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1", stray},
      {"verify", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1", stray},
      {"check", "--db", Path("source.db"), stray},
      {"rights", "export", "y", stray},
      {"serve", "--data", dir_->string(), stray},
      {"version", stray},
      {stray},  // taken for a verb
  };
  for (const auto& args : calls) {
    CliResult run = RunImpexp(args);
    EXPECT_EQ(run.status, 2) << args[0] << ": " << run.err;
    ExpectNoSecret(args, run);
  }
}

// Every spelling of a password key that a connection string may hold, in a stray
// argument: the usage error shows the argument with the value alone masked, braces,
// quotes, blanks and the keys after it kept as they were.
TEST_F(SecretLeakTest, UsageErrorsMaskEverySpellingOfAPasswordKey) {
  const std::string s = kSecret;
  const struct {
    std::string stray, shown;
  } cases[] = {
      {"UID=u;PWD=" + s + ";APP=a", "UID=u;PWD=***;APP=a"},
      {"UID=u;pwd=" + s, "UID=u;pwd=***"},
      {"Password=" + s + ";UID=u", "Password=***;UID=u"},
      {"UID=u;Pwd\t=" + s + ";APP=a", "UID=u;Pwd\t=***;APP=a"},
      {"UID=u; PWD = " + s + " ;APP=a", "UID=u; PWD = ***;APP=a"},
      {"\"PWD\"=" + s + ";UID=u", "\"PWD\"=***;UID=u"},
      {"'pwd'=" + s + ";UID=u", "'pwd'=***;UID=u"},
      {"UID=u;PWD={" + s + ";x};APP=a", "UID=u;PWD=***;APP=a"},
      {"ConnectString={Driver=x;PWD=" + s + "};UID=u", "ConnectString={Driver=x;PWD=***};UID=u"},
      {"ConnectString={Driver=x;PWD=" + s + "}", "ConnectString={Driver=x;PWD=***}"},
      {"ConnectString={Driver=x;PWD=a}}" + s + "};UID=u", "ConnectString={Driver=x;PWD=***};UID=u"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"classes", Path("source.db"), c.stray};
    CliResult run = RunImpexp(args);
    EXPECT_EQ(run.status, 2) << c.stray;
    ExpectNoSecret(args, run);
    EXPECT_NE(run.err.find("not expected: " + c.shown + " (see impexp classes --help)"), std::string::npos)
        << c.stray << "\n" << run.err;
  }
}

// Masking hides the secret and nothing else: what the message says after it stays.
TEST_F(SecretLeakTest, AMaskedMessageKeepsEverythingButTheSecret) {
  for (const std::string key : {"PWD", "Pass"}) {
    std::vector<std::string> args = {
        "classes",
        "Driver=FreeTDS;Server=127.0.0.1;Port=1;Database=x;UID=u;" + key + "=" + kSecret + "!"};
    CliResult run = RunImpexp(args);
    EXPECT_EQ(run.status, 1) << run.err;
    ExpectNoSecret(args, run);
    EXPECT_NE(run.err.find(key + "=***: Cannot connect to server 127.0.0.1, port 1, database x"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Unable to connect"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace impexp::cli
