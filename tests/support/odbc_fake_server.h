#pragma once
// The recording fake server of the ODBC driver's tests: while a ScopedFakeServer lives,
// ODBC sessions opened on this thread report its server name and show it every command
// text first (the driver's statement hook, odbc_statement_hook.h).
#include "platform/ado/odbc/odbc_statement_hook.h"

namespace impexp::ado::odbc {

using FakeServer = StatementHook;

class ScopedFakeServer {
 public:
  explicit ScopedFakeServer(FakeServer fake)
      : previous_(SwapStatementHook(std::make_shared<const FakeServer>(std::move(fake)))) {}
  ~ScopedFakeServer() { SwapStatementHook(previous_); }
  ScopedFakeServer(const ScopedFakeServer&) = delete;
  ScopedFakeServer& operator=(const ScopedFakeServer&) = delete;

 private:
  std::shared_ptr<const FakeServer> previous_;
};

}  // namespace impexp::ado::odbc
