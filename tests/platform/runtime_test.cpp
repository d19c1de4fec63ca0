#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "impexp/error.h"
#include "impexp/host_runtime.h"
#include "platform/ado/connection.h"

namespace impexp::host {
namespace {

using ::testing::ElementsAre;

// A driver that only records what the host asks of it.
class RecordingSession : public ado::Session {
 public:
  explicit RecordingSession(std::vector<std::string>& log) : log_(log) {}
  std::shared_ptr<ado::Recordset> Execute(std::string_view sql) override {
    log_.push_back("exec " + std::string(sql));
    return std::make_shared<ado::Recordset>();
  }
  void BeginTransaction() override {
    log_.push_back("begin");
    in_transaction_ = true;
  }
  void Commit() override {
    log_.push_back("commit");
    in_transaction_ = false;
  }
  void Rollback() override {
    log_.push_back("rollback");
    in_transaction_ = false;
  }
  void Savepoint(std::string_view n) override { log_.push_back("savepoint " + std::string(n)); }
  void ReleaseSavepoint(std::string_view n) override {
    log_.push_back("release " + std::string(n));
  }
  void RollbackToSavepoint(std::string_view n) override {
    log_.push_back("rollback to " + std::string(n));
  }
  bool InTransaction() const override { return in_transaction_; }
  std::string ServerName() const override { return "Recording"; }

 private:
  std::vector<std::string>& log_;
  bool in_transaction_ = false;
};

class RuntimeTest : public ::testing::Test {
 protected:
  std::vector<std::string> log_;
  ado::ScopedDriver driver_{
      "Recording", [this](std::string_view) { return std::make_unique<RecordingSession>(log_); }};
  static constexpr const char* kDb = "Driver=Recording;Database=x";

  void Work(bool complete) {
    auto connection = ado::Connection::Open(kDb);
    connection->Execute("insert");
    if (complete) com::GetObjectContext().SetComplete();
  }
};

TEST_F(RuntimeTest, RequiredCallCommitsOnlyOnSetComplete) {
  Runtime runtime;
  runtime.Call(TransactionAttribute::kRequired, [&] { Work(true); });
  runtime.Call(TransactionAttribute::kRequired, [&] {
    com::GetObjectContext().SetAbort();
    Work(false);
  });
  EXPECT_THROW(runtime.Call(TransactionAttribute::kRequired,
                            [&] {
                              Work(true);
                              throw com::Error(1, "test", "failed after its vote");
                            }),
               com::Error);
  EXPECT_THAT(log_, ElementsAre("begin", "exec insert", "commit",    //
                                "begin", "exec insert", "rollback",  //
                                "begin", "exec insert", "rollback"));
  EXPECT_EQ(runtime.last_vote(), com::Vote::kComplete);
}

TEST_F(RuntimeTest, CallerTransactionGivesEachCallASavepoint) {
  Runtime runtime;
  runtime.BeginTransaction();
  runtime.Call(TransactionAttribute::kRequired, [&] { Work(true); });
  runtime.Call(TransactionAttribute::kRequired, [&] { Work(false); });
  runtime.Call(TransactionAttribute::kSupported, [&] { Work(true); });
  runtime.Commit();
  EXPECT_THAT(log_, ElementsAre("begin", "savepoint impexp_call_1", "exec insert",
                                "release impexp_call_1",  //
                                "savepoint impexp_call_2", "exec insert",
                                "rollback to impexp_call_2", "release impexp_call_2",  //
                                "savepoint impexp_call_3", "exec insert", "release impexp_call_3",
                                "commit"));
}

TEST_F(RuntimeTest, SupportedCallWithoutCallerTransactionRunsWithoutOne) {
  Runtime runtime;
  runtime.Call(TransactionAttribute::kSupported, [&] { Work(true); });
  EXPECT_THAT(log_, ElementsAre("exec insert"));
}

TEST_F(RuntimeTest, OutsideTheHostTheFirstVoteFails) {
  try {
    com::GetObjectContext().SetAbort();
    FAIL() << "a vote outside the host succeeded";
  } catch (const com::Error& e) {
    EXPECT_EQ(e.number(), com::kErrObjectNotSet);
  }
}

}  // namespace
}  // namespace impexp::host
