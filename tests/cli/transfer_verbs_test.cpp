// The transfer verbs through the built command: a transfer killed part-way and run
// again, and a round trip through a transfer file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/run_cli.h"

namespace impexp::cli {
namespace {

namespace fs = std::filesystem;
using impexp::testing::RunImpexp;
using ::testing::HasSubstr;

class TransferVerbsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("impexp_transfer_verbs_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(TransferVerbsTest, KilledTransferCompletesWhenRunAgain) {
  ASSERT_EQ(RunImpexp({"sample", Path("source.db"), "--employees", "20000", "-q"}).status, 0);
  ASSERT_EQ(RunImpexp({"init", Path("target.db")}).status, 0);
  const std::vector<std::string> transfer{
      "transfer", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1", "-q"};
  int pid = impexp::testing::StartImpexp(transfer);
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);

  auto again = RunImpexp(transfer);
  EXPECT_EQ(again.status, 0) << again.err;
  auto verified =
      RunImpexp({"verify", "--from", Path("source.db"), "--to", Path("target.db"), "--class", "1"});
  EXPECT_EQ(verified.status, 0) << verified.out;
  EXPECT_THAT(verified.out, HasSubstr(", 0 differences"));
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

}  // namespace
}  // namespace impexp::cli
