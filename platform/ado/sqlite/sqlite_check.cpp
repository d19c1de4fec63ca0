#include "platform/ado/sqlite/sqlite_check.h"

#include <sqlite3.h>

#include <optional>

#include "impexp/error.h"
#include "platform/ado/sqlite/constraint_errors.h"
#include "platform/ado/sqlite/tsql_values/tsql_type.h"
#include "platform/ado/tsql/sql_server_messages.h"

namespace impexp::ado::sqlite {

namespace {

constexpr std::string_view kNoSuchColumn = "no such column: ";
constexpr int kInvalidColumnName = NumberOf(tsql::SqlServerMessage::kInvalidColumnName);
// SQLite's parser holds a fixed depth of nesting, and an expression tree a fixed depth:
// what lies deeper is SQL Server's 191.
constexpr std::string_view kParserStackOverflow = "parser stack overflow";
constexpr std::string_view kTreeTooLarge = "Expression tree is too large";

bool TooDeep(std::string_view message) {
  return message == kParserStackOverflow || message.starts_with(kTreeTooLarge);
}

// The column of "no such column: FNumbr"; nullopt for another message or a qualified name
// ("no such column: d.FItemID" stays as it is: SQL Server's message depends on whether
// the qualifier names a table of the statement, which SQLite's message does not tell).
std::optional<std::string_view> UnknownColumn(std::string_view message) {
  if (!message.starts_with(kNoSuchColumn)) return std::nullopt;
  std::string_view name = message.substr(kNoSuchColumn.size());
  if (name.find('.') != std::string_view::npos) return std::nullopt;
  return name;
}

}  // namespace

int CheckSqlite(sqlite3* db, int rc, std::string_view statement,
                std::initializer_list<int> accepted) {
  for (int ok : accepted)
    if (rc == ok) return rc;
  ThrowSqliteError(db, statement);
}

std::string SqlServerMessage(std::string_view message) {
  message = ReadNumberedMessage(message).message;
  if (auto column = UnknownColumn(message))
    return tsql::FormatMessage(tsql::SqlServerMessage::kInvalidColumnName, {*column});
  if (TooDeep(message)) return tsql::FormatMessage(tsql::SqlServerMessage::kNestedTooDeeply, {});
  return std::string(message);
}

int SqlServerNumber(std::string_view message) {
  NumberedMessageParts parts = ReadNumberedMessage(message);
  if (parts.number != 0) return parts.number;
  if (TooDeep(message)) return NumberOf(tsql::SqlServerMessage::kNestedTooDeeply);
  return UnknownColumn(message) ? kInvalidColumnName : 0;
}

void ThrowSqliteError(sqlite3* db, std::string_view statement) {
  if (!db) ThrowError("out of memory", statement, 0, SQLITE_NOMEM);
  std::string message = sqlite3_errmsg(db);  // before the queries below replace it
  int code = sqlite3_extended_errcode(db);
  if (auto error = ConstraintError(db, code, message))
    ThrowError(error->message, statement, error->number, code);
  ThrowError(SqlServerMessage(message), statement, SqlServerNumber(message), code);
}

void ThrowError(std::string_view message, std::string_view statement, int sql_server_number,
                int sqlite_code) {
  com::DatabaseCode code;
  code.origin = com::DatabaseOrigin::kSqlite;
  code.sqlite_code = sqlite_code;
  code.sql_server_number = sql_server_number;
  throw com::Error(com::kErrDatabase, kSqliteSource, DescribeFailure(message, statement),
                   std::move(code));
}

void ExecSqlite(sqlite3* db, const std::string& sql) {
  CheckSqlite(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), sql);
}

}  // namespace impexp::ado::sqlite
