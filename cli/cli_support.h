#pragma once
// What every verb of the command shares: naming a database, exit codes, errors.
#include <string>

#include "impexp/error.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/trace.h"
#include "transfer/database_name.h"

namespace impexp::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Databases are named and resolved as the engine does for every caller.
using transfer::Database;
using transfer::ResolveDatabase;
using transfer::SqliteConnectString;
using transfer::UsageError;

// " [SQLite 2067]": the database's code as an error line ends with it; "" when none.
std::string CodeSuffix(const com::DatabaseCode& code);

// Prints every statement sent on this thread to stderr while it lives (--trace).
class StderrTrace {
 public:
  StderrTrace();

 private:
  ado::TraceScope scope_;
};

}  // namespace impexp::cli
