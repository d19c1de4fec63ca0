#pragma once
// A database as a caller names it (the command's options, the Python module's arguments):
// a file path, or a property string. What every face of the engine resolves the same way.
#include <stdexcept>
#include <string>

namespace impexp::transfer {

// A database as the caller names it: a file path, or a property string (anything
// containing "="), which is an sDsn when it has "ConnectString" and a plain connection
// string otherwise.
struct Database {
  std::string dsn;             // the sDsn handed to the component
  std::string connect_string;  // the connection string inside it
  std::string display;         // for messages: path or redacted connection string
};

// A request that cannot be carried out as asked, found before anything is read or
// written (the command's usage mistakes, exit status 2).
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws UsageError for a path that cannot be written into an sDsn.
Database ResolveDatabase(const std::string& db_or_dsn, const std::string& language = "CHS");

// The embedded connection string for a database file (absolute path).
std::string SqliteConnectString(const std::string& path);

}  // namespace impexp::transfer
