#pragma once
// The error record that crosses every interface of the component: a number, the
// source that raised it and a description, as callers of a COM object see a failed call.
// A database error also carries the database's own code (DatabaseCode), so that callers
// branch on codes, never on wording.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace impexp::com {

// Well-known error numbers of the platform stand-ins.
inline constexpr int32_t kErrTypeMismatch = 13;
inline constexpr int32_t kErrOverflow = 6;
inline constexpr int32_t kErrObjectNotSet = 91;
inline constexpr int32_t kErrInvalidArgument = 5;
inline constexpr int32_t kErrDuplicateKey = 457;
inline constexpr int32_t kErrCannotCreateObject = 429;
inline constexpr int32_t kErrNotSupported = 438;
// Database errors carry this number (the ADO provider-error value).
inline constexpr int32_t kErrDatabase = static_cast<int32_t>(0x80004005);

// SQLite result codes a caller may branch on (the values of sqlite3.h).
inline constexpr int32_t kSqliteError = 1;                    // SQLITE_ERROR
inline constexpr int32_t kSqliteBusy = 5;                     // SQLITE_BUSY
inline constexpr int32_t kSqliteReadOnly = 8;                 // SQLITE_READONLY
inline constexpr int32_t kSqliteCantOpen = 14;                // SQLITE_CANTOPEN
inline constexpr int32_t kSqliteConstraint = 19;              // SQLITE_CONSTRAINT
inline constexpr int32_t kSqliteConstraintNotNull = 1299;     // SQLITE_CONSTRAINT_NOTNULL
inline constexpr int32_t kSqliteConstraintPrimaryKey = 1555;  // SQLITE_CONSTRAINT_PRIMARYKEY
inline constexpr int32_t kSqliteConstraintUnique = 2067;      // SQLITE_CONSTRAINT_UNIQUE

// Which kind of database driver raised a database error.
enum class DatabaseOrigin : uint8_t {
  kNone,    // not a database error, or one raised above the drivers
  kSqlite,  // the embedded driver (the sqlite3 library and its SQL Server emulation)
  kOdbc,    // the ODBC driver (its driver manager, the ODBC driver, or the driver itself)
};

// The database's own code of an error, beside its message. Each field is 0 (or empty)
// when the database gave none; which fields are filled depends on the origin:
// - sqlite_code: the SQLite extended result code (2067 is SQLITE_CONSTRAINT_UNIQUE,
//   1299 SQLITE_CONSTRAINT_NOTNULL); also the code SQLite gives for a failure the driver
//   finds first (SQLITE_CANTOPEN for a database file that does not exist).
// - sql_server_number: the SQL Server message number the embedded driver's emulation
//   raised (207 invalid column, 208 invalid object, 8134 divide by zero, ...), also
//   through ODBC on an SQLite file, whose SQL functions raise SQL Server's errors.
// - sql_state, native_error: the first ODBC diagnostic record's SQLSTATE (5 characters)
//   and native error number (SQL Server's message number on SQL Server).
// Threads: a plain value.
struct DatabaseCode {
  DatabaseOrigin origin = DatabaseOrigin::kNone;
  int32_t sqlite_code = 0;
  int32_t sql_server_number = 0;
  std::string sql_state;
  int32_t native_error = 0;

  // The primary result code of sqlite_code (19 SQLITE_CONSTRAINT for 2067); 0 when none.
  int32_t sqlite_primary_code() const { return sqlite_code & 0xff; }
  // The code as one text, the form used wherever an error is shown or stored:
  // "SQLite 2067", "SQLite 1, SQL Server 8134", "SQL Server 207",
  // "SQLSTATE 23000, native 2627"; "" when there is no code.
  std::string Text() const;
  bool operator==(const DatabaseCode&) const = default;
};

// Threads: an exception value; any number of threads may read one. Accessors never throw.
class Error : public std::runtime_error {
 public:
  Error(int32_t number, std::string source, std::string description,
        DatabaseCode database_code = {})
      : std::runtime_error(description),
        number_(number),
        source_(std::move(source)),
        description_(std::move(description)),
        database_code_(std::move(database_code)) {}

  int32_t number() const { return number_; }
  const std::string& source() const { return source_; }
  const std::string& description() const { return description_; }
  // The database's code; origin kNone for an error that is not the database's.
  const DatabaseCode& database_code() const { return database_code_; }

  // The same error (number, source, code) told in other words, as a caller that adds
  // what it was doing rethrows it.
  Error Rephrased(std::string description) const {
    return Error(number_, source_, std::move(description), database_code_);
  }

 private:
  int32_t number_;
  std::string source_;
  std::string description_;
  DatabaseCode database_code_;
};

// The per-thread pending-error record: what a caller's error handler would read
// after a failed statement. Number 0 means no error is pending.
// Threads: each thread has its own (Err()).
struct PendingError {
  int32_t number = 0;
  std::string description;
  int32_t help_context = 0;
  std::string help_file;
  std::string source;
  DatabaseCode database_code;  // the failed call's database code; origin kNone when none

  void Clear() { *this = PendingError{}; }
  void Raise(const Error& e) {
    number = e.number();
    description = e.description();
    source = e.source();
    database_code = e.database_code();
    help_context = 0;
    help_file.clear();
  }
  bool operator==(const PendingError&) const = default;
};

// The calling thread's pending error.
PendingError& Err();

}  // namespace impexp::com
