#pragma once
// Opening and creating SQLite database files with the T-SQL behaviour in place.
// Internal to the SQLite driver and the schema module.
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace impexp::ado::sqlite {

struct DatabaseCloser {
  void operator()(sqlite3* db) const noexcept;
};
using DatabasePtr = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const noexcept;
};
// A prepared statement, finalized when it goes.
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Opens the existing database file `path` read-write, registers the T-SQL collations
// and functions, and sets journal_mode=WAL, synchronous=NORMAL, a busy timeout of
// kDefaultLockWaitMs and foreign_keys off. Throws com::Error naming the file when the
// folder or the file is missing, or the file cannot be opened or is no database.
// With `refuse_links` the file, its journal and its WAL files must not be symbolic
// links: a place that hands out names inside a folder (the page) opens no file outside
// it through a link planted there.
// With `read_only` nothing is written through the connection (no statement, no change
// of journal mode, no upgrade of old tables). A file the process may not write, or one
// in a folder it may not write, is opened read-only whatever is asked, and so that no
// file is left beside it (OpenAccess).
DatabasePtr OpenDatabase(const std::string& path, bool refuse_links = false,
                         bool read_only = false);

// How a database file is opened.
enum class FileAccess {
  kReadWrite,  // the file and its folder may be written
  kReadOnly,   // SQLITE_OPEN_READONLY
  // SQLITE_OPEN_READONLY with immutable=1: no locks, no -wal or -shm files.
  kImmutable,
};

// How `path` is opened: read-write when the process may write the file and create
// files in its folder; otherwise read-only. A read-only connection to a database in WAL
// mode creates -wal and -shm files beside it that it can never remove (that needs a
// write lock on the file), and in a folder it may not write it cannot read at all. So a
// WAL database is opened immutable (no locks, no files beside it) when that is safe:
// no connection has it open (every connection to a WAL database keeps a -wal file
// beside it while it is open, and there is none) and none can start writing it (the
// file or its folder has no write permission for anyone, or the file system is
// read-only). A file another user may still write is opened read-only as any reader.
FileAccess OpenAccess(const std::string& path);

// Creates the database file `path`, which must not exist, runs `ddl` (SQLite
// statements) in one transaction and installs the column rules on every table. On
// failure nothing is left behind and com::Error names the file.
void CreateSqliteDatabase(const std::string& path, std::string_view ddl);

}  // namespace impexp::ado::sqlite
