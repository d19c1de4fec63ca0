#include "platform/ado/odbc/odbc_statement_hook.h"

namespace impexp::ado::odbc {

namespace {
thread_local std::shared_ptr<const StatementHook> current_hook;
}

std::shared_ptr<const StatementHook> SwapStatementHook(std::shared_ptr<const StatementHook> hook) {
  current_hook.swap(hook);
  return hook;
}

std::shared_ptr<const StatementHook> CurrentStatementHook() { return current_hook; }

}  // namespace impexp::ado::odbc
