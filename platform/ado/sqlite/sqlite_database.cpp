#include "platform/ado/sqlite/sqlite_database.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "impexp/error.h"
#include "platform/ado/session.h"
#include "platform/ado/sqlite/column_rules.h"
#include "platform/ado/sqlite/identity_columns.h"
#include "platform/ado/sqlite/sqlite_check.h"
#include "platform/ado/sqlite/tsql_functions.h"

namespace impexp::ado::sqlite {

namespace {

namespace fs = std::filesystem;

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

// Everything a connection to a payroll database needs, on a freshly opened handle. A
// connection that must not write keeps the journal mode the file has and answers every
// write with SQLITE_READONLY.
void Configure(sqlite3* db, const std::string& verb, const std::string& path,
               bool read_only = false) {
  sqlite3_extended_result_codes(db, 1);
  if (RegisterTsqlFunctions(db) != SQLITE_OK) Fail(verb, path, db);
  // No statement may load a shared library (load_extension() in a filter would run it).
  // A double-quoted name is an identifier, as in T-SQL: SQLite would otherwise take
  // "FNumbr" for a text when no column has that name.
  for (int option :
       {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, SQLITE_DBCONFIG_DQS_DML, SQLITE_DBCONFIG_DQS_DDL})
    if (sqlite3_db_config(db, option, 0, nullptr) != SQLITE_OK) Fail(verb, path, db);
  sqlite3_busy_timeout(db, kDefaultLockWaitMs);
  // The first statement reads the file: a file that is no database fails here.
  const char* first = read_only ? "PRAGMA query_only=ON; PRAGMA schema_version"
                                : "PRAGMA journal_mode=WAL";
  for (const char* pragma : {first, "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=OFF"})
    if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
      Fail(verb, path, sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

// True when this process may use `path` as `mode` asks (W_OK, X_OK), by its effective ids.
bool May(const fs::path& path, int mode) {
  return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// True when the file's header says it is in WAL mode (read and write versions 2).
bool InWalMode(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char header[20] = {};
  in.read(header, sizeof header);
  return in.gcount() == sizeof header && header[18] == 2 && header[19] == 2;
}

// True when no process without the rights of the system's administrator can write
// `file` without first changing permissions: it or its folder has no write permission
// for anyone, or it lies on a read-only file system.
bool NobodyWrites(const fs::path& file, const fs::path& folder) {
  struct statvfs volume {};
  if (statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) return true;
  struct stat file_status {}, folder_status {};
  if (stat(file.c_str(), &file_status) != 0 || stat(folder.c_str(), &folder_status) != 0)
    return false;
  constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
  return (file_status.st_mode & kAnyWrite) == 0 || (folder_status.st_mode & kAnyWrite) == 0;
}

// A URI naming `path` for sqlite3_open_v2, with `query` ("immutable=1").
std::string FileUri(const fs::path& path, const char* query) {
  std::string uri = "file:";
  for (char c : fs::absolute(path).string()) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (c == '%' || c == '?' || c == '#') {
      uri += '%';
      uri += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      uri += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?" + query;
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

FileAccess OpenAccess(const std::string& path) {
  if (path == ":memory:") return FileAccess::kReadWrite;
  const fs::path file = fs::absolute(path);
  const fs::path folder = file.parent_path();
  if (May(file, W_OK) && May(folder, W_OK | X_OK)) return FileAccess::kReadWrite;
  std::error_code ec;
  if (!InWalMode(file) || fs::exists(path + "-wal", ec)) return FileAccess::kReadOnly;
  return NobodyWrites(file, folder) ? FileAccess::kImmutable : FileAccess::kReadOnly;
}

DatabasePtr OpenDatabase(const std::string& path, bool refuse_links, bool read_only) {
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
  const FileAccess access = OpenAccess(path);
  std::string name = path;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (access != FileAccess::kReadWrite) flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
  if (access == FileAccess::kImmutable) {
    name = FileUri(path, "immutable=1");
    flags |= SQLITE_OPEN_URI;
  }
  if (refuse_links) flags |= SQLITE_OPEN_NOFOLLOW;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  DatabasePtr db(raw);
  if (rc != SQLITE_OK) Fail(verb, path, raw);
  read_only = read_only || access != FileAccess::kReadWrite;
  Configure(raw, verb, path, read_only);
  if (read_only) return db;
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
