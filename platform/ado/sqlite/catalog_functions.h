#pragma once
// The SQL functions behind the embedded database's catalog views (tsql/system_views.h),
// which SQLite's own schema cannot answer alone:
//   tsql_column_type(declared, fact)  a fact of the SQL Server type that a column's
//                                     declared type stands for, as SQL Server's catalog
//                                     views give it: 'data_type' (the type's name),
//                                     'char_length', 'octet_length', 'numeric_precision',
//                                     'numeric_radix', 'numeric_scale', 'datetime_precision',
//                                     'character_set', 'collation' (as INFORMATION_SCHEMA
//                                     .COLUMNS), 'system_type_id', 'max_length', 'precision',
//                                     'scale' (as sys.columns); NULL where the view has none
//   tsql_database_name()              the database's name: its file's name without the
//                                     folder and the extension
struct sqlite3;

namespace impexp::ado::sqlite {

// Returns SQLITE_OK or the SQLite error code of the registration that failed.
int RegisterCatalogFunctions(sqlite3* db);

}  // namespace impexp::ado::sqlite
