/*
 * Wraps the ODBC calls that carry text so each one uses either the W function or the plain one, as
 * the connection's TextApi chose, and turns every failure into com::Error. Check is the gate: on a
 * failing return it gathers the handle's records with Diagnostics, joins them with
 * DescribeDiagnostics, derives a DatabaseCode with DatabaseCodeOf and throws through Fail.
 * Diagnostics redacts secrets, flattens each message to one line, lifts a SQL Server number out of
 * SQLite messages and drops repeated records. The text getters fill a fixed buffer, let Check vet
 * the call, then cut the buffer to the reported length.
 */
#include "platform/ado/odbc/odbc_api.h"

#include "impexp/error.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/session.h"
#include "platform/ado/sqlite/tsql_values/tsql_type.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"

namespace impexp::ado::odbc {

namespace {

// One line: drivers end some messages with a line break.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  // Trimming removes the spaces that a trailing line break turned into: "bad\r\n" becomes "bad".
  text.resize(text::TrimTrailingSpaces(text).size());
  return text;
}

// A SQL function of an SQLite file raises SQL Server's error as "Msg 8134: Divide by
// zero ..." (NumberedMessage), which the SQLite ODBC driver passes on behind its tag
// ("[SQLite]Msg 8134: ..."): the number goes to `sql_server_number`, the message keeps
// the words. Other drivers' messages are left as they are.
void TakeSqlServerNumber(Diagnostic& d) {
  constexpr std::string_view kSqliteTag = "[SQLite]";
  if (!d.message.starts_with(kSqliteTag)) return;
  sqlite::NumberedMessageParts parts =
      sqlite::ReadNumberedMessage(std::string_view(d.message).substr(kSqliteTag.size()));
  // A number of 0 means no numbered message was found, so the message stays as it is.
  if (parts.number == 0) return;
  d.sql_server_number = parts.number;
  // The tag is put back in front of the words ReadNumberedMessage returned, so the message still
  // shows which driver spoke.
  d.message = std::string(kSqliteTag) + std::string(parts.message);
}

}  // namespace

std::vector<Diagnostic> TextApi::Diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) const {
  std::vector<Diagnostic> records;
  if (handle == SQL_NULL_HANDLE) return records;
  // Records are numbered from 1; the loop ends at the first call that does not succeed, which is
  // SQL_NO_DATA after the last record.
  for (SQLSMALLINT i = 1;; ++i) {
    Diagnostic d;
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN rc;
    if (wide_) {
      SQLWCHAR state[6] = {};
      std::u16string message(1024, u'\0');
      rc = SQLGetDiagRecW(handle_type, handle, i, state, &native, WideBuffer(message),
                          static_cast<SQLSMALLINT>(message.size()), &length);
      if (!SQL_SUCCEEDED(rc)) break;
      // A truncated message reports its full length, so the length is clamped to the buffer less
      // its terminator slot (1500 gives 1023), and a negative length gives an empty message.
      message.resize(
          std::min(message.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(length, 0))));
      // The SQLSTATE is always five characters; the sixth buffer slot holds the terminator.
      d.state = text::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5));
      d.message = text::Utf16ToUtf8(message);
    } else {
      SQLCHAR state[6] = {};
      std::string message(2048, '\0');
      rc = SQLGetDiagRec(handle_type, handle, i, state, &native,
                         reinterpret_cast<SQLCHAR*>(message.data()),
                         static_cast<SQLSMALLINT>(message.size()), &length);
      if (!SQL_SUCCEEDED(rc)) break;
      message.resize(
          std::min(message.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(length, 0))));
      d.state.assign(reinterpret_cast<const char*>(state), 5);
      d.message = std::move(message);
    }
    d.native = native;
    // A driver may quote the connection string it was given: never its password.
    d.message = OneLine(RedactMessage(d.message));
    TakeSqlServerNumber(d);
    bool repeated = false;
    // Records are compared after redaction and number lifting; one equal in state, native error
    // and message to an earlier record is dropped.
    for (const Diagnostic& seen : records)
      repeated |= seen.state == d.state && seen.native == d.native && seen.message == d.message;
    if (!repeated) records.push_back(std::move(d));
  }
  return records;
}

std::string DescribeDiagnostics(const std::vector<Diagnostic>& records) {
  // A failure without records still gets a readable reason. Example: state "08001", native 17 and
  // message "no server" give "[08001] no server (native error 17)"; a native error of 0 is left
  // out.
  if (records.empty()) return "the driver gave no reason";
  std::string text;
  for (const Diagnostic& d : records) {
    if (!text.empty()) text += "; ";
    text += "[" + d.state + "] " + d.message;
    if (d.native != 0) text += " (native error " + std::to_string(d.native) + ")";
  }
  return text;
}

SQLRETURN TextApi::Check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle,
                         std::string_view what, std::string_view statement) const {
  // SQL_NO_DATA passes through so callers can tell an empty result from a failure.
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return rc;
  std::string message = what.empty() ? std::string() : std::string(what) + ": ";
  // An invalid handle holds no records to read, so the failure is thrown without diagnostics.
  if (rc == SQL_INVALID_HANDLE) Fail(message + "invalid handle", statement);
  std::vector<Diagnostic> records = Diagnostics(handle_type, handle);
  Fail(message + DescribeDiagnostics(records), statement, DatabaseCodeOf(records));
}

