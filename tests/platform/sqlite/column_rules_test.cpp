// Installing column rules reports what went wrong: a table that is not there, and
// otherwise the database's own error (a locked or read-only file), never the one for
// the other.
#include "platform/ado/sqlite/column_rules.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>

#include "impexp/error.h"
#include "tests/platform/sqlite/sqlite_test_support.h"

namespace impexp::ado::sqlite {
namespace {

using testing::TempDir;

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DatabasePtr = std::unique_ptr<sqlite3, CloseDatabase>;

DatabasePtr Open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  DatabasePtr owned(db);
  EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db);
  return owned;
}

void Exec(sqlite3* db, const char* sql) {
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
}

// The error that installing the rules of `table` fails with; number 0 when none.
com::Error InstallError(sqlite3* db, const char* table) {
  try {
    InstallColumnRules(db, table);
  } catch (const com::Error& e) {
    return e;
  }
  return com::Error(0, "", "(no error)");
}

TEST(ColumnRulesTest, InstallReportsTheRealFailure) {
  TempDir dir;
  std::string path = dir.File("rules.db");
  DatabasePtr writer = Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  Exec(writer.get(), "CREATE TABLE t_rule (FDate DATETIME TEXT, FCount INT)");

  // The table exists: the rules go in.
  EXPECT_EQ(InstallError(writer.get(), "T_RULE").number(), 0);
  com::Error missing = InstallError(writer.get(), "t_missing");
  EXPECT_TRUE(missing.description().starts_with("no such table: t_missing"))
      << missing.description();
  EXPECT_EQ(missing.database_code().sqlite_code, SQLITE_ERROR);

  // Read-only: the database refuses the triggers.
  DatabasePtr reader = Open(path, SQLITE_OPEN_READONLY);
  com::Error read_only = InstallError(reader.get(), "t_rule");
  EXPECT_EQ(read_only.database_code().origin, com::DatabaseOrigin::kSqlite);
  EXPECT_EQ(read_only.database_code().sqlite_code, SQLITE_READONLY) << read_only.description();

  // Another connection holds the file: the lookup of the table fails with the lock, which
  // is what the caller must hear, not that the table is missing.
  DatabasePtr locker = Open(path, SQLITE_OPEN_READWRITE);
  Exec(locker.get(), "BEGIN EXCLUSIVE");
  com::Error locked = InstallError(writer.get(), "t_rule");
  EXPECT_EQ(locked.database_code().sqlite_code, SQLITE_BUSY) << locked.description();
  Exec(locker.get(), "ROLLBACK");
}

}  // namespace
}  // namespace impexp::ado::sqlite
