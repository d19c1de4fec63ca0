#include "impexp/error.h"

namespace impexp::com {

std::string DatabaseCode::Text() const {
  std::string text;
  auto add = [&text](const std::string& part) {
    if (!text.empty()) text += ", ";
    text += part;
  };
  if (!sql_state.empty()) add("SQLSTATE " + sql_state);
  if (native_error != 0) add("native " + std::to_string(native_error));
  if (sqlite_code != 0) add("SQLite " + std::to_string(sqlite_code));
  if (sql_server_number != 0) add("SQL Server " + std::to_string(sql_server_number));
  return text;
}

PendingError& Err() {
  thread_local PendingError pending;
  return pending;
}

}  // namespace impexp::com
