#pragma once
// A swap point for tests of the ODBC driver: a server name other than the one the
// database reports, and a look at (or a stand-in for) every command text before it
// reaches SQLExecDirect. Internal to the ODBC driver and its tests.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace impexp::ado::odbc {

struct FakeServer {
  // Reported instead of the database's SQL_DBMS_NAME when not empty: it chooses how
  // the session treats its statements ("Microsoft SQL Server": every text unchanged).
  std::string server_name;
  // Sees every command text the session is about to hand to SQLExecDirect. Returns true
  // when the text counts as run without reaching the driver (no result, no rows
  // changed); false lets the driver run it.
  std::function<bool(std::string_view text)> exec;
};

// While the scope lives, ODBC sessions opened on this thread use `fake` (for their
// whole life).
class ScopedFakeServer {
 public:
  explicit ScopedFakeServer(FakeServer fake);
  ~ScopedFakeServer();
  ScopedFakeServer(const ScopedFakeServer&) = delete;
  ScopedFakeServer& operator=(const ScopedFakeServer&) = delete;

 private:
  std::shared_ptr<const FakeServer> previous_;
};

// The fake that sessions opened now on this thread use, or null.
std::shared_ptr<const FakeServer> CurrentFakeServer();

}  // namespace impexp::ado::odbc
