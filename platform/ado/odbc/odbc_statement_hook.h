#pragma once
// A swap point of the ODBC driver for its tests: a server name other than the one the
// database reports, and a look at (or a stand-in for) every command text before it
// reaches SQLExecDirect. The recording fake server of the tests
// (tests/support/odbc_fake_server.h) plugs in here; nothing in the library sets it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace impexp::ado::odbc {

struct StatementHook {
  // Reported instead of the database's SQL_DBMS_NAME when not empty: it chooses how
  // the session treats its statements ("Microsoft SQL Server": every text unchanged).
  std::string server_name;
  // Sees every command text the session is about to hand to SQLExecDirect. Returns true
  // when the text counts as run without reaching the driver (no result, no rows
  // changed); false lets the driver run it.
  std::function<bool(std::string_view text)> exec;
  // When set, a text that `exec` lets through reaches the driver in this form instead:
  // a SQLite file standing in for SQL Server needs N'...' written as '...'.
  std::function<std::string(std::string_view text)> translate;
};

// ODBC sessions opened from now on on this thread use `hook` (for their whole life);
// null for none. Returns the hook it replaces.
std::shared_ptr<const StatementHook> SwapStatementHook(std::shared_ptr<const StatementHook> hook);

// The hook that sessions opened now on this thread use, or null.
std::shared_ptr<const StatementHook> CurrentStatementHook();

}  // namespace impexp::ado::odbc
