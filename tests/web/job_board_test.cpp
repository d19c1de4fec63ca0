// Jobs on real database files: a preview leaves the target as it was, a cancelled job
// reports what it did, and a target takes one job at a time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "impexp/class_export.h"
#include "impexp/host_runtime.h"
#include "platform/ado/connection.h"
#include "sample/sample_database.h"
#include "schema/schema.h"
#include "tests/support/database_dump.h"
#include "tests/support/temp_folder.h"
#include "web/job.h"
#include "web/web_error.h"

namespace impexp::web {
namespace {

namespace fs = std::filesystem;

class JobBoardTest : public impexp::testing::SourceAndTargetTest {
 protected:
  JobBoardTest() : SourceAndTargetTest(40) {}

  // A request whose rows are read only once `go` is set, so that a test can act while
  // the job has started and not yet sent anything.
  JobRequest Request(bool dry_run, std::shared_future<void> go) const {
    JobRequest request;
    request.dry_run = dry_run;
    request.source_kind = request.target_kind = "file";
    request.source_label = "source.db";
    request.target_label = "target.db";
    request.target_key = "file:" + (dir_ / "target.db").string();
    request.target_dsn = Dsn("target.db");
    request.source_class = request.target_class = 1;
    request.make_plan = [source = Dsn("source.db"), go](transfer::RunDescription&) {
      go.wait();
      host::Runtime runtime;
      transfer::ClassExport exported =
          transfer::ExportClass(runtime, source, 1, transfer::Sections::All());
      return transfer::BuildImportPlan(*exported.list, exported.references, 1);
    };
    return request;
  }

  // Expects `board` to refuse `request` with `status` and `message`.
  static void ExpectRefused(JobBoard& board, JobRequest request, int status, const char* message) {
    try {
      board.Start(std::move(request));
      ADD_FAILURE() << "started: " << message;
    } catch (const WebError& e) {
      EXPECT_EQ(e.status(), status);
      EXPECT_STREQ(e.what(), message);
    }
  }

