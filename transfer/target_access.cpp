#include "transfer/target_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "component/frame/c_parse.h"
#include "impexp/error.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/session.h"
#include "platform/text/strings.h"

namespace impexp::transfer {

namespace {

namespace fs = std::filesystem;

// A write that changes nothing, tried inside a savepoint that is rolled back: a database
// that takes it takes the run's writes as far as the database can tell beforehand.
constexpr const char* kWriteProbe =
    "UPDATE t_PA_Item SET FIsEdit = FIsEdit WHERE FItemID = (SELECT MIN(FItemID) FROM t_PA_Item)";
constexpr const char* kProbeSavepoint = "impexp_write_probe";

// SQLite's result code for a table another connection of the same process holds.
constexpr int32_t kSqliteLocked = 6;  // SQLITE_LOCKED

// SQL Server's numbers for a lock wait that ran out, a read-only database and a
// statement the login has no permission for.
constexpr int32_t kSqlServerLockTimeout = 1222;
constexpr int32_t kSqlServerReadOnlyDatabase = 3906;
constexpr int32_t kSqlServerPermissionDenied = 229;

[[noreturn]] void CannotBeWritten(const std::string& name, const std::string& why,
                                  const com::DatabaseCode& code = {}) {
  throw com::Error(com::kErrInvalidArgument, "impexp",
                   name + " cannot be written (" + why + "); nothing was written", code);
}

[[noreturn]] void InUse(const std::string& name, const com::DatabaseCode& code) {
  throw com::Error(com::kErrInvalidArgument, "impexp",
                   name + " is in use by another process; nothing was written", code);
}

bool Locked(const com::DatabaseCode& code) {
  int32_t primary = code.sqlite_primary_code();
  return primary == com::kSqliteBusy || primary == kSqliteLocked ||
         code.native_error == kSqlServerLockTimeout ||
         code.sql_server_number == kSqlServerLockTimeout || code.sql_state == "HYT00";
}

// Why a write was refused when the database said it cannot be written; empty otherwise.
std::string ReadOnlyReason(const com::DatabaseCode& code) {
  if (code.sqlite_primary_code() == com::kSqliteReadOnly ||
      code.native_error == kSqlServerReadOnlyDatabase)
    return "the database is read-only";
  if (code.native_error == kSqlServerPermissionDenied)
    return "the login has no permission to write it";
  return {};
}

// True when this process may use `path` as `mode` asks, by its effective ids.
bool May(const fs::path& path, int mode) {
  return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// The connection string inside a property string.
std::string ConnectStringOf(const std::string& dsn) {
  frame::CParse parse;
  parse.ParseString(dsn);
  return parse.ConStr();
}

// The file a connection string names when it names one that exists: the embedded
// driver's database, or an ODBC driver's Database value when no server is named.
std::optional<fs::path> FileOf(const std::string& connect_string) {
  auto pairs = ado::ParseConnectionString(connect_string);
  auto file = ado::FindConnectionValue(pairs, "Database");
  bool embedded = ado::IsEmbeddedConnectionString(connect_string);
  if (embedded && !file) file = ado::FindConnectionValue(pairs, "Data Source");
  if (!file || (!embedded && (ado::FindConnectionValue(pairs, "Server") ||
                              ado::FindConnectionValue(pairs, "DSN"))))
    return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(*file, ec)) return std::nullopt;
  return fs::path(*file);
}

bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat first {}, second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Server and database a connection string names, in lower case; empty when either is
// not named.
std::pair<std::string, std::string> ServerAndDatabase(const std::string& connect_string) {
  auto pairs = ado::ParseConnectionString(connect_string);
  auto first_of = [&](std::initializer_list<const char*> keys) -> std::string {
    for (const char* key : keys)
      if (auto value = ado::FindConnectionValue(pairs, key)) return text::AsciiLower(*value);
    return {};
  };
  std::string server = first_of({"Server", "Address", "Addr", "Data Source", "DSN"});
  std::string database = first_of({"Database", "Initial Catalog"});
  if (server.empty() || database.empty()) return {};
  return {server, database};
}

}  // namespace

void RequireDistinctDatabases(const Database& source, const Database& target) {
  bool same = false;
  auto source_file = FileOf(source.connect_string), target_file = FileOf(target.connect_string);
  if (source_file && target_file) {
    same = SameFile(*source_file, *target_file);
  } else if (!source_file && !target_file &&
             !ado::IsEmbeddedConnectionString(source.connect_string) &&
             !ado::IsEmbeddedConnectionString(target.connect_string)) {
    auto named = ServerAndDatabase(source.connect_string);
    same = !named.first.empty() && named == ServerAndDatabase(target.connect_string);
  }
  if (same)
    throw com::Error(com::kErrInvalidArgument, "impexp",
                     "the source " + source.display + " and the target " + target.display +
                         " are the same database; nothing was written");
}

void RequireWritableTarget(const Database& target, int wait_seconds,
                           const LockWaitNotice& waiting) {
  if (auto file = FileOf(target.connect_string)) {
    fs::path folder = fs::absolute(*file).parent_path();
    if (!May(*file, W_OK)) CannotBeWritten(target.display, "read-only file");
    // SQLite writes its journal and WAL files beside the database.
    if (!May(folder, W_OK | X_OK)) CannotBeWritten(target.display, "read-only folder");
  }
  std::unique_ptr<ado::Session> session = ado::OpenSession(target.connect_string);
  BeginWriting(*session, target.display, wait_seconds, waiting);
  session->Rollback();
}

void BeginWriting(ado::Session& session, const std::string& name, int wait_seconds,
                  const LockWaitNotice& waiting) {
  if (session.ReadOnly()) CannotBeWritten(name, "the database is opened read-only");
  wait_seconds = std::clamp(wait_seconds, 0, kLongestLockWait);
  // The first try does not wait, so that a wait is announced before it begins.
  for (int wait : {0, wait_seconds}) {
    session.SetLockWait(wait * 1000);
    try {
      session.BeginTransaction();
      session.Savepoint(kProbeSavepoint);
      session.Execute(kWriteProbe);
      session.RollbackToSavepoint(kProbeSavepoint);
      session.ReleaseSavepoint(kProbeSavepoint);
      session.SetLockWait(ado::kDefaultLockWaitMs);
      return;
    } catch (const com::Error& e) {
      session.SetLockWait(ado::kDefaultLockWaitMs);
      try {
        if (session.InTransaction()) session.Rollback();
      } catch (const com::Error&) {
        // The refusal below says what matters; the connection is dropped by the caller.
      }
      const com::DatabaseCode& code = e.database_code();
      if (Locked(code)) {
        if (wait == 0 && wait_seconds > 0) {
          if (waiting) waiting();
          continue;
        }
        InUse(name, code);
      }
      if (std::string why = ReadOnlyReason(code); !why.empty()) CannotBeWritten(name, why, code);
      throw;
    }
  }
}

Database DatabaseOfDsn(const std::string& dsn, const std::string& display) {
  return {dsn, ConnectStringOf(dsn), display};
}

std::string ReadOnlyDsn(const std::string& dsn) {
  std::string connect_string = ConnectStringOf(dsn);
  if (!ado::IsEmbeddedConnectionString(connect_string) ||
      ado::FindConnectionValue(ado::ParseConnectionString(connect_string), "Mode"))
    return dsn;
  size_t at = dsn.find(connect_string);
  if (connect_string.empty() || at == std::string::npos) return dsn;
  std::string read_only = dsn;
  read_only.insert(at + connect_string.size(), ";Mode=Read");
  return read_only;
}

}  // namespace impexp::transfer