// SQL_DRIVER_NOPROMPT with no window and no output buffer: the driver must connect from the string
// alone or fail. The length is in UTF-16 units for the W call and in bytes for the plain one.
SQLRETURN TextApi::DriverConnect(SQLHDBC dbc, std::string_view connection_string) const {
  if (wide_) {
    std::u16string text = text::Utf8ToUtf16(connection_string);
    return SQLDriverConnectW(dbc, nullptr, WideBuffer(text), static_cast<SQLSMALLINT>(text.size()),
                             nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  }
  // The API takes a non-const pointer, so the text is first copied into a string of its own.
  std::string text(connection_string);
  return SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                          static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                          SQL_DRIVER_NOPROMPT);
}

SQLRETURN TextApi::ExecDirect(SQLHSTMT stmt, std::string_view text) const {
  if (wide_) {
    std::u16string wide = text::Utf8ToUtf16(text);
    return SQLExecDirectW(stmt, WideBuffer(wide), static_cast<SQLINTEGER>(wide.size()));
  }
  std::string narrow(text);
  return SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(narrow.data()),
                       static_cast<SQLINTEGER>(narrow.size()));
}

std::string TextApi::InfoText(SQLHDBC dbc, SQLUSMALLINT item) const {
  SQLSMALLINT bytes = 0;
  if (wide_) {
    std::u16string text(256, u'\0');
    // SQLGetInfoW takes and reports its length in bytes, hence the doubling here and the halving
    // below: 14 bytes reported give 7 characters.
    Check(SQLGetInfoW(dbc, item, text.data(), static_cast<SQLSMALLINT>(text.size() * 2), &bytes),
          SQL_HANDLE_DBC, dbc, "Cannot ask the server about itself");
    text.resize(
        std::min(text.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0)) / 2));
    return text::Utf16ToUtf8(text);
  }
  std::string text(512, '\0');
  Check(SQLGetInfo(dbc, item, text.data(), static_cast<SQLSMALLINT>(text.size()), &bytes),
        SQL_HANDLE_DBC, dbc, "Cannot ask the server about itself");
  text.resize(std::min(text.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0))));
  return text;
}

std::string TextApi::DescribeColumn(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT& sql_type,
                                    SQLSMALLINT& digits, std::string_view statement) const {
  SQLSMALLINT length = 0, nullable = 0;
  SQLULEN size = 0;
  if (wide_) {
    std::u16string name(256, u'\0');
    // Unlike SQLGetInfoW, SQLDescribeColW counts its name buffer and the reported length in
    // characters, so no halving is needed.
    Check(SQLDescribeColW(stmt, column, WideBuffer(name), static_cast<SQLSMALLINT>(name.size()),
                          &length, &sql_type, &size, &digits, &nullable),
          SQL_HANDLE_STMT, stmt, "Cannot describe a column", statement);
    name.resize(std::min(name.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(length, 0))));
    return text::Utf16ToUtf8(name);
  }
  std::string name(512, '\0');
  Check(SQLDescribeCol(stmt, column, reinterpret_cast<SQLCHAR*>(name.data()),
                       static_cast<SQLSMALLINT>(name.size()), &length, &sql_type, &size, &digits,
                       &nullable),
        SQL_HANDLE_STMT, stmt, "Cannot describe a column", statement);
  name.resize(std::min(name.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(length, 0))));
  return name;
}

std::string TextApi::ColumnText(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                                std::string_view statement) const {
  SQLSMALLINT bytes = 0;
  if (wide_) {
    std::u16string text(256, u'\0');
    // SQLColAttributeW, like SQLGetInfoW, counts in bytes.
    Check(SQLColAttributeW(stmt, column, field, text.data(),
                           static_cast<SQLSMALLINT>(text.size() * 2), &bytes, nullptr),
          SQL_HANDLE_STMT, stmt, "Cannot describe a column", statement);
    text.resize(
        std::min(text.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0)) / 2));
    return text::Utf16ToUtf8(text);
  }
  std::string text(512, '\0');
  Check(SQLColAttribute(stmt, column, field, text.data(), static_cast<SQLSMALLINT>(text.size()),
                        &bytes, nullptr),
        SQL_HANDLE_STMT, stmt, "Cannot describe a column", statement);
  text.resize(std::min(text.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0))));
  return text;
}

com::DatabaseCode DatabaseCodeOf(const std::vector<Diagnostic>& records) {
  com::DatabaseCode code;
  code.origin = com::DatabaseOrigin::kOdbc;
  if (records.empty()) return code;
  // SQLSTATE and native error come from the first record, the SQL Server number from the first
  // record that has one; an empty list sets the origin only.
  code.sql_state = records.front().state;
  code.native_error = records.front().native;
  for (const Diagnostic& d : records)
    if (d.sql_server_number != 0) {
      code.sql_server_number = d.sql_server_number;
      break;
    }
  return code;
}

void Fail(std::string_view message, std::string_view statement, com::DatabaseCode code) {
  // The origin is forced even for the default code, so a failure the driver itself found still
  // reads as an ODBC error; DescribeFailure adds the statement.
  code.origin = com::DatabaseOrigin::kOdbc;
  throw com::Error(com::kErrDatabase, kOdbcSource, DescribeFailure(message, statement),
                   std::move(code));
}

}  // namespace impexp::ado::odbc