  static nlohmann::json WaitForEnd(const Job& job) {
    while (!job.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return job.Status();
  }
};

TEST_F(JobBoardTest, PreviewReportsEveryRowAndLeavesTheTargetAsItWas) {
  std::string before = impexp::testing::DumpPayrollDatabase((dir_ / "target.db").string());
  std::promise<void> go;
  JobBoard board;
  auto job = board.Start(Request(/*dry_run=*/true, go.get_future().share()));
  EXPECT_EQ(job->Status()["phase"], "reading");
  go.set_value();
  nlohmann::json status = WaitForEnd(*job);
  ASSERT_EQ(status["phase"], "done") << status.dump();
  EXPECT_EQ(status["mode"], "preview");
  EXPECT_TRUE(status["summary"]["dry_run"].get<bool>());
  auto results = job->Results();
  ASSERT_TRUE(results);
  const transfer::TransferReport* report = &results->report;
  // A finished job keeps its report in a file, not in memory: each look reads it anew.
  EXPECT_NE(job->Results(), results);
  EXPECT_EQ(transfer::ReportJson(job->Results()->report), transfer::ReportJson(*report));
  EXPECT_EQ(status["summary"]["total"]["created"].get<int64_t>(),
            static_cast<int64_t>(report->rows.size()));
  EXPECT_EQ(status["done"], status["total"]);
  EXPECT_EQ(impexp::testing::DumpPayrollDatabase((dir_ / "target.db").string()), before);
  // Employees are found by name as well as number.
  bool named = false;
  for (const auto& row : report->rows)
    if (row.kind == transfer::RowKind::kEmployee)
      named = named || results->names.contains({static_cast<int>(row.kind), row.key});
  EXPECT_TRUE(named);
  // The status never holds the target's connection string.
  EXPECT_EQ(status.dump().find(dir_.string()), std::string::npos);
}

TEST_F(JobBoardTest, ASecondJobOnTheSameTargetIsRefusedNamingTheFirst) {
  std::promise<void> go;
  JobBoard board;
  auto first = board.Start(Request(/*dry_run=*/false, go.get_future().share()));
  std::promise<void> go_too;
  go_too.set_value();
  std::shared_future<void> ready = go_too.get_future().share();
  ExpectRefused(board, Request(/*dry_run=*/true, ready), 409,
                "\"target.db\" is busy with run job1 (class 1 from \"source.db\"); wait for it "
                "to end");
  go.set_value();
  EXPECT_EQ(WaitForEnd(*first)["phase"], "done");
  auto second = board.Start(Request(/*dry_run=*/true, ready));
  EXPECT_EQ(second->id(), "job2");
  EXPECT_EQ(WaitForEnd(*second)["phase"], "done");
  EXPECT_EQ(board.Find("job1"), first);
  EXPECT_THROW(board.Find("job9"), WebError);
}

// However many targets there are, at most the board's number of jobs run at once; one
// more is refused with 429 until one of them ends.
TEST_F(JobBoardTest, JobsBeyondTheLimitAreRefusedUntilOneEnds) {
  std::promise<void> go;
  std::shared_future<void> held = go.get_future().share();
  JobBoard board(2);
  auto on = [&](const char* name, std::shared_future<void> when) {
    if (!fs::exists(dir_ / name)) schema::CreatePayrollDatabase((dir_ / name).string(), false);
    JobRequest request = Request(/*dry_run=*/true, std::move(when));
    request.target_label = name;
    request.target_key = "file:" + (dir_ / name).string();
    request.target_dsn = Dsn(name);
    return request;
  };
  auto first = board.Start(on("a.db", held));
  auto second = board.Start(on("b.db", held));
  ExpectRefused(board, on("c.db", held), 429,
                "the server is already running 2 previews and runs, as many as it takes at once "
                "(impexp serve --max-jobs); try again when one has ended");
  go.set_value();
  EXPECT_EQ(WaitForEnd(*first)["phase"], "done");
  EXPECT_EQ(WaitForEnd(*second)["phase"], "done");
  auto third = board.Start(on("c.db", held));
  EXPECT_EQ(WaitForEnd(*third)["phase"], "done");
}

TEST_F(JobBoardTest, CancelStopsBeforeTheNextCallAndReportsTheRowsDone) {
  std::string before = impexp::testing::DumpPayrollDatabase((dir_ / "target.db").string());
  std::promise<void> go;
  JobBoard board;
  auto job = board.Start(Request(/*dry_run=*/false, go.get_future().share()));
  job->Cancel();
  go.set_value();
  nlohmann::json status = WaitForEnd(*job);
  ASSERT_EQ(status["phase"], "done") << status.dump();
  EXPECT_TRUE(status["cancel_requested"].get<bool>());
  EXPECT_TRUE(status["summary"]["interrupted"].get<bool>());
  EXPECT_EQ(status["summary"]["total"]["rows"], 0);
  EXPECT_EQ(impexp::testing::DumpPayrollDatabase((dir_ / "target.db").string()), before);
}

TEST_F(JobBoardTest, AFailureIsReportedWithoutTheConnectionString) {
  std::promise<void> go;
  go.set_value();
  JobRequest request = Request(/*dry_run=*/true, go.get_future().share());
  request.target_dsn =
      "ConnectString={Driver=SQLite;Database=" + (dir_ / "none" / "x.db").string() +
      "};Language=CHS";
  request.target_key = "other";
  JobBoard board;
  nlohmann::json status = WaitForEnd(*board.Start(std::move(request)));
  EXPECT_EQ(status["phase"], "failed");
  EXPECT_FALSE(status["error"].get<std::string>().empty());
  // Beside the words, the database's code: SQLite cannot open a file in a missing folder.
  EXPECT_EQ(status["error_code"], "SQLite 14") << status.dump();
  EXPECT_FALSE(status.contains("summary"));
}

// A named connection that cannot be reached is named by its name only: the driver's words
// (server, port, database, user) stay on the server; the code (ODBC's SQLSTATE) is shown.
TEST_F(JobBoardTest, AConnectionThatCannotBeReachedIsNamedByItsNameOnly) {
  std::promise<void> go;
  go.set_value();
  std::shared_future<void> ready = go.get_future().share();
  struct Case {
    const char* what;
    const char* dsn;
    const char* code_starts;  // ODBC's SQLSTATE class 08 is a connection exception
  } cases[] = {
      {"a server that does not answer",
       "ConnectString={Driver=FreeTDS;Server=127.0.0.1;Port=1;Database=pay;UID=u;PWD=pw};"
       "Language=CHS",
       "SQLSTATE 08"},
      {"a data source that is not set up",
       "ConnectString={DSN=impexp_no_such_dsn;UID=u;PWD=pw};Language=CHS", "SQLSTATE IM002"},
      {"a driver that is not installed",
       "ConnectString={Driver=impexp-no-such-driver;Database=pay;PWD=pw};Language=CHS",
       "SQLSTATE 01000"},
      {"a connection string that names no driver",
       "ConnectString={Database=pay;PWD=pw};Language=CHS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobRequest request = Request(/*dry_run=*/true, ready);
    request.target_kind = "connection";
    request.target_label = "payroll server";
    request.target_key = "connection:payroll server";
    request.target_dsn = c.dsn;
    JobBoard board;
    nlohmann::json status = WaitForEnd(*board.Start(std::move(request)));
    EXPECT_EQ(status["phase"], "failed");
    EXPECT_EQ(status["error"], "cannot connect to \"payroll server\"") << status.dump();
    EXPECT_TRUE(status.value("error_code", "").starts_with(c.code_starts)) << status.dump();
  }
}

}  // namespace
}  // namespace impexp::web
