/* Entry points of the loadable extension: SQLite looks for sqlite3_extension_init,
 * then for sqlite3_impexpsqliteext_init (made from the file name). Both register the
 * collations and functions of tsql_functions.h on the loading connection. */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

int impexp_register_tsql_functions(sqlite3* db);

#define IMPEXP_EXPORT __attribute__((visibility("default")))

IMPEXP_EXPORT int sqlite3_extension_init(sqlite3* db, char** error,
                                         const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  int rc = impexp_register_tsql_functions(db);
  if (rc != SQLITE_OK && error)
    *error = sqlite3_mprintf("impexp: cannot register the T-SQL collations and functions: %s",
                             sqlite3_errstr(rc));
  /* Once this extension is in, no statement on the connection may load another shared
   * library: a loader (the SQLite ODBC driver's LoadExt=) leaves load_extension() on. */
  if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, 0);
  /* A double-quoted name is an identifier, as in T-SQL: never a text when no column
   * has that name. */
  if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, 0);
  if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, 0);
  return rc;
}

IMPEXP_EXPORT int sqlite3_impexpsqliteext_init(sqlite3* db, char** error,
                                               const sqlite3_api_routines* api) {
  return sqlite3_extension_init(db, error, api);
}
