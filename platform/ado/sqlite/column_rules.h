#pragma once
// Column rules: per table, one AFTER INSERT and one AFTER UPDATE trigger that make the
// stored values what SQL Server would store, from the declared column types:
// datetime texts in the form "YYYY-MM-DD HH:MM:SS.fff" ('' is 1900-01-01), whole
// numbers truncated and range-checked, bit as 0/1, money rounded to four places,
// '' in a number column as 0; a value the column cannot take (a text that is no date,
// 'abc' in an int column, a text longer than its nvarchar length) fails the statement
// with SQL Server's message. The triggers call tsql_check and tsql_convert
// (tsql_functions.h). Internal to the drivers that reach SQLite files (embedded, ODBC).
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace impexp::ado::sqlite {

// A column as pragma_table_info reports it.
struct DeclaredColumn {
  std::string name;
  std::string type;  // the declared type ("NVARCHAR(80)", "DATETIME TEXT", "INTEGER")
  bool primary_key = false;
};

// The statements that drop the rule triggers of `table` (spelled as the database
// spells it) and create them anew for `columns`, in the order to run them. Needs no
// connection: every driver that reaches an SQLite file runs the same statements.
std::vector<std::string> ColumnRuleStatements(std::string_view table,
                                              const std::vector<DeclaredColumn>& columns);

// Creates (or re-creates, after a column was added) the rule triggers of `table`.
// Throws com::Error when the table does not exist or a statement fails.
void InstallColumnRules(sqlite3* db, std::string_view table);

// The datetime columns of `table` (any spelling) whose values its rule trigger for
// INSERT (`on_insert`) or UPDATE converts to their stored form: a value written there
// in that form already leaves the trigger nothing to rewrite. Names as declared; empty
// when the table or its trigger does not exist.
std::vector<std::string> RuleConvertedDateColumns(sqlite3* db, std::string_view table,
                                                  bool on_insert);

// InstallColumnRules for every table of the database.
void InstallAllColumnRules(sqlite3* db);

}  // namespace impexp::ado::sqlite
