// Ctrl-C and SIGTERM: real signals to real processes. The handler on its own in a
// forked child, and the built command stopped mid-transfer, then run again to finish.
#include "cli/interruption.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/ado/connection.h"
#include "tests/support/database_dump.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::RunImpexp;
using ::testing::HasSubstr;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// In a child: the first signal only asks to stop, the second ends the process by that
// signal; the exit status names the signal as a shell does.
TEST(InterruptionGuardTest, FirstSignalAsksToStopSecondEndsTheProcess) {
  for (int number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(number == SIGINT ? "SIGINT" : "SIGTERM");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InterruptionGuard guard;
      if (InterruptionGuard::Requested()) ::_exit(10);
      ::raise(number);
      if (!InterruptionGuard::Requested()) ::_exit(11);
      if (InterruptionGuard::ExitStatus() != 128 + number) ::_exit(12);
      ::raise(number);
      ::_exit(13);  // not reached: the second signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), number);
  }
}

// The second signal says, on its way out, what the target keeps.
TEST(InterruptionGuardTest, TheSecondSignalSaysWhatIsKept) {
  struct Case {
    int number;
    int64_t kept;
    const char* says;
  } cases[] = {
      {SIGINT, 4000,
       "stopped at once: the rows committed before the first Ctrl-C are kept (4000 rows); run "
       "the same command again to finish\n"},
      {SIGTERM, 0, "stopped at once: nothing was written; run the same command again\n"},
  };
  impexp::testing::TempFolder folder;
  const std::string err = (folder.path() / "stderr.txt").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(10);
      InterruptionGuard guard;
      InterruptionGuard::SetRowsKept(c.kept);
      ::raise(c.number);
      ::raise(c.number);
      ::_exit(11);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.number);
    EXPECT_EQ(Slurp(err), c.says);
  }
}

TEST(InterruptionGuardTest, TheFormerHandlingComesBackAfterTheGuard) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    { InterruptionGuard guard; }
    ::raise(SIGINT);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

class InterruptedTransferTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<impexp::testing::TempFolder>();
    dir_ = folder_->path();
    // Big enough that the import phase lasts well beyond the moment the test sees it start.
    ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "20000", "-q"}).status, 0);
  }
  static void TearDownTestSuite() { folder_.reset(); }
  void SetUp() override {
    fs::remove(Path("target.db"));
    ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  }
  static std::string Path(const char* name) { return (dir_ / name).string(); }

  std::vector<std::string> Transfer(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{
        "transfer", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Starts `args`, waits until its progress lines show a fifth of the employees sent
  // (past the import's first commit, after 2,000 calls), sends `number`, and returns the
  // wait status. `progress` finds the rows done and the rows in all in a progress line.
  int SignalMidImport(const std::vector<std::string>& args, int number,
                      const std::string& progress = R"(progress: employee ([0-9]+)/([0-9]+))") {
    const std::string err = Path("stderr.txt");
    int pid = impexp::testing::StartImpexp(args, err);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return -1;
    const std::regex line(progress);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      std::string text = Slurp(err);
      for (std::sregex_iterator m(text.begin(), text.end(), line), end; m != end; ++m)
        if (std::stoll((*m)[1]) * 5 >= std::stoll((*m)[2])) seen = true;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(seen) << Slurp(err);
    ::kill(pid, number);
    int status = 0;
    ::waitpid(pid, &status, 0);
    stderr_ = Slurp(err);
    return status;
  }

  int64_t TargetCount(const std::string& sql, const char* target = "target.db") {
    return ado::Connection::Open("Driver=SQLite;Database=" + Path(target))
        ->Execute(sql)
        ->Value(0, 0)
        .ToInt32();
  }

  static std::unique_ptr<impexp::testing::TempFolder> folder_;
  static fs::path dir_;
  std::string stderr_;
};

std::unique_ptr<impexp::testing::TempFolder> InterruptedTransferTest::folder_;
fs::path InterruptedTransferTest::dir_;

TEST_F(InterruptedTransferTest, CtrlCKeepsTheFinishedCallsAndTheSameCommandFinishes) {
  int status = SignalMidImport(Transfer({"--report", Path("report.csv")}), SIGINT);
  ASSERT_TRUE(WIFEXITED(status)) << stderr_;
  EXPECT_EQ(WEXITSTATUS(status), 130);
  std::smatch said;
  ASSERT_TRUE(std::regex_search(
      stderr_, said,
      std::regex("interrupted: ([0-9]+) rows done, run the same command again to finish")))
      << stderr_;
  const int64_t done = std::stoll(said[1]);

  // The report holds the rows done; every tree row it calls created is in the target, and
  // nothing else is.
  std::istringstream report(Slurp(Path("report.csv")));
  std::string line;
  std::getline(report, line);
  int64_t rows = 0, created_nodes = 0;
  while (std::getline(report, line)) {
    ++rows;
    for (const char* kind : {"bank,", "department,", "employee,"})
      if (line.starts_with(kind) && line.find(",created,") != std::string::npos) ++created_nodes;
  }
  EXPECT_EQ(rows, done);
  EXPECT_GT(created_nodes, 1000);
  EXPECT_EQ(TargetCount("select count(*) from t_PA_Item"), created_nodes);

  auto again = RunImpexp(Transfer({"-q"}));
  EXPECT_EQ(again.status, 0) << again.err;
  auto verified =
      RunImpexp({"verify", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1"});
  EXPECT_EQ(verified.status, 0) << verified.out;
  EXPECT_THAT(verified.out, HasSubstr(", 0 differences"));
}

TEST_F(InterruptedTransferTest, SigtermUnderDryRunLeavesTheTargetAsItWas) {
  const std::string before = impexp::testing::DumpPayrollDatabase(Path("target.db"));
  int status = SignalMidImport(Transfer({"--dry-run"}), SIGTERM);
  ASSERT_TRUE(WIFEXITED(status)) << stderr_;
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_THAT(stderr_, HasSubstr("interrupted: "));
  EXPECT_EQ(impexp::testing::DumpPayrollDatabase(Path("target.db")), before);
}

TEST_F(InterruptedTransferTest, KilledTransferCompletesWhenRunAgain) {
  // No chance to stop cleanly: whatever was committed stays whole.
  int status = SignalMidImport(Transfer(), SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_GT(TargetCount("select count(*) from t_PA_Item"), 0) << stderr_;
  auto again = RunImpexp(Transfer({"-q"}));
  EXPECT_EQ(again.status, 0) << again.err;
  auto verified =
      RunImpexp({"verify", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1"});
  EXPECT_EQ(verified.status, 0) << verified.out;
}

// Ctrl-C during a rollout stops every target between two calls, each keeping what it
// committed; the same command run again finishes them all.
TEST_F(InterruptedTransferTest, CtrlCStopsEveryTargetOfARolloutAndTheSameCommandFinishes) {
  fs::remove(Path("target2.db"));
  ASSERT_EQ(RunImpexp({"init", Path("target2.db")}).status, 0);
  const std::vector<std::string> rollout = Transfer({"--to", Path("target2.db"), "--jobs", "2"});
  int status = SignalMidImport(rollout, SIGINT,
                               R"(progress: [^\n]*: \[[#-]+\] ([0-9]+)/([0-9]+) employee)");
  ASSERT_TRUE(WIFEXITED(status)) << stderr_;
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_THAT(stderr_, ::testing::ContainsRegex(
                           "interrupted: [12] of 2 targets not finished, run the same command "
                           "again to finish"));
  const char* employees_sql = "select count(*) from t_PA_Item where FItemClassID = 3";
  const int64_t stopped_at =
      TargetCount(employees_sql, "target.db") + TargetCount(employees_sql, "target2.db");

  auto again = RunImpexp(rollout);
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  const int64_t employees = TargetCount(employees_sql, "target.db");
  EXPECT_EQ(TargetCount(employees_sql, "target2.db"), employees);
  EXPECT_LT(stopped_at, 2 * employees);
  for (const char* target : {"target.db", "target2.db"}) {
    SCOPED_TRACE(target);
    auto verified =
        RunImpexp({"verify", "--from", Path("source.db"), "--to", Path(target), "--class", "1"});
    EXPECT_EQ(verified.status, 0) << verified.out;
  }
}

}  // namespace
}  // namespace impexp::cli
