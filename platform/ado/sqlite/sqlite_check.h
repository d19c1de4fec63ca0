#pragma once
// The one place where SQLite failures become com::Error: number kErrDatabase, source
// "impexp.SQLite", the database's message followed by the statement it concerns.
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
// The number stays kErrDatabase: the embedded driver carries no native error number.
std::string SqlServerMessage(std::string_view message);

// Throws the error that `db` reports for `statement`, in SQL Server's words.
[[noreturn]] void ThrowSqliteError(sqlite3* db, std::string_view statement);
[[noreturn]] void ThrowError(std::string_view message, std::string_view statement);

// Runs `sql` (one or more SQLite statements, no result wanted); throws on failure.
void ExecSqlite(sqlite3* db, const std::string& sql);

}  // namespace impexp::ado::sqlite
