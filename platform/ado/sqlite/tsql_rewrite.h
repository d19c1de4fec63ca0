#pragma once
// The few T-SQL forms that SQLite lacks, recognised in a command text by its tokens:
// batches, IF [NOT] EXISTS (...) guards, SET TRANSACTION ISOLATION LEVEL, ALTER TABLE ...
// ADD with SQL Server types. The ODBC driver's path to SQLite
// (tsql_batch.h: ExecuteTsqlBatch) and the bench's replay read texts with them; the
// embedded driver compiles its texts from the syntax tree instead (batch_plan.h), and
// takes only AlterTableAddOf from here. Internal to the SQLite driver; one source file
// per form (tsql_split_batch, tsql_statement_forms, tsql_alter_table).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ado/sqlite/shape_key.h"
#include "platform/ado/tsql_lexer.h"

namespace impexp::ado::tsql {
struct Node;
}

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
// The same from a parsed ALTER TABLE ... ADD (a tsql::NodeKind::kAlterTableAdd node).
AlterTableAdd AlterTableAddOf(const tsql::Node& alter);
// A parsed CREATE TABLE (kCreateTable) as the SQLite statements that make the same table:
// `columns` empty, `statements` the CREATE TABLE with the driver's column types (an
// IDENTITY column is the table's AUTOINCREMENT row id; another declared key stays
// UNIQUE) and, for a seed other than 1, the sequence row that makes the first number the
// seed. Throws com::Error with SQL Server's message for what SQL Server refuses (2744,
// 2749, the type's) and a refusal for an increment other than 1.
AlterTableAdd CreateTableOf(const tsql::Node& create);

}  // namespace impexp::ado::sqlite
