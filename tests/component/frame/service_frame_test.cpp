// The call frame on a real database file: the data source's connections, and the host
// keeping or dropping a call's writes by its vote.
#include <gtest/gtest.h>

#include <filesystem>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "impexp/error.h"
#include "impexp/host_runtime.h"
#include "impexp/object_context.h"
#include "impexp/service_object.h"
#include "platform/ado/connection.h"
#include "platform/ado/trace.h"
#include "schema/schema.h"
#include "tests/support/temp_folder.h"

namespace impexp::frame {
namespace {

namespace fs = std::filesystem;

// A service object for tests only: writes one tax table per call, then votes as told.
class WritingService : public ServiceObject {
 public:
  enum class Ending { kComplete, kAbort, kError };

  void Write(std::string_view sDsn, const std::string& name, Ending ending) {
    com::GetObjectContext().SetAbort();
    PrepareCall(sDsn, false, true);
    auto connection = data_source()->Connection();
    connection->Execute("insert into t_pa_TaxPama (FClsID,FName) values (1,'" + name + "')");
    if (ending == Ending::kError) throw com::Error(1, "test", "failed after writing");
    if (ending == Ending::kComplete) com::GetObjectContext().SetComplete();
  }
  using ServiceObject::data_source;
  using ServiceObject::PrepareCall;
};

class ServiceFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    path_ = (dir_ / "frame.db").string();
    schema::CreatePayrollDatabase(path_, true);
    dsn_ = "ConnectString={Driver=SQLite;Database=" + path_ + "};Language=CHS";
  }

  int64_t Tables() {
    return ado::Connection::Open("Driver=SQLite;Database=" + path_)
        ->Execute("select count(*) from t_pa_TaxPama")
        ->Value(0, 0)
        .ToInt32();
  }

  impexp::testing::TempFolder folder_;
  fs::path dir_;
  std::string path_, dsn_;
};

TEST_F(ServiceFrameTest, HostKeepsOnlyTheWritesOfCallsThatVotedComplete) {
  host::Runtime runtime;
  WritingService service;
  using Ending = WritingService::Ending;
  runtime.Call(host::TransactionAttribute::kRequired,
               [&] { service.Write(dsn_, "kept", Ending::kComplete); });
  runtime.Call(host::TransactionAttribute::kRequired,
               [&] { service.Write(dsn_, "aborted", Ending::kAbort); });
  EXPECT_THROW(runtime.Call(host::TransactionAttribute::kRequired,
                            [&] { service.Write(dsn_, "failed", Ending::kError); }),
               com::Error);
  EXPECT_EQ(Tables(), 1);

  // Inside a caller transaction each call still stands or falls by its own vote.
  runtime.BeginTransaction();
  runtime.Call(host::TransactionAttribute::kRequired,
               [&] { service.Write(dsn_, "kept 2", Ending::kComplete); });
  runtime.Call(host::TransactionAttribute::kRequired,
               [&] { service.Write(dsn_, "aborted 2", Ending::kAbort); });
  runtime.Commit();
  EXPECT_EQ(Tables(), 2);
}

TEST_F(ServiceFrameTest, OutsideTheHostTheFirstVoteFailsBeforeAnythingIsWritten) {
  WritingService service;
  try {
    service.Write(dsn_, "x", WritingService::Ending::kComplete);
    FAIL() << "a call outside the host ran";
  } catch (const com::Error& e) {
    EXPECT_EQ(e.number(), com::kErrObjectNotSet);
  }
  EXPECT_EQ(Tables(), 0);
}

TEST_F(ServiceFrameTest, DataSourceOpensANewConnectionWithItsIsolationEveryTime) {
  auto parse = std::make_shared<CParse>();
  parse->ParseString(" ConnectString = {Driver=SQLite;Database=" + path_ + "} ;Language=EN");
  CDataSource source;
  source.SetParseObject(parse);
  ado::StatementRecorder recorder;
  auto first = source.Connection();
  auto second = source.Connection();
  EXPECT_NE(first, second);
  EXPECT_EQ(first->cursor_location(), ado::CursorLocation::kClient);
  EXPECT_EQ(first->command_timeout(), 0);
  source.SetDirtyRead(true);
  source.Connection();
  EXPECT_EQ(recorder.statements(),
            (std::vector<std::string>{"SET TRANSACTION ISOLATION LEVEL READ COMMITTED",
                                      "SET TRANSACTION ISOLATION LEVEL READ COMMITTED",
                                      "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"}));
}

TEST_F(ServiceFrameTest, PrepareCallFailsOnTheKeysItNeeds) {
  WritingService service;
  struct Case {
    std::string dsn;
    bool keep_language;
    int32_t error;  // 0: no error
  } cases[] = {
      {"ConnectString={x};Language=CHS;language=EN", false, com::kErrDuplicateKey},
      {"ConnectString={x}", true, com::kErrInvalidArgument},
      {"ConnectString={x}", false, 0},
      {"Language=chs", true, 0},  // no ConnectString: fails only when a connection opens
  };
  for (const auto& c : cases) {
    try {
      service.PrepareCall(c.dsn, false, c.keep_language);
      EXPECT_EQ(c.error, 0) << c.dsn;
    } catch (const com::Error& e) {
      EXPECT_EQ(e.number(), c.error) << c.dsn;
    }
  }
  EXPECT_EQ(service.language(), "chs");
  EXPECT_THROW(service.data_source()->Connection(), com::Error);
}

}  // namespace
}  // namespace impexp::frame
