#pragma once
// The one place where SQLite failures become com::Error: number kErrDatabase, source
// "impexp.SQLite", the database's message followed by the statement it concerns, and
// the database code (origin kSqlite): SQLite's extended result code, and the SQL Server
// message number when the driver's emulation raised SQL Server's error.
// Internal to the SQLite driver.
#include <initializer_list>
#include <string>
#include <string_view>

struct sqlite3;

#include "platform/ado/session.h"

namespace impexp::ado::sqlite {

inline constexpr char kSqliteSource[] = "impexp.SQLite";

// The check of every SQLite return code: returns `rc` when it is one of `accepted`
// (SQLITE_OK unless said otherwise; a step passes {SQLITE_ROW, SQLITE_DONE}), else
// throws the error that `db` reports for `statement`.
int CheckSqlite(sqlite3* db, int rc, std::string_view statement,
                std::initializer_list<int> accepted = {0});

// SQLite's message in SQL Server's words where SQL Server's differ and mean the same
// ("no such column: FNumbr" is "Invalid column name 'FNumbr'."); others as they are.
// A message of the driver's SQL functions ("Msg 8134: Divide by zero error
// encountered.", NumberedMessage) comes without its number.
std::string SqlServerMessage(std::string_view message);

// The SQL Server message number that SqlServerMessage(message) stands for: the
// number a SQL function carried, 207 for a column SQLite does not know; 0 for none.
int SqlServerNumber(std::string_view message);

// Throws the error that `db` reports for `statement`, in SQL Server's words, with
// SQLite's extended result code (and the SQL Server number the message carries).
[[noreturn]] void ThrowSqliteError(sqlite3* db, std::string_view statement);
// Throws the driver's own error: `message` about `statement`, with the SQL Server
// message number that the emulation raised (0 when none) and the SQLite result code
// SQLite gives for the same failure (0 when SQLite never saw it).
[[noreturn]] void ThrowError(std::string_view message, std::string_view statement,
                             int sql_server_number = 0, int sqlite_code = 0);

// Runs `sql` (one or more SQLite statements, no result wanted); throws on failure.
void ExecSqlite(sqlite3* db, const std::string& sql);

}  // namespace impexp::ado::sqlite
