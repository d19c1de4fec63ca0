#pragma once
// What every verb of the command shares: naming a database, exit codes, errors.
#include <stdexcept>
#include <string>

#include "platform/ado/connection_string.h"
#include "platform/ado/trace.h"

namespace impexp::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A database as the command's options name it: a file path, or a property string
// (anything containing "="), which is an sDsn when it has "ConnectString" and a plain
// connection string otherwise.
struct Database {
  std::string dsn;             // the sDsn handed to the component
  std::string connect_string;  // the connection string inside it
  std::string display;         // for messages: path or redacted connection string
};

// Throws UsageError for a path that cannot be written into an sDsn.
Database ResolveDatabase(const std::string& db_or_dsn, const std::string& language = "CHS");

// The embedded connection string for a database file (absolute path).
std::string SqliteConnectString(const std::string& path);

// A usage mistake the parser could not see (exit status 2).
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Prints every statement sent on this thread to stderr while it lives (--trace).
class StderrTrace {
 public:
  StderrTrace();

 private:
  ado::TraceScope scope_;
};

}  // namespace impexp::cli
