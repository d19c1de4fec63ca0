#include "platform/ado/sqlite/identity_columns.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/sqlite/sqlite_query.h"
#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

namespace {

constexpr char kKeyDeclaration[] = "INTEGER PRIMARY KEY";
constexpr char kRebuilt[] = "impexp_identity_rebuild";

struct StaleTable {
  std::string name;  // as the database spells it
  std::string sql;   // its CREATE TABLE text
};

// Where `needle` (upper case) starts in `haystack` without regard to ASCII letter case.
size_t FindIgnoringCase(const std::string& haystack, std::string_view needle) {
  std::string upper = text::AsciiUpper(haystack);
  return upper.find(needle);
}

std::vector<StaleTable> StaleTables(sqlite3* db) {
  std::vector<StaleTable> stale;
  Query query(db, "SELECT name, sql FROM sqlite_master WHERE type='table'");
  while (query.Step()) {
    StaleTable table{ColumnText(query.get(), 0), ColumnText(query.get(), 1)};
    bool listed = false;
    for (std::string_view name : IdentityTables())
      listed = listed || text::EqualsIgnoringAsciiCase(name, table.name);
    if (listed && FindIgnoringCase(table.sql, kKeyDeclaration) != std::string::npos &&
        FindIgnoringCase(table.sql, "AUTOINCREMENT") == std::string::npos)
      stale.push_back(std::move(table));
  }
  return stale;
}

// The table's CREATE TABLE text under the name kRebuilt, its key with AUTOINCREMENT.
std::string RebuiltDeclaration(const StaleTable& table) {
  std::string sql = table.sql;
  size_t key = FindIgnoringCase(sql, kKeyDeclaration) + std::string_view(kKeyDeclaration).size();
  sql.insert(key, " AUTOINCREMENT");
  return std::string("CREATE TABLE ") + kRebuilt + " " + sql.substr(sql.find('('));
}

// SQLite cannot add AUTOINCREMENT to a table: a new one takes the rows (and with them
// the largest id as its sequence's start), the old one goes, and its indexes and
// triggers are made again under their own texts.
void Rebuild(sqlite3* db, const StaleTable& table) {
  std::vector<std::string> dependents;
  {
    Query query(db,
                "SELECT sql FROM sqlite_master WHERE tbl_name=?1 AND type IN ('index', "
                "'trigger') AND sql IS NOT NULL ORDER BY type");
    query.Bind(1, table.name);
    while (query.Step()) dependents.push_back(ColumnText(query.get(), 0));
  }
  std::string name = text::QuoteDoubled(table.name);
  ExecSqlite(db, RebuiltDeclaration(table));
  ExecSqlite(db, std::string("INSERT INTO ") + kRebuilt + " SELECT * FROM " + name);
  ExecSqlite(db, "DROP TABLE " + name);
  ExecSqlite(db, std::string("ALTER TABLE ") + kRebuilt + " RENAME TO " + name);
  for (const std::string& sql : dependents) ExecSqlite(db, sql);
}

}  // namespace

const std::vector<std::string_view>& IdentityTables() {
  static const std::vector<std::string_view> tables = {
      "t_PA_Item",   "t_PA_ItemRef", "t_Pa_ItemRefType", "t_PAItem",
      "t_PANewData", "t_pa_TaxPama", "t_pa_TaxPaItem"};
  return tables;
}

void UpgradeIdentityTables(sqlite3* db) {
  if (StaleTables(db).empty()) return;
  ExecSqlite(db, "BEGIN IMMEDIATE");
  try {
    // Another connection may have upgraded the file between the look and the lock.
    for (const StaleTable& table : StaleTables(db)) Rebuild(db, table);
    ExecSqlite(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace impexp::ado::sqlite
