#include "platform/ado/sqlite/constraint_errors.h"

#include <sqlite3.h>

#include <vector>

#include "platform/ado/tsql/sql_server_messages.h"
#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

namespace {

using tsql::FormatMessage;
using tsql::NumberOf;
using tsql::SqlServerMessage;

constexpr std::string_view kUniqueFailed = "UNIQUE constraint failed: ";
constexpr std::string_view kIndexPrefix = "index ";
constexpr std::string_view kExistsSuffix = " already exists";

// The rows of a one-parameter query on `db` (the first `columns` columns as text); empty
// when it cannot run.
std::vector<std::vector<std::string>> Rows(sqlite3* db, const char* sql, std::string_view parameter,
                                           int columns) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return rows;
  sqlite3_bind_text(stmt, 1, parameter.data(), static_cast<int>(parameter.size()), SQLITE_STATIC);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string>& row = rows.emplace_back();
    for (int i = 0; i < columns; ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
  }
  sqlite3_finalize(stmt);
  return rows;
}

// The unique index of `table` over exactly `columns` (in order): its name and origin
// ("pk" a primary key, "u" a UNIQUE constraint, "c" CREATE UNIQUE INDEX); nullopt when
// there is none (a primary key that is the row id has no index).
std::optional<std::pair<std::string, std::string>> UniqueIndex(
    sqlite3* db, const std::string& table, const std::vector<std::string>& columns) {
  for (const auto& index :
       Rows(db, "SELECT name, origin FROM pragma_index_list(?1) WHERE \"unique\"", table, 2)) {
    std::vector<std::string> indexed;
    for (const auto& column :
         Rows(db, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno", index[0], 1))
      indexed.push_back(column[0]);
    if (indexed.size() != columns.size()) continue;
    bool same = true;
    for (size_t i = 0; i < columns.size(); ++i)
      same = same && text::EqualsIgnoringAsciiCase(indexed[i], columns[i]);
    if (same) return std::make_pair(index[0], index[1]);
  }
  return std::nullopt;
}

// "t.a, t.b": the table and its columns.
std::optional<SqlServerError> DuplicateKey(sqlite3* db, std::string_view list) {
  std::string table;
  std::vector<std::string> columns;
  for (std::string_view rest = list; !rest.empty();) {
    size_t comma = rest.find(", ");
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    size_t dot = item.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    table = std::string(item.substr(0, dot));
    columns.emplace_back(item.substr(dot + 1));
  }
  if (columns.empty()) return std::nullopt;
  std::string object = "dbo." + table;
  auto index = UniqueIndex(db, table, columns);
  if (index && index->second == "c")
    return SqlServerError{
        NumberOf(SqlServerMessage::kDuplicateKeyRow),
        FormatMessage(SqlServerMessage::kDuplicateKeyRow, {object, index->first})};
  // A primary key (the row id, or one with an index of its own) or a UNIQUE constraint:
  // SQL Server names such a constraint itself; the driver names it after its kind and
  // table.
  bool primary = !index || index->second == "pk";
  std::string constraint = (primary ? "PK_" : "UQ_") + table;
  return SqlServerError{
      NumberOf(SqlServerMessage::kDuplicateKey),
      FormatMessage(SqlServerMessage::kDuplicateKey,
                    {primary ? "PRIMARY KEY" : "UNIQUE KEY", constraint, object})};
}

// "index ix already exists": the table the index is on.
std::optional<SqlServerError> IndexExists(sqlite3* db, std::string_view name) {
  auto rows =
      Rows(db, "SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ?1", name, 1);
  if (rows.empty()) return std::nullopt;
  return SqlServerError{NumberOf(SqlServerMessage::kIndexExists),
                        FormatMessage(SqlServerMessage::kIndexExists, {name, "table", rows[0][0]})};
}

}  // namespace

std::optional<SqlServerError> ConstraintError(sqlite3* db, int code, std::string_view message) {
  if ((code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) &&
      message.starts_with(kUniqueFailed))
    return DuplicateKey(db, message.substr(kUniqueFailed.size()));
  if ((code & 0xff) == SQLITE_ERROR && message.starts_with(kIndexPrefix) &&
      message.ends_with(kExistsSuffix))
    return IndexExists(db,
                       message.substr(kIndexPrefix.size(),
                                      message.size() - kIndexPrefix.size() - kExistsSuffix.size()));
  return std::nullopt;
}

}  // namespace impexp::ado::sqlite
