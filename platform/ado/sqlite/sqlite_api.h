#pragma once
// The SQLite C API for sources compiled into both the driver and the loadable
// extension: inside the extension every sqlite3_* call goes through the API table
// that the loading program hands over, so the extension works with whatever SQLite
// the sqlite3 shell or the ODBC driver carries.
#ifdef IMPEXP_SQLITE_EXTENSION_BUILD
#include <sqlite3ext.h>
extern "C" {
extern const sqlite3_api_routines* sqlite3_api;
}
#else
#include <sqlite3.h>
#endif
