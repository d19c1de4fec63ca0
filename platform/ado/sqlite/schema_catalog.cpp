#include "platform/ado/sqlite/schema_catalog.h"

#include <sqlite3.h>

#include <string>

#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/sqlite/sqlite_database.h"

namespace impexp::ado::sqlite {

namespace {

std::string Text(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

StatementPtr PrepareOrThrow(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  CheckSqlite(db, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), sql);
  return StatementPtr(stmt);
}

}  // namespace

// One statement for the whole schema: the tables' columns beside each table's text,
// whose AUTOINCREMENT marks the key the database numbers (identity_columns.h). SQLite's
// own tables (sqlite_master, sqlite_sequence, ...) are no tables SQL Server has: a
// statement naming them fails as it would there.
const char kCatalogQuery[] =
    "SELECT m.name, c.name, c.type, c.pk, instr(upper(m.sql), 'AUTOINCREMENT') > 0 "
    "FROM sqlite_master m JOIN pragma_table_info(m.name) c "
    "WHERE m.type IN ('table', 'view') AND lower(substr(m.name, 1, 7)) <> 'sqlite_' "
    "ORDER BY m.name, c.cid";

void AddCatalogRow(tsql::Catalog& catalog, const std::string& table, std::string column,
                   std::string_view declared_type, bool key, bool numbered) {
  if (catalog.tables.empty() || catalog.tables.back().name != table)
    catalog.tables.push_back(tsql::CatalogTable{table, {}});
  catalog.tables.back().columns.push_back(tsql::CatalogColumn{
      std::move(column), tsql::TypeOfDeclaredColumn(declared_type), key && numbered});
}

tsql::Catalog ReadCatalog(sqlite3* db) {
  StatementPtr stmt = PrepareOrThrow(db, kCatalogQuery);
  tsql::Catalog catalog;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
    AddCatalogRow(catalog, Text(stmt.get(), 0), Text(stmt.get(), 1), Text(stmt.get(), 2),
                  sqlite3_column_int(stmt.get(), 3) == 1, sqlite3_column_int(stmt.get(), 4) != 0);
  CheckSqlite(db, rc, kCatalogQuery, {SQLITE_DONE});
  return catalog;
}

int SchemaVersion(sqlite3* db) {
  StatementPtr stmt = PrepareOrThrow(db, kSchemaVersionQuery);
  CheckSqlite(db, sqlite3_step(stmt.get()), kSchemaVersionQuery, {SQLITE_ROW});
  return sqlite3_column_int(stmt.get(), 0);
}

}  // namespace impexp::ado::sqlite
