// What transfer and import check before they write: a target that cannot be written, the
// source given as the target, a target another writer holds; and that a source is only
// read, leaving nothing beside its file. Through the built command; the cases about
// file permissions run it as a user without the administrator's rights.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/database_dump.h"
#include "tests/support/held_lock.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::CliResult;
using impexp::testing::DumpPayrollDatabase;
using impexp::testing::HeldLock;
using impexp::testing::RunImpexp;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A user without the administrator's rights to run the command as: this process's own
// user when it has none, else "nobody".
struct Unprivileged {
  uid_t uid;
  gid_t gid;
  bool switch_user;  // the command runs after a switch to uid/gid
};

// nullopt, with the reason in `why`, when this process cannot run anything unprivileged.
std::optional<Unprivileged> UnprivilegedUser(std::string& why) {
  if (geteuid() != 0) return Unprivileged{geteuid(), getegid(), false};
  const struct passwd* nobody = getpwnam("nobody");
  if (!nobody) {
    why = "the tests run as root and there is no user \"nobody\" to switch to";
    return std::nullopt;
  }
  Unprivileged user{nobody->pw_uid, nobody->pw_gid, true};
  pid_t pid = fork();
  if (pid == 0) {
    if (!impexp::testing::DropRightsTo(user.uid, user.gid)) _exit(1);
    // A folder above the build that is closed to other users keeps "nobody" from the command.
    _exit(access(IMPEXP_CLI, X_OK) == 0 ? 0 : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 1) {
    why = "the tests run as root and may not switch to user \"nobody\" (setuid refused)";
    return std::nullopt;
  }
  if (WEXITSTATUS(status) != 0) {
    why = std::string("user \"nobody\" may not run ") + IMPEXP_CLI +
          " (a folder above it is closed to other users)";
    return std::nullopt;
  }
  return user;
}

CliResult RunAs(const Unprivileged& user, const std::vector<std::string>& args) {
  return user.switch_user ? impexp::testing::RunImpexpAs(user.uid, user.gid, args)
                          : RunImpexp(args);
}

class WriteChecksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sample_ = std::make_unique<impexp::testing::TempFolder>();
    ASSERT_EQ(RunImpexp({"sample", sample_->File("source.db"), "--employees", "12", "-q"}).status,
              0);
    ASSERT_EQ(RunImpexp({"export", "--from", sample_->File("source.db"), "--class", "1", "-o",
                         sample_->File("class1.json"), "-q"})
                  .status,
              0);
  }
  static void TearDownTestSuite() { sample_.reset(); }

  void SetUp() override {
    // Open to every user: the unprivileged command must reach the files.
    fs::permissions(dir_, fs::perms::all);
    fs::copy_file(sample_->File("source.db"), Path("source.db"));
    fs::copy_file(sample_->File("class1.json"), Path("class1.json"));
    fs::permissions(Path("class1.json"), fs::perms(0644));
    ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  }
  void TearDown() override {
    // Whatever a case made read-only goes with the folder.
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The arguments with "@name" standing for a file in the test's folder.
  std::vector<std::string> Args(const std::vector<std::string>& args) const {
    std::vector<std::string> out;
    for (const std::string& a : args) out.push_back(a[0] == '@' ? Path(a.substr(1)) : a);
    return out;
  }

  static std::unique_ptr<impexp::testing::TempFolder> sample_;
  impexp::testing::TempFolder folder_;
  const fs::path dir_ = folder_.path();
};

std::unique_ptr<impexp::testing::TempFolder> WriteChecksTest::sample_;

TEST_F(WriteChecksTest, ATargetThatCannotBeWrittenIsRefusedInOneLine) {
  std::string why;
  auto user = UnprivilegedUser(why);
  if (!user) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    const char* target;  // in the folder; "ro/" is a folder without write permission
    fs::perms file_mode;
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {"transfer into a read-only file", "target.db", fs::perms(0444),
       {"transfer", "--from", "@source.db", "--class", "1"}, "read-only file"},
      {"a dry run into a read-only file", "target.db", fs::perms(0444),
       {"transfer", "--from", "@source.db", "--class", "1", "--dry-run"}, "read-only file"},
      {"import into a read-only file", "target.db", fs::perms(0444),
       {"import", "@class1.json"}, "read-only file"},
      {"transfer into a folder without write permission", "ro/target.db", fs::perms(0666),
       {"transfer", "--from", "@source.db", "--class", "1", "--per-call"}, "read-only folder"},
  };
  fs::create_directory(dir_ / "ro");
  fs::copy_file(Path("target.db"), Path("ro/target.db"));
  // A source nobody may write is read without leaving a file beside it in the folder.
  fs::permissions(Path("source.db"), fs::perms(0444));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir_ / c.target;
    fs::permissions(target, c.file_mode);
    fs::permissions(dir_ / "ro", fs::perms(0555));
    const std::string before = Slurp(target);
    const auto listed = Listing(target.parent_path());
    std::vector<std::string> args = Args(c.args);
    args.insert(args.end(), {"--to", target.string(), "-q"});
    CliResult result = RunAs(*user, args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "impexp: error: " + target.string() + " cannot be written (" + c.reason +
                              "); nothing was written\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Slurp(target), before);
    EXPECT_EQ(Listing(target.parent_path()), listed);
    fs::permissions(dir_ / "ro", fs::perms(0755));
  }
}

