#include "platform/ado/sqlite/sqlite_database.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "impexp/error.h"
#include "platform/ado/sqlite/column_rules.h"
#include "platform/ado/sqlite/identity_columns.h"
#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/sqlite/tsql_functions.h"

namespace impexp::ado::sqlite {

namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 10000;

// The reason SQLite gives, with the operating system's when there is one.
std::string Reason(sqlite3* db) {
  std::string why = db ? sqlite3_errmsg(db) : "out of memory";
  int system_error = db ? sqlite3_system_errno(db) : 0;
  if (system_error != 0) why += std::string(" (") + std::strerror(system_error) + ")";
  return why;
}

// `code` is SQLite's result code for the failure, or the one SQLite gives for a failure
// the driver finds first (SQLITE_CANTOPEN for a file that is not there); 0 for a refusal
// of the driver's own.
[[noreturn]] void Fail(const std::string& verb, const std::string& path, const std::string& why,
                       int code) {
  ThrowError(verb + " database \"" + path + "\": " + why, {}, 0, code);
}

[[noreturn]] void Fail(const std::string& verb, const std::string& path, sqlite3* db) {
  Fail(verb, path, Reason(db), db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
}

void CheckFolder(const std::string& verb, const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  std::error_code ec;
  if (!parent.empty() && !fs::is_directory(parent, ec))
    Fail(verb, path, "the folder \"" + parent.string() + "\" does not exist", SQLITE_CANTOPEN);
}

// Settings of the library itself, made before its first connection. SQLite counts the
// memory it holds under a global mutex on every allocation unless told not to; the
// driver never asks for those figures. (Where SQLite was started already, by an ODBC
// driver in the same process, sqlite3_config refuses and nothing changes.)
void ConfigureLibraryOnce() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

// Everything a connection to a payroll database needs, on a freshly opened handle.
void Configure(sqlite3* db, const std::string& verb, const std::string& path) {
  sqlite3_extended_result_codes(db, 1);
  if (RegisterTsqlFunctions(db) != SQLITE_OK) Fail(verb, path, db);
  // No statement may load a shared library (load_extension() in a filter would run it).
  // A double-quoted name is an identifier, as in T-SQL: SQLite would otherwise take
  // "FNumbr" for a text when no column has that name.
  for (int option :
       {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, SQLITE_DBCONFIG_DQS_DML, SQLITE_DBCONFIG_DQS_DDL})
    if (sqlite3_db_config(db, option, 0, nullptr) != SQLITE_OK) Fail(verb, path, db);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // The first statement reads the file: a file that is no database fails here.
  for (const char* pragma :
       {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=OFF"})
    if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
      Fail(verb, path, sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

void RemoveDatabaseFiles(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix, ec);
}

}  // namespace

void StatementFinalizer::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

void DatabaseCloser::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

// Refuses `path` when it or a file SQLite keeps beside it is a symbolic link. The
// database file itself is opened with SQLITE_OPEN_NOFOLLOW as well, which leaves no gap
// between this look and the open; the others are created later by name.
void RefuseLinks(const std::string& verb, const std::string& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::error_code ec;
    const fs::path file = path + suffix;
    if (!fs::is_symlink(fs::symlink_status(file, ec))) continue;
    Fail(verb, path,
         *suffix ? "\"" + file.filename().string() + "\" beside it is a symbolic link"
                 : "it is a symbolic link",
         SQLITE_CANTOPEN_SYMLINK);
  }
}

DatabasePtr OpenDatabase(const std::string& path, bool refuse_links) {
  const std::string verb = "Cannot open";
  if (path.empty()) Fail(verb, path, "no database file is named (Database=...)", 0);
  if (path != ":memory:") {
    CheckFolder(verb, path);
    if (refuse_links) RefuseLinks(verb, path);
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) Fail(verb, path, "the file does not exist", SQLITE_CANTOPEN);
    if (fs::is_directory(status))
      Fail(verb, path, "it is a folder, not a database file", SQLITE_CANTOPEN_ISDIR);
  }
  ConfigureLibraryOnce();
  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (refuse_links) flags |= SQLITE_OPEN_NOFOLLOW;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  DatabasePtr db(raw);
  if (rc != SQLITE_OK) Fail(verb, path, raw);
  Configure(raw, verb, path);
  try {
    UpgradeIdentityTables(raw);
  } catch (const com::Error& e) {
    throw e.Rephrased(verb + " database \"" + path + "\": " + e.description());
  }
  return db;
}

void CreateSqliteDatabase(const std::string& path, std::string_view ddl) {
  const std::string verb = "Cannot create";
  if (path.empty()) Fail(verb, path, "no database file is named", 0);
  CheckFolder(verb, path);
  std::error_code ec;
  if (fs::exists(path, ec)) Fail(verb, path, "the file exists already", 0);
  try {
    ConfigureLibraryOnce();
    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    DatabasePtr db(raw);
    if (rc != SQLITE_OK) Fail(verb, path, raw);
    Configure(raw, verb, path);
    try {
      ExecSqlite(raw, "BEGIN IMMEDIATE");
      ExecSqlite(raw, std::string(ddl));
      InstallAllColumnRules(raw);
      ExecSqlite(raw, "COMMIT");
    } catch (const com::Error& e) {
      throw e.Rephrased(verb + " database \"" + path + "\": " + e.description());
    }
  } catch (const com::Error&) {
    RemoveDatabaseFiles(path);
    throw;
  }
}

}  // namespace impexp::ado::sqlite
