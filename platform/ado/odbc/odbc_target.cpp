#include "platform/ado/odbc/odbc_target.h"

#include <filesystem>
#include <system_error>

#include "impexp/error.h"
#include "impexp/tovan_dictionary.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/odbc/classic_connection_string.h"
#include "platform/host/install_layout.h"

namespace impexp::ado::odbc {

namespace {

constexpr char kSource[] = "impexp.ODBC";

// `sqlite_code` is the result code SQLite gives for the same failure of a database
// file, 0 for a refusal of the connection string.
[[noreturn]] void Refuse(const std::string& message, int32_t sqlite_code = 0) {
  com::DatabaseCode code;
  code.origin = com::DatabaseOrigin::kOdbc;
  code.sqlite_code = sqlite_code;
  throw com::Error(com::kErrDatabase, kSource, message, std::move(code));
}

std::string Describe(const std::vector<ConnectionStringPair>& pairs) {
  auto value = [&](std::string_view key) { return FindConnectionValue(pairs, key).value_or(""); };
  std::string server = value("Server");
  if (server.empty()) server = value("Servername");
  std::string text;
  if (!server.empty()) {
    text = "server " + server;
    if (std::string port = value("Port"); !port.empty()) text += ", port " + port;
  } else if (std::string dsn = value("DSN"); !dsn.empty()) {
    text = "data source " + dsn;
  }
  if (std::string database = value("Database"); !database.empty())
    text += (text.empty() ? "database " : ", database ") + database;
  if (text.empty()) text = "the database";
  if (std::string driver = value("Driver"); !driver.empty()) text += " (driver " + driver + ")";
  return RedactMessage(text);
}

// Appends key=value unless the string sets the key already.
void AddDefault(std::string& text, const std::vector<ConnectionStringPair>& pairs,
                std::string_view key, std::string_view value) {
  if (FindConnectionValue(pairs, key)) return;
  while (!text.empty() && (text.back() == ' ' || text.back() == ';')) text.pop_back();
  text += ";" + std::string(key) + "=" + OdbcValue(value);
}

}  // namespace

bool IsSqliteOdbcDriver(std::string_view driver) {
  std::string folded = tovan::FoldCase(driver);
  return folded == "SQLITE3" || folded.find("SQLITE3ODBC") != std::string::npos;
}

std::string SqliteExtensionPath() { return host::SqliteExtensionFile().string(); }

OdbcTarget PrepareOdbcTarget(std::string_view connection_string) {
  OdbcTarget target;
  target.connection_string = std::string(connection_string);
  // A string that cannot be read to its end is refused before any part of it is used
  // or shown: an unclosed brace would carry the rest, a password too, into the server's
  // name.
  for (const ConnectionStringPiece& piece :
       TokenizeConnectionString(connection_string, ConnectionQuoting::kOdbc))
    if (!piece.readable)
      Refuse("Cannot open \"" + RedactConnectionString(connection_string) +
             "\": the value of the key \"" + piece.key +
             "\" is not closed where its piece ends (a '{' needs its '}')");
  auto pairs = ParseConnectionString(connection_string);
  if (auto provider = FindConnectionValue(pairs, "Provider")) {
    if (!IsSqlServerProvider(*provider))
      Refuse("The OLE DB provider \"" + *provider +
             "\" is not supported: give a SQL Server provider (SQLOLEDB, SQLNCLI, MSOLEDBSQL) "
             "or an ODBC connection string (Driver=...;... or DSN=...)");
    target.connection_string =
        MapClassicConnectionString(connection_string, SqlServerDriverSetting());
    pairs = ParseConnectionString(target.connection_string);
  }
  auto driver = FindConnectionValue(pairs, "Driver");
  if (!driver && !FindConnectionValue(pairs, "DSN") && !FindConnectionValue(pairs, "FILEDSN"))
    Refuse("Cannot open \"" + RedactConnectionString(connection_string) +
           "\": a connection string names Driver=SQLite (an impexp database file), an ODBC "
           "Driver or DSN, or a SQL Server OLE DB Provider");
  target.description = Describe(pairs);

  if (driver && IsSqliteOdbcDriver(*driver)) {
    target.sqlite_file = true;
    std::string path = FindConnectionValue(pairs, "Database").value_or("");
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.empty()) Refuse("Cannot open database \"\": no database file is named (Database=...)");
    // The driver would create a missing file (or say only "connect failed").
    if (path != ":memory:" && !fs::exists(path, ec))
      Refuse("Cannot open database \"" + path + "\": the file does not exist",
             com::kSqliteCantOpen);
    if (path != ":memory:" && !fs::is_regular_file(path, ec))
      Refuse("Cannot open database \"" + path + "\": it is not a database file");
    AddDefault(target.connection_string, pairs, "LoadExt", SqliteExtensionPath());
    AddDefault(target.connection_string, pairs, "NoCreat", "1");
    AddDefault(target.connection_string, pairs, "SyncPragma", "NORMAL");
  }
  return target;
}

}  // namespace impexp::ado::odbc
