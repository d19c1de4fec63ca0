#include "platform/ado/tsql/system_views.h"

#include <vector>

#include "platform/text/strings.h"

namespace impexp::ado::tsql {

namespace {

// The tables and views of the database, never SQLite's own.
constexpr const char* kObjects =
    " FROM main.sqlite_master m WHERE m.type IN ('table', 'view')"
    " AND lower(substr(m.name, 1, 7)) <> 'sqlite_'";
constexpr const char* kObjectColumns =
    " FROM main.sqlite_master m JOIN pragma_table_info(m.name, 'main') c"
    " WHERE m.type IN ('table', 'view') AND lower(substr(m.name, 1, 7)) <> 'sqlite_'";

// A fact of a column's type (catalog_functions.h) under the view's column name.
std::string TypeFact(const char* fact, const char* as) {
  // Reads alias c, so it only works in a query ending in kObjectColumns; TypeFact("data_type",
  // "DATA_TYPE") gives tsql_column_type(c.type, 'data_type') AS DATA_TYPE.
  return std::string("tsql_column_type(c.type, '") + fact + "') AS " + as;
}

// SQL Server keeps a default as text in parentheses, a number's in two: ((0)), ('').
constexpr const char* kDefault =
    "CASE WHEN c.dflt_value IS NULL THEN NULL"
    " WHEN c.dflt_value GLOB '[0-9]*' OR c.dflt_value GLOB '-[0-9]*'"
    " THEN '((' || c.dflt_value || '))' ELSE '(' || c.dflt_value || ')' END";
// A key column holds no NULL, whatever SQLite would let it hold.
constexpr const char* kNullable = "NOT (c.\"notnull\" OR c.pk > 0)";

// Object and column names in SQL Server's catalog views are nvarchar(128).
SqlType Name() { return Text(TypeKind::kNVarChar, 128); }

// The order the views are pushed here is the order FindSystemView searches them.
std::vector<SystemView> MakeViews() {
  std::vector<SystemView> views;
  // Every table gets schema 'dbo'; sqlite_master type 'view' reports VIEW, and 'table', the only
  // other type kObjects lets through, reports BASE TABLE. COLLATE TSQL makes comparisons of these
  // names outside the view use the TSQL collation.
  views.push_back(SystemView{
      "INFORMATION_SCHEMA",
      {"TABLES",
       {{"TABLE_CATALOG", Name()},
        {"TABLE_SCHEMA", Name()},
        {"TABLE_NAME", Name()},
        {"TABLE_TYPE", Text(TypeKind::kVarChar, 10)}}},
      std::string("SELECT tsql_database_name() AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA,"
                  " m.name COLLATE TSQL AS TABLE_NAME,"
                  " CASE m.type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END AS TABLE_TYPE") +
          kObjects});
  views.push_back(SystemView{
      "INFORMATION_SCHEMA",
      {"COLUMNS",
       {{"TABLE_CATALOG", Name()},
        {"TABLE_SCHEMA", Name()},
        {"TABLE_NAME", Name()},
        {"COLUMN_NAME", Name()},
        {"ORDINAL_POSITION", Simple(TypeKind::kInt)},
        {"COLUMN_DEFAULT", Text(TypeKind::kNVarChar, 4000)},
        {"IS_NULLABLE", Text(TypeKind::kVarChar, 3)},
        {"DATA_TYPE", Name()},
        {"CHARACTER_MAXIMUM_LENGTH", Simple(TypeKind::kInt)},
        {"CHARACTER_OCTET_LENGTH", Simple(TypeKind::kInt)},
        {"NUMERIC_PRECISION", Simple(TypeKind::kTinyInt)},
        {"NUMERIC_PRECISION_RADIX", Simple(TypeKind::kSmallInt)},
        {"NUMERIC_SCALE", Simple(TypeKind::kInt)},
        {"DATETIME_PRECISION", Simple(TypeKind::kSmallInt)},
        {"CHARACTER_SET_CATALOG", Name()},
        {"CHARACTER_SET_SCHEMA", Name()},
        {"CHARACTER_SET_NAME", Name()},
        {"COLLATION_CATALOG", Name()},
        {"COLLATION_SCHEMA", Name()},
        {"COLLATION_NAME", Name()},
        {"DOMAIN_CATALOG", Name()},
        {"DOMAIN_SCHEMA", Name()},
        {"DOMAIN_NAME", Name()}}},
      "SELECT tsql_database_name() AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA,"
      " m.name COLLATE TSQL AS TABLE_NAME, c.name COLLATE TSQL AS COLUMN_NAME,"
      " c.cid + 1 AS ORDINAL_POSITION, " +
          std::string(kDefault) + " AS COLUMN_DEFAULT, CASE WHEN " + kNullable +
          " THEN 'YES' ELSE 'NO' END AS IS_NULLABLE, " + TypeFact("data_type", "DATA_TYPE") + ", " +
          TypeFact("char_length", "CHARACTER_MAXIMUM_LENGTH") + ", " +
          TypeFact("octet_length", "CHARACTER_OCTET_LENGTH") + ", " +
          TypeFact("numeric_precision", "NUMERIC_PRECISION") + ", " +
          TypeFact("numeric_radix", "NUMERIC_PRECISION_RADIX") + ", " +
          TypeFact("numeric_scale", "NUMERIC_SCALE") + ", " +
          TypeFact("datetime_precision", "DATETIME_PRECISION") +
          ", CASE WHEN tsql_column_type(c.type, 'character_set') IS NULL THEN NULL"
          " ELSE 'master' END AS CHARACTER_SET_CATALOG, NULL AS CHARACTER_SET_SCHEMA, " +
          TypeFact("character_set", "CHARACTER_SET_NAME") +
          ", NULL AS COLLATION_CATALOG, NULL AS COLLATION_SCHEMA, " +
          TypeFact("collation", "COLLATION_NAME") +
          ", NULL AS DOMAIN_CATALOG, NULL AS DOMAIN_SCHEMA, NULL AS DOMAIN_NAME" + kObjectColumns});
  // Lists tables only, while the two column views also cover views. object_id is the sqlite_master
  // rowid, the same number sys.columns gives as object_id, so the two join; type is 'U ' padded to
  // its char(2) width.
  views.push_back(
      SystemView{"sys",
                 {"tables",
                  {{"name", Name()},
                   {"object_id", Simple(TypeKind::kInt)},
                   {"principal_id", Simple(TypeKind::kInt)},
                   {"schema_id", Simple(TypeKind::kInt)},
                   {"parent_object_id", Simple(TypeKind::kInt)},
                   {"type", Text(TypeKind::kChar, 2)},
                   {"type_desc", Text(TypeKind::kNVarChar, 60)},
                   {"is_ms_shipped", Simple(TypeKind::kBit)}}},
                 "SELECT m.name COLLATE TSQL AS name, m.rowid AS object_id, NULL AS principal_id,"
                 " 1 AS schema_id, 0 AS parent_object_id, 'U ' COLLATE TSQL AS type,"
                 " 'USER_TABLE' COLLATE TSQL AS type_desc, 0 AS is_ms_shipped"
                 " FROM main.sqlite_master m WHERE m.type = 'table'"
                 " AND lower(substr(m.name, 1, 7)) <> 'sqlite_'"});
  // user_type_id repeats the system type fact. is_identity holds only for the column with pk = 1
  // in a table whose CREATE text contains AUTOINCREMENT in any letter case.
  views.push_back(SystemView{
      "sys",
      {"columns",
       {{"object_id", Simple(TypeKind::kInt)},
        {"name", Name()},
        {"column_id", Simple(TypeKind::kInt)},
        {"system_type_id", Simple(TypeKind::kTinyInt)},
        {"user_type_id", Simple(TypeKind::kInt)},
        {"max_length", Simple(TypeKind::kSmallInt)},
        {"precision", Simple(TypeKind::kTinyInt)},
        {"scale", Simple(TypeKind::kTinyInt)},
        {"collation_name", Name()},
        {"is_nullable", Simple(TypeKind::kBit)},
        {"is_identity", Simple(TypeKind::kBit)},
        {"is_computed", Simple(TypeKind::kBit)}}},
      "SELECT m.rowid AS object_id, c.name COLLATE TSQL AS name, c.cid + 1 AS column_id, " +
          TypeFact("system_type_id", "system_type_id") + ", " +
          TypeFact("system_type_id", "user_type_id") + ", " + TypeFact("max_length", "max_length") +
          ", " + TypeFact("precision", "precision") + ", " + TypeFact("scale", "scale") + ", " +
          TypeFact("collation", "collation_name") + ", " + kNullable +
          " AS is_nullable, c.pk = 1 AND instr(upper(m.sql), 'AUTOINCREMENT') > 0 AS is_identity,"
          " 0 AS is_computed" +
          kObjectColumns});
  return views;
}

// A function-local static builds the list on the first call, so the pointers the lookups return
// stay valid for the rest of the program.
const std::vector<SystemView>& Views() {
  static const std::vector<SystemView> views = MakeViews();
  return views;
}

}  // namespace

// Both parts are compared ignoring ASCII case, so ("information_schema", "tables") finds
// INFORMATION_SCHEMA.TABLES.
const SystemView* FindSystemView(std::string_view schema, std::string_view name) {
  for (const SystemView& view : Views())
    if (text::EqualsIgnoringAsciiCase(view.schema, schema) &&
        text::EqualsIgnoringAsciiCase(view.table.name, name))
      return &view;
  return nullptr;
}

// Matches by address, so it only finds a CatalogTable held in the static list, never a copy of
// one.
const SystemView* SystemViewOf(const CatalogTable* table) {
  for (const SystemView& view : Views())
    if (&view.table == table) return &view;
  return nullptr;
}

}  // namespace impexp::ado::tsql
