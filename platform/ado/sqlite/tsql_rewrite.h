#pragma once
// The few T-SQL forms that SQLite lacks, recognised in a command text without
// changing what the caller sent: batches, IF [NOT] EXISTS (...) guards, SET TRANSACTION
// ISOLATION LEVEL, ALTER TABLE ... ADD with SQL Server types, N'...' strings; and
// simple parameterization (literals lifted out so that one prepared statement serves
// every text that differs only in its values). Internal to the SQLite driver; one source
// file per form (tsql_split_batch, tsql_statement_forms, tsql_alter_table,
// tsql_parameterize, tsql_assignments).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ado/tsql_lexer.h"

namespace impexp::ado::sqlite {

// The lexer is shared with the export filter guard (platform/ado/tsql_lexer.h).
using ado::FirstWord;
using ado::IsPunct;
using ado::IsSignificant;
using ado::IsWord;
using ado::SignificantTokens;
using ado::SkipBlanksAndComments;
using ado::StringValue;
using ado::Token;
using ado::Tokenize;
using ado::TokenKind;

// The statements of a batch, split at every ';' outside quotes and comments; pieces
// holding nothing but blanks and comments are dropped.
std::vector<std::string_view> SplitBatch(std::string_view sql);

// The first construct of `statement` that only SQLite knows (PRAGMA, VACUUM, ATTACH,
// DETACH, REINDEX, CREATE TRIGGER, CREATE VIRTUAL TABLE, CREATE TEMP[ORARY], INSERT OR ...,
// UPDATE OR ..., REPLACE INTO, ON CONFLICT, LIMIT n, GLOB, REGEXP, RETURNING,
// AUTOINCREMENT, pragma_ functions): its name and byte offset; nullopt when there is
// none. Quoted names, strings and comments never count.
struct SqliteOnlyConstruct {
  std::string name;
  size_t offset = 0;
};
std::optional<SqliteOnlyConstruct> FindSqliteOnlyConstruct(std::string_view statement);

// IF [NOT] EXISTS (query) statement
struct ExistsGuard {
  bool negated = false;
  std::string_view query;      // the text inside the parentheses
  std::string_view statement;  // everything after the closing parenthesis
};
std::optional<ExistsGuard> ParseExistsGuard(std::string_view statement);

// SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED | READ COMMITTED | REPEATABLE READ |
// SERIALIZABLE | SNAPSHOT: the level's words in upper case ("READ UNCOMMITTED").
std::optional<std::string> ParseSetIsolation(std::string_view statement);

// ALTER TABLE t ADD c type [...] [, c2 type2 ...] with SQL Server types, as the SQLite
// statements that add the same columns ("ALTER TABLE "t" ADD COLUMN "c" NVARCHAR(80)
// COLLATE TSQL"). Throws com::Error with SQL Server's message for a size or type that
// SQL Server rejects (nvarchar( 0), nvarchar(5000), an unknown type).
struct AlterTableAdd {
  std::string table;                    // as written, unquoted
  std::vector<std::string> columns;     // column names, unquoted
  std::vector<std::string> statements;  // one SQLite ALTER TABLE per column
};
std::optional<AlterTableAdd> ParseAlterTableAdd(std::string_view statement);

// A literal lifted out of a statement: an integer, a floating number or a text.
using Literal = std::variant<int64_t, double, std::string>;

struct Parameterized {
  std::string text;             // the statement to prepare, with ? in place of literals
  std::vector<Literal> values;  // the values to bind, in order
  bool cacheable = false;       // a query or data change (not DDL, not a pragma)
};
// Lifts the numeric and quoted literals out of a query or data-change statement where
// a bound value means exactly what the literal means: not in a select list (where the
// literal names the column), not in ORDER BY / GROUP BY (where a number is a column
// position), not in CAST types. Other statements come back unchanged but for N'...'
// strings, which become '...'. With `lift` false only the N'...' strings change.
Parameterized Parameterize(std::string_view statement, bool lift = true);

// The parameters of a parameterized INSERT INTO t (columns) VALUES (...) or UPDATE t
// SET ... that a column takes as they are: "?" in the place of column c, or "c = ?".
// Parameters are numbered from 1 in the order of their marks. nullopt for any other
// statement, and for a text with a numbered or named parameter (its marks would not
// count the parameters).
struct AssignedParameters {
  std::string table;                                 // unquoted
  std::vector<std::pair<int, std::string>> columns;  // parameter number, column (unquoted)
};
std::optional<AssignedParameters> FindAssignedParameters(std::string_view statement);

}  // namespace impexp::ado::sqlite
