#pragma once
// The ODBC C API as the ODBC driver's sources use it: the unixODBC headers, handles
// owned by RAII, UTF-8 <-> UTF-16 text, and the one checking helper through which every
// call's failure becomes com::Error. Internal to the ODBC driver (never included by a
// public header).
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>
#include <vector>

#include "impexp/error.h"

namespace impexp::ado::odbc {

static_assert(sizeof(SQLWCHAR) == 2, "unixODBC's SQLWCHAR is UTF-16");

inline constexpr char kOdbcSource[] = "impexp.ODBC";

// One handle of type kType, freed when the owner goes. Moves allowed, copies not.
template <SQLSMALLINT kType>
class Handle {
 public:
  Handle() = default;
  // Allocates a handle under `parent` (SQL_NULL_HANDLE for an environment); throws
  // com::Error when the driver manager refuses.
  explicit Handle(SQLHANDLE parent);
  ~Handle() {
    if (handle_) SQLFreeHandle(kType, handle_);
  }
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = SQL_NULL_HANDLE; }
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  SQLHANDLE get() const { return handle_; }
  static constexpr SQLSMALLINT type() { return kType; }

 private:
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

using EnvHandle = Handle<SQL_HANDLE_ENV>;
using DbcHandle = Handle<SQL_HANDLE_DBC>;
using StmtHandle = Handle<SQL_HANDLE_STMT>;

// One diagnostic record of a handle.
struct Diagnostic {
  std::string state;  // SQLSTATE, e.g. "08001"
  int32_t native = 0;
  std::string message;
  int32_t sql_server_number = 0;  // carried in the message by an SQLite file's SQL function
};

// How text crosses the ODBC API of one connection: the W functions in UTF-16, or the
// plain functions in UTF-8. A driver without W functions (the SQLite3 ODBC driver)
// takes UTF-8 in its plain functions, while the driver manager would narrow a W call's
// UTF-16 to it byte by byte; drivers for SQL Server take the W functions.
class TextApi {
 public:
  explicit TextApi(bool wide = true) : wide_(wide) {}
  bool wide() const { return wide_; }

  // Every diagnostic record that `handle` holds, messages with passwords removed.
  std::vector<Diagnostic> Diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) const;

  // The checking helper: returns `rc` when the call succeeded (SQL_SUCCESS,
  // SQL_SUCCESS_WITH_INFO, and SQL_NO_DATA, which callers that care look at), and
  // otherwise throws com::Error(kErrDatabase, "impexp.ODBC", ...) whose description is
  // "<what>: <diagnostics>" (the diagnostics alone when `what` is empty), followed by
  // " (statement: <statement>)" when one is given.
  SQLRETURN Check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, std::string_view what,
                  std::string_view statement = {}) const;
  template <SQLSMALLINT kType>
  SQLRETURN Check(SQLRETURN rc, const Handle<kType>& handle, std::string_view what,
                  std::string_view statement = {}) const {
    return Check(rc, kType, handle.get(), what, statement);
  }

  // The calls that take or give text.
  SQLRETURN DriverConnect(SQLHDBC dbc, std::string_view connection_string) const;
  SQLRETURN ExecDirect(SQLHSTMT stmt, std::string_view text) const;
  // SQLGetInfo of a text item (SQL_DBMS_NAME); throws on failure.
  std::string InfoText(SQLHDBC dbc, SQLUSMALLINT item) const;
  // SQLDescribeCol: the column's name, SQL type and decimal digits; throws on failure.
  std::string DescribeColumn(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT& sql_type,
                             SQLSMALLINT& digits, std::string_view statement) const;
  // SQLColAttribute of a text field (SQL_DESC_TYPE_NAME); throws on failure.
  std::string ColumnText(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                         std::string_view statement) const;

 private:
  bool wide_;
};

// "[08001] message (native error 17); [...] ...": the records as one line.
std::string DescribeDiagnostics(const std::vector<Diagnostic>& records);

// The database code of a failure that `records` describe (origin kOdbc): the first
// record's SQLSTATE and native error, and the SQL Server number that a SQL function of
// an SQLite file carried in its message (NumberedMessage).
com::DatabaseCode DatabaseCodeOf(const std::vector<Diagnostic>& records);

// Throws the driver's database error: for a failure found by the driver itself (code
// origin kOdbc, no SQLSTATE), or with the code the diagnostics gave.
[[noreturn]] void Fail(std::string_view message, std::string_view statement = {},
                       com::DatabaseCode code = {});

// The UTF-16 text as the SQLWCHAR buffer the W functions take.
inline SQLWCHAR* WideBuffer(std::u16string& text) {
  return reinterpret_cast<SQLWCHAR*>(text.data());
}

template <SQLSMALLINT kType>
Handle<kType>::Handle(SQLHANDLE parent) {
  SQLRETURN rc = SQLAllocHandle(kType, parent, &handle_);
  if (!SQL_SUCCEEDED(rc)) {
    handle_ = SQL_NULL_HANDLE;
    if (kType == SQL_HANDLE_ENV) Fail("cannot allocate an ODBC environment");
    TextApi().Check(rc, kType == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC, parent,
                    "cannot allocate an ODBC handle");
  }
}

}  // namespace impexp::ado::odbc
