#pragma once
// A query the driver runs on its own connection (schema look-ups, upgrades), with its
// text kept for messages; every call is checked. Internal to the SQLite driver.
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/sqlite/sqlite_database.h"

namespace impexp::ado::sqlite {

class Query {
 public:
  Query(sqlite3* db, std::string sql) : db_(db), sql_(std::move(sql)) {
    sqlite3_stmt* stmt = nullptr;
    CheckSqlite(db_, sqlite3_prepare_v2(db_, sql_.c_str(), -1, &stmt, nullptr), sql_);
    stmt_.reset(stmt);
  }
  void Bind(int index, std::string_view text) {
    CheckSqlite(db_,
                sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT),
                sql_);
  }
  // True for a row, false when done; a failed step throws.
  bool Step() {
    return CheckSqlite(db_, sqlite3_step(stmt_.get()), sql_, {SQLITE_ROW, SQLITE_DONE}) ==
           SQLITE_ROW;
  }
  sqlite3_stmt* get() const { return stmt_.get(); }

 private:
  sqlite3* db_;
  std::string sql_;
  StatementPtr stmt_;
};

// The text of column `column` of the current row; "" for NULL.
inline std::string ColumnText(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace impexp::ado::sqlite
