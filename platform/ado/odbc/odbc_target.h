#pragma once
// What the ODBC driver connects to: the connection string it hands to the driver
// manager, made from what the caller gave, and how messages name the database.
// Internal to the ODBC driver and its tests.
#include <string>
#include <string_view>

namespace impexp::ado::odbc {

struct OdbcTarget {
  std::string connection_string;  // for SQLDriverConnect; may hold a password
  std::string description;        // "server db1, port 1433, database Payroll"; no password
  bool sqlite_file = false;       // the SQLite ODBC driver on a database file
};

// The target of `connection_string`:
// - an OLE DB string of a SQL Server provider (Provider=SQLOLEDB;...) is mapped to an
//   ODBC string for the driver of SqlServerDriverSetting() (classic_connection_string.h);
// - an ODBC string (Driver=...;... or DSN=...;...) stays as it is, except that for the
//   SQLite3 driver the database file must exist and LoadExt=<the impexp extension>,
//   NoCreat=1 and SyncPragma=NORMAL are added when the string does not set them.
// Throws com::Error (kErrDatabase, "impexp.ODBC") for another OLE DB provider, a string
// that names no Driver, DSN or Provider, or a missing SQLite file; never shows a password.
OdbcTarget PrepareOdbcTarget(std::string_view connection_string);

// True when `driver` (a Driver value) is the SQLite3 ODBC driver: its name or library.
bool IsSqliteOdbcDriver(std::string_view driver);

// The loadable extension that gives an SQLite connection the T-SQL collations and
// functions (platform/ado/sqlite/tsql_functions.h), as installed or built beside the
// program (host/install_layout.h).
std::string SqliteExtensionPath();

}  // namespace impexp::ado::odbc
