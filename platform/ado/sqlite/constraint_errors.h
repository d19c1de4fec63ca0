#pragma once
// SQLite's refusals of a duplicate key and of an index name already taken, told as SQL
// Server tells them: which constraint or index the duplicate broke is read from the
// database's own list of the table's indexes. Internal to the SQLite driver.
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace impexp::ado::sqlite {

struct SqlServerError {
  int number = 0;
  std::string message;
};

// SQL Server's error for SQLite's `message` (with extended result code `code`) on `db`:
// - "UNIQUE constraint failed: t.a, t.b": Msg 2627 for a primary key or UNIQUE
//   constraint, Msg 2601 for an index made by CREATE UNIQUE INDEX;
// - "index ix already exists": Msg 1913;
// nullopt for any other message.
std::optional<SqlServerError> ConstraintError(sqlite3* db, int code, std::string_view message);

}  // namespace impexp::ado::sqlite
