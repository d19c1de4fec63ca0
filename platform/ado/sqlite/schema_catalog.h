#pragma once
// The catalog the T-SQL front-end binds names against, read from an SQLite database's
// schema: every table and view, each column with the SQL Server type its declared type
// stands for. Internal to the SQLite driver.
#include <string>
#include <string_view>

#include "platform/ado/tsql/catalog.h"

struct sqlite3;

namespace impexp::ado::sqlite {

// The tables and views of `db` as they stand now. Throws com::Error when the schema
// cannot be read.
tsql::Catalog ReadCatalog(sqlite3* db);

// The query ReadCatalog runs, for a driver that reaches the file another way (ODBC):
// per row a table's name, a column's name, its declared type, whether it is in the
// key (1) and whether the table numbers its key itself (AUTOINCREMENT, 1), tables in
// order. AddCatalogRow adds one such row to `catalog`.
extern const char kCatalogQuery[];
void AddCatalogRow(tsql::Catalog& catalog, const std::string& table, std::string column,
                   std::string_view declared_type, bool key, bool numbered);

// The query of SQLite's schema version, for such a driver.
inline constexpr char kSchemaVersionQuery[] = "PRAGMA schema_version";

// SQLite's schema version of `db`: it moves whenever the schema changes, so a catalog
// read at one version holds as long as the version does.
int SchemaVersion(sqlite3* db);

}  // namespace impexp::ado::sqlite
