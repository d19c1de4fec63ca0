#pragma once
// The catalog views SQL Server offers in every database, as the embedded database
// answers them: INFORMATION_SCHEMA.TABLES and INFORMATION_SCHEMA.COLUMNS, sys.tables and
// sys.columns (the columns callers use most). Each view is a table of the catalog, with
// the columns and types SQL Server documents, and the SQLite query that gives its rows
// from the database's own schema; that query calls the driver's catalog functions
// (sqlite/catalog_functions.h).
#include <string>
#include <string_view>

#include "platform/ado/tsql/catalog.h"

namespace impexp::ado::tsql {

struct SystemView {
  std::string schema;  // "INFORMATION_SCHEMA", "sys"
  CatalogTable table;  // named as a query exposes it: "TABLES", "columns"
  std::string sqlite_query;
};

// The view `schema`.`name` names, in any letter case; nullptr when there is none.
const SystemView* FindSystemView(std::string_view schema, std::string_view name);

// The view whose catalog table `table` is; nullptr for any other table.
const SystemView* SystemViewOf(const CatalogTable* table);

}  // namespace impexp::ado::tsql
