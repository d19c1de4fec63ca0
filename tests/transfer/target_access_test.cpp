// The engine's checks before its first write, on real database files: a target another
// connection holds, a target opened to be only read; and which databases are the same.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "impexp/class_export.h"
#include "impexp/error.h"
#include "impexp/host_runtime.h"
#include "impexp/transfer_engine.h"
#include "platform/ado/connection.h"
#include "tests/support/database_dump.h"
#include "tests/support/temp_folder.h"
#include "transfer/target_access.h"

namespace impexp::transfer {
namespace {

namespace fs = std::filesystem;

// Fixture on the shared source-and-target fixture; its dir_ folder holds source.db and target.db,
// which the tests reach through Dsn, ConnectString and direct sqlite3 calls.
class TargetAccessTest : public impexp::testing::SourceAndTargetTest {
 protected:
  TargetAccessTest() : SourceAndTargetTest(8) {}

  // Exports class 1 from source.db with every section through a fresh host runtime, then builds an
  // import plan for class 1 from the exported list and its references; each call exports anew, so
  // tests that hold a lock must build the plan first.
  ImportPlan Plan() {
    host::Runtime runtime;
    ClassExport exported = ExportClass(runtime, Dsn("source.db"), 1, Sections::All());
    return BuildImportPlan(*exported.list, exported.references, 1);
  }
  // Returns the payroll-table dump of a database in the folder as one string, so comparing two
  // dumps shows whether anything was written.
  std::string Dump(const char* name) {
    return impexp::testing::DumpPayrollDatabase((dir_ / name).string());
  }
};

TEST_F(TargetAccessTest, ALockedTargetStopsTheEngineBeforeItsFirstRow) {
  // The plan and the baseline dump are taken before any lock is held, since exporting and dumping
  // read the files.
  const ImportPlan plan = Plan();
  const std::string before = Dump("target.db");
  struct Case {
    const char* what;
    bool per_call, dry_run;
  };
  for (const Case& c : {Case{"one transaction", false, false}, Case{"per call", true, false},
                        Case{"dry run", false, true}}) {
    SCOPED_TRACE(c.what);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "target.db").c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on target.db, so any write from the engine's connection
    // meets SQLITE_BUSY; each of the three modes must refuse before its first row.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    TransferOptions options;
    options.per_call = c.per_call;
    options.dry_run = c.dry_run;
    options.target_name = "target.db";
    int64_t progress_calls = 0;
    options.progress = [&](const TransferProgress&) { ++progress_calls; };
    try {
      RunImport(plan, Dsn("target.db"), options);
      ADD_FAILURE() << "the engine ran into a locked target";
    } catch (const com::Error& e) {
      EXPECT_EQ(e.description(), "target.db is in use by another process; nothing was written");
      EXPECT_EQ(e.database_code().sqlite_primary_code(), com::kSqliteBusy);
    }
    // No progress callback shows that the refusal came before any row was reported, not partway
    // through.
    EXPECT_EQ(progress_calls, 0);
    // The lock is released and the holder closed before dumping, so the dump reads the file
    // unlocked and the next case opens a fresh holder.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(Dump("target.db"), before);
  }
  // Once the other writer is gone the same run goes through.
  TransferReport report = RunImport(plan, Dsn("target.db"), {});
  // With default options and no other writer the same plan imports without failures and changes
  // the dump, which shows the refusal above was caused by the lock alone.
  EXPECT_EQ(report.Failed(), 0);
  EXPECT_NE(Dump("target.db"), before);
}

// A database opened to be only read (as every source is) takes no write: the engine
// refuses it before its first row, and a statement sent anyway fails as read-only.
TEST_F(TargetAccessTest, ADatabaseOpenedToBeReadTakesNoWrite) {
  const std::string before = Dump("target.db");
  // ReadOnlyDsn must change the DSN; otherwise this would be an ordinary import and the expected
  // refusal could not happen.
  const std::string read_only = ReadOnlyDsn(Dsn("target.db"));
  ASSERT_NE(read_only, Dsn("target.db"));
  TransferOptions options;
  options.target_name = "target.db";
  try {
    RunImport(Plan(), read_only, options);
    ADD_FAILURE() << "the engine wrote through a read-only connection";
  } catch (const com::Error& e) {
    EXPECT_EQ(e.description(),
              "target.db cannot be written (the database is opened read-only); nothing was "
              "written");
  }
  // Opening with Mode=Read directly, past the engine, shows that the driver itself refuses the
  // insert with SQLITE_READONLY.
  auto connection = ado::Connection::Open(ConnectString("target.db") + ";Mode=Read");
  try {
    connection->Execute("INSERT INTO t_PA_Item (FItemClassID, FNumber) VALUES (3, '001')");
    ADD_FAILURE() << "a read-only connection wrote";
  } catch (const com::Error& e) {
    EXPECT_EQ(e.database_code().sqlite_primary_code(), com::kSqliteReadOnly);
  }
  EXPECT_EQ(Dump("target.db"), before);
  // No rollback journal is left, so no write transaction was begun on the file.
  EXPECT_FALSE(fs::exists(dir_ / "target.db-journal"));
}

TEST_F(TargetAccessTest, TheSameDatabaseIsFoundWhateverItIsCalled) {
  const std::string source = (dir_ / "source.db").string();
  fs::create_hard_link(source, dir_ / "hard.db");
  fs::create_directory(dir_ / "sub");
  struct Case {
    std::string source, target;
    bool same;
  };
  // Paths that differ only by "..", a hard link or a Driver=SQLite prefix resolve to one file;
  // server and database names compare without case, and user, password and trusted-connection
  // settings are ignored.
  const Case cases[] = {
      {source, source, true},
      {source, (dir_ / "sub" / ".." / "source.db").string(), true},
      {source, (dir_ / "hard.db").string(), true},
      {source, "Driver=SQLite;Database=" + source, true},
      {source, (dir_ / "target.db").string(), false},
      {"Driver=ODBC Driver 18 for SQL Server;Server=db1;Database=Payroll;UID=a;PWD=x",
       "Driver=ODBC Driver 18 for SQL Server;SERVER=DB1;database=payroll;Trusted_Connection=yes",
       true},
      {"Driver=ODBC Driver 18 for SQL Server;Server=db1;Database=Payroll",
       "Driver=ODBC Driver 18 for SQL Server;Server=db1;Database=Payroll2", false},
      {"Driver=ODBC Driver 18 for SQL Server;Server=db1;Database=Payroll",
       "Driver=ODBC Driver 18 for SQL Server;Server=db2;Database=Payroll", false},
      // Without a database name the server's default is not known: not refused.
      {"DSN=payroll", "DSN=payroll", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.target);
    Database from = ResolveDatabase(c.source), to = ResolveDatabase(c.target);
    if (c.same) {
      try {
        RequireDistinctDatabases(from, to);
        ADD_FAILURE() << "not found to be the same";
      } catch (const com::Error& e) {
        EXPECT_NE(e.description().find("are the same database; nothing was written"),
                  std::string::npos);
        // The refusal quotes the databases but must not repeat the password from the source
        // connect string.
        EXPECT_EQ(e.description().find("PWD=x"), std::string::npos);
      }
    } else {
      EXPECT_NO_THROW(RequireDistinctDatabases(from, to));
    }
  }
}

TEST_F(TargetAccessTest, OnlyTheEmbeddedDriverIsToldToWriteNothing) {
  // Only the embedded driver's connect string gets ";Mode=Read" added inside the braces; one that
  // already sets Mode=ReadWrite, or one for a SQL Server driver, comes back unchanged.
  EXPECT_EQ(ReadOnlyDsn(Dsn("source.db")),
            "ConnectString={" + ConnectString("source.db") + ";Mode=Read};Language=CHS");
  for (const std::string& dsn :
       {"ConnectString={" + ConnectString("source.db") + ";Mode=ReadWrite};Language=CHS",
        std::string("ConnectString={Driver={ODBC Driver 18 for SQL Server};Server=a;Database=b};"
                    "Language=CHS")})
    EXPECT_EQ(ReadOnlyDsn(dsn), dsn);
}

}  // namespace
}  // namespace impexp::transfer
