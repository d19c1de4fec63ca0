#include "platform/ado/sqlite/sqlite_check.h"

#include <sqlite3.h>

#include "platform/com/error.h"

namespace impexp::ado::sqlite {

void ThrowSqliteError(sqlite3* db, std::string_view statement) {
  ThrowError(db ? sqlite3_errmsg(db) : "out of memory", statement);
}

void ThrowError(std::string_view message, std::string_view statement) {
  throw com::Error(com::kErrDatabase, kSqliteSource, DescribeFailure(message, statement));
}

void ExecSqlite(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    ThrowError(text, sql);
  }
}

}  // namespace impexp::ado::sqlite
