#pragma once
// What the front-end knows of a database: its tables (and views) with their columns and
// the SQL Server type of each. Filled by the driver from the database's schema; the
// front-end itself reads no database.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/tsql/sql_type.h"

namespace impexp::ado::tsql {

struct CatalogColumn {
  std::string name;  // as the database spells it
  SqlType type;
  bool identity = false;  // numbered by the database when an insert leaves it out
};

struct CatalogTable {
  std::string name;  // as the database spells it
  std::vector<CatalogColumn> columns;

  // The column named `name` in any letter case, or nullptr.
  const CatalogColumn* FindColumn(std::string_view name) const;
};

struct Catalog {
  std::vector<CatalogTable> tables;

  // The table named `name` in any letter case, or nullptr.
  const CatalogTable* FindTable(std::string_view name) const;
};

}  // namespace impexp::ado::tsql