TEST_F(WriteChecksTest, AReadOnlySourceIsReadAndLeavesNothingBesideIt) {
  std::string why;
  auto user = UnprivilegedUser(why);
  if (!user) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    fs::perms file_mode, folder_mode;
  };
  const Case cases[] = {
      {"a read-only file in a folder anyone may write", fs::perms(0444), fs::perms(0777)},
      {"a file in a folder without write permission", fs::perms(0644), fs::perms(0555)},
  };
  fs::create_directory(dir_ / "targets");
  fs::permissions(dir_ / "targets", fs::perms::all);
  fs::create_directory(dir_ / "src");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(dir_ / "src", fs::perms(0755));
    fs::remove(Path("src/source.db"));
    fs::copy_file(Path("source.db"), Path("src/source.db"));
    fs::permissions(Path("src/source.db"), c.file_mode);
    fs::permissions(dir_ / "src", c.folder_mode);
    const std::string before = Slurp(Path("src/source.db"));
    const std::string target = Path("targets/t" + std::to_string(++n) + ".db");
    fs::copy_file(Path("target.db"), target);
    fs::permissions(target, fs::perms(0666));
    CliResult result = RunAs(*user, {"transfer", "--from", Path("src/source.db"), "--to", target,
                                     "--class", "1", "-q"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("employee"), std::string::npos) << result.out;
    EXPECT_EQ(Listing(dir_ / "src"), std::set<std::string>{"source.db"});
    EXPECT_EQ(Slurp(Path("src/source.db")), before);
    EXPECT_NE(DumpPayrollDatabase(target), DumpPayrollDatabase(Path("target.db")));
  }
}

// A source this process may write is opened so that nothing is written to it either: a
// file in rollback-journal mode keeps its mode and every byte, and no file is left.
TEST_F(WriteChecksTest, AWritableSourceIsOnlyRead) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Path("source.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const std::string before = Slurp(Path("source.db"));
  ASSERT_EQ(before[18], 1) << "the source is in rollback-journal mode";
  CliResult result = RunImpexp(
      {"transfer", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1", "-q"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Slurp(Path("source.db")), before);
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"class1.json", "source.db", "target.db"}));
}

TEST_F(WriteChecksTest, TheSourceGivenAsTheTargetIsRefused) {
  fs::create_directory(dir_ / "sub");
  fs::create_hard_link(Path("source.db"), Path("linked.db"));
  fs::create_symlink(Path("source.db"), Path("sub/pointer.db"));
  const char* targets[] = {"@source.db", "@sub/../source.db", "@linked.db", "@sub/pointer.db"};
  const std::string before = Slurp(Path("source.db"));
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    CliResult result = RunImpexp(
        Args({"transfer", "--from", "@source.db", "--to", target, "--class", "1", "-q"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("are the same database; nothing was written"), std::string::npos)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(Slurp(Path("source.db")), before);
  }
  // The same file named through a connection string is the same database too.
  CliResult named = RunImpexp({"transfer", "--from", Path("source.db"), "--to",
                               "Driver=SQLite;Database=" + Path("linked.db"), "--class", "1"});
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find("are the same database"), std::string::npos) << named.err;
}

TEST_F(WriteChecksTest, ATargetAnotherWriterHoldsIsRefusedAtTheFirstStatement) {
  const std::vector<std::string> runs[] = {
      {"transfer", "--from", "@source.db", "--class", "1"},
      {"transfer", "--from", "@source.db", "--class", "1", "--per-call"},
      {"transfer", "--from", "@source.db", "--class", "1", "--dry-run"},
      {"import", "@class1.json"},
  };
  const std::string before = DumpPayrollDatabase(Path("target.db"));
  for (const auto& run : runs) {
    SCOPED_TRACE(run.back());
    CliResult result;
    {
      HeldLock lock(Path("target.db"));
      std::vector<std::string> args = Args(run);
      args.insert(args.end(), {"--to", Path("target.db")});
      result = RunImpexp(args);
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "impexp: error: " + Path("target.db") +
                              " is in use by another process; nothing was written [SQLite 5]\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(DumpPayrollDatabase(Path("target.db")), before);
  }
}

// With --wait the command waits for the lock and goes on once it is free: the lock is
// let go only after the command said it waits.
TEST_F(WriteChecksTest, WaitGoesOnOnceTheOtherWriterLetsGo) {
  const std::string empty = DumpPayrollDatabase(Path("target.db"));
  auto lock = std::make_unique<HeldLock>(Path("target.db"));
  const std::string log = Path("stderr.txt");
  int pid = impexp::testing::StartImpexp({"transfer", "--from", Path("source.db"), "--to",
                                          Path("target.db"), "--class", "1", "--wait", "600"},
                                         log);
  ASSERT_GT(pid, 0);
  // Bounded only so that a broken command cannot hang the suite.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (Slurp(log).find("waiting up to 600 s") == std::string::npos &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(Slurp(log).find(Path("target.db") + " is in use by another process; waiting up to"),
            std::string::npos)
      << Slurp(log);
  lock.reset();
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << Slurp(log);
  EXPECT_EQ(Slurp(log).find("failed:"), std::string::npos) << Slurp(log);
  EXPECT_NE(DumpPayrollDatabase(Path("target.db")), empty);
}

TEST_F(WriteChecksTest, AWaitThatIsNoNumberOfSecondsIsAUsageError) {
  for (const char* wait : {"-1", "86401", "soon"}) {
    SCOPED_TRACE(wait);
    CliResult result = RunImpexp({"import", Path("class1.json"), "--to", Path("target.db"),
                                  "--wait", wait});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--wait wants a number of seconds from 0 to 86400, not '" +
                              std::string(wait) + "'"),
              std::string::npos)
        << result.err;
  }
}

}  // namespace
}  // namespace impexp::cli
