#pragma once
// Column rules: per table, one AFTER INSERT and one AFTER UPDATE trigger that make the
// stored values what SQL Server would store, from the declared column types:
// datetime texts in the form "YYYY-MM-DD HH:MM:SS.fff" ('' is 1900-01-01), whole
// numbers truncated and range-checked, bit as 0/1, money rounded to four places,
// '' in a number column as 0; a value the column cannot take (a text that is no date,
// 'abc' in an int column, a text longer than its nvarchar length) fails the statement
// with SQL Server's message. The triggers call tsql_check and tsql_convert
// (tsql_functions.h). Internal to the SQLite driver.
#include <string>
#include <string_view>

struct sqlite3;

namespace impexp::ado::sqlite {

// Creates (or re-creates, after a column was added) the rule triggers of `table`.
// Throws com::Error when the table does not exist or a statement fails.
void InstallColumnRules(sqlite3* db, std::string_view table);

// InstallColumnRules for every table of the database.
void InstallAllColumnRules(sqlite3* db);

}  // namespace impexp::ado::sqlite
