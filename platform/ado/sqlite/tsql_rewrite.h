#pragma once
// The few T-SQL forms that SQLite lacks, recognised in a command text without
// changing what the caller sent: batches, IF [NOT] EXISTS (...) guards, SET TRANSACTION
// ISOLATION LEVEL, ALTER TABLE ... ADD with SQL Server types, N'...' strings; and
// simple parameterization (literals lifted out so that one prepared statement serves
// every text that differs only in its values). Internal to the SQLite driver.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace impexp::ado::sqlite {

enum class TokenKind {
  kSpace,       // blanks, tabs, line ends
  kComment,     // -- to the end of the line, or /* ... */
  kWord,        // keyword or plain identifier
  kQuotedName,  // "name" or [name]
  kString,      // 'text' ('' inside stands for '), N'text'
  kNumber,      // 12, 1.5, .5, 1e3, 0x1F
  kBlob,        // X'00FF'
  kOther,       // operators, punctuation, parameters
};

struct Token {
  TokenKind kind;
  std::string_view text;
};

// Splits `sql` into tokens; every character belongs to exactly one token. An
// unterminated quote or comment runs to the end of the text.
std::vector<Token> Tokenize(std::string_view sql);

// True when `token` is the word `word`, without regard to letter case.
bool IsWord(const Token& token, std::string_view word);

// The value of a string token: quotes removed, '' turned into '.
std::string StringValue(const Token& token);

// Offset of the first character outside blanks and comments; npos when there is none.
size_t SkipBlanksAndComments(std::string_view sql);
// The statement's first word (its verb: SELECT, IF, ALTER, ...), or "" when it does
// not begin with a word.
std::string_view FirstWord(std::string_view sql);
// ASCII comparison without regard to letter case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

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

}  // namespace impexp::ado::sqlite
