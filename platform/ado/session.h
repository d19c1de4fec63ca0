#pragma once
// The driver interface: one physical database connection. Drivers (the embedded
// SQLite driver, the ODBC driver) implement it; Connection and the host sit above it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "impexp/recordset.h"

namespace impexp::ado {

// How long a statement waits, unless told otherwise, for a lock another connection holds
// on the database before it fails as locked.
inline constexpr int kDefaultLockWaitMs = 10000;

class Session {
 public:
  virtual ~Session() = default;

  // Runs one command text (a T-SQL statement or batch) and returns the result of its
  // last statement that produced one, fetched whole, or a closed recordset.
  // Throws com::Error (number kErrDatabase) with the database's message on failure.
  virtual std::shared_ptr<Recordset> Execute(std::string_view command_text) = 0;
  // Runs a command text as Execute does and returns the result of every statement that
  // produced one, in order (empty when none did). Drivers that see only one result of
  // a batch return what Execute returns.
  virtual std::vector<std::shared_ptr<Recordset>> ExecuteEach(std::string_view command_text) {
    auto result = Execute(command_text);
    if (!result->IsOpen()) return {};
    return {result};
  }

  // Runs one query and hands its rows to `sink` as they are read, holding none of them
  // (drivers that cannot stream fetch the result whole first). Same errors as Execute.
  virtual void Stream(std::string_view command_text, RowSink& sink) {
    SendRows(*Execute(command_text), sink);
  }

  virtual void BeginTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual void Savepoint(std::string_view name) = 0;
  virtual void ReleaseSavepoint(std::string_view name) = 0;
  virtual void RollbackToSavepoint(std::string_view name) = 0;
  virtual bool InTransaction() const = 0;

  // Rows inserted, updated or deleted by the last Execute (0 when a conditional
  // batch's test kept its statement from running); -1 when the driver cannot tell.
  virtual int64_t RecordsAffected() const { return -1; }

  // The server's product name ("SQLite", "Microsoft SQL Server").
  virtual std::string ServerName() const = 0;

  // The time limit of each later statement in seconds, 0 for none. Drivers that cannot
  // limit a statement ignore it.
  virtual void SetCommandTimeout(int /*seconds*/) {}

  // How long each later statement waits for a lock another connection holds before it
  // fails as locked (0: it fails at once). Drivers that cannot bound it ignore it.
  virtual void SetLockWait(int /*milliseconds*/) {}

  // True when the driver knows that nothing can be written through this connection (a
  // file opened read-only, or one the process may not write). False when it cannot tell:
  // only a write shows it then.
  virtual bool ReadOnly() const { return false; }
};

// A driver's error text: the database's message and, when given, the statement that
// failed (its first 200 bytes, then "…").
std::string DescribeFailure(std::string_view message, std::string_view statement);

// Opens a physical connection with the driver that the connection string names:
// "Driver=SQLite;Database=<path>" is the embedded driver, anything else goes to ODBC.
// Errors name the database (never a password).
std::unique_ptr<Session> OpenSession(std::string_view connection_string);

// A swap point for tests: while the scope lives, connection strings whose Driver value
// is `driver_name` (any case) open sessions from `factory` (a fake or failing driver).
class ScopedDriver {
 public:
  using Factory = std::function<std::unique_ptr<Session>(std::string_view connection_string)>;
  ScopedDriver(std::string driver_name, Factory factory);
  ~ScopedDriver();
  ScopedDriver(const ScopedDriver&) = delete;
  ScopedDriver& operator=(const ScopedDriver&) = delete;

 private:
  std::string driver_name_;
};

// Implemented by each driver.
std::unique_ptr<Session> OpenSqliteSession(std::string_view connection_string);
std::unique_ptr<Session> OpenOdbcSession(std::string_view connection_string);

}  // namespace impexp::ado
