/*
 * Keeps a registry of test drivers, keyed by driver name folded by tovan::FoldCase and guarded by
 * one mutex. OpenSession reads the connection string's Driver value and uses a matching registered
 * factory first; otherwise it opens the embedded SQLite driver or ODBC.
 */
#include "platform/ado/session.h"

#include <map>
#include <mutex>

#include "impexp/tovan_dictionary.h"
#include "platform/ado/connection_string.h"
#include "platform/text/utf8.h"

namespace impexp::ado {

namespace {
std::mutex drivers_mutex;
// A function-local static, built on first use, so registration works from any static initialiser.
std::map<std::string, ScopedDriver::Factory>& Drivers() {
  static std::map<std::string, ScopedDriver::Factory> drivers;
  return drivers;
}
}  // namespace

// Registering a name again replaces its factory, and destroying either scope removes the name.
ScopedDriver::ScopedDriver(std::string driver_name, Factory factory)
    : driver_name_(tovan::FoldCase(driver_name)) {
  std::lock_guard lock(drivers_mutex);
  Drivers()[driver_name_] = std::move(factory);
}

ScopedDriver::~ScopedDriver() {
  std::lock_guard lock(drivers_mutex);
  Drivers().erase(driver_name_);
}

namespace {
// Enough to recognise the statement; a long value in it would otherwise fill the message
// (and every log and page that shows it).
constexpr size_t kMaxStatementInMessage = 200;
}  // namespace

// "locked" with statement "SELECT 1" gives "locked (statement: SELECT 1)".
std::string DescribeFailure(std::string_view message, std::string_view statement) {
  std::string text(message);
  if (statement.empty()) return text;
  text += " (statement: ";
  if (statement.size() > kMaxStatementInMessage) {
    // Never inside a UTF-8 character.
    text += text::Utf8Prefix(statement, kMaxStatementInMessage);
    text += "\u2026";
  } else {
    text += statement;
  }
  text += ")";
  return text;
}

std::unique_ptr<Session> OpenSession(std::string_view connection_string) {
  auto driver = FindConnectionValue(ParseConnectionString(connection_string), "Driver");
  if (driver) {
    // The factory is copied under the lock and called after it is released, so a factory may
    // itself open sessions or register drivers.
    ScopedDriver::Factory factory;
    {
      std::lock_guard lock(drivers_mutex);
      auto it = Drivers().find(tovan::FoldCase(*driver));
      if (it != Drivers().end()) factory = it->second;
    }
    if (factory) return factory(connection_string);
  }
  if (IsEmbeddedConnectionString(connection_string)) return OpenSqliteSession(connection_string);
  return OpenOdbcSession(connection_string);
}

}  // namespace impexp::ado
