#include "platform/ado/odbc/odbc_api.h"

#include "impexp/error.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/session.h"
#include "platform/ado/sqlite/tsql_values/tsql_type.h"
#include "platform/text/strings.h"

namespace impexp::ado::odbc {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One line: drivers end some messages with a line break.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  text.resize(text::TrimTrailingSpaces(text).size());
  return text;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point that starts at text[i], advancing i; kReplacement for ill-formed input.
char32_t NextCodePoint(std::string_view text, size_t& i) {
  unsigned char lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int length = 0;
  if (lead >= 0xC2 && lead < 0xE0)
    length = 2;
  else if (lead >= 0xE0 && lead < 0xF0)
    length = 3;
  else if (lead >= 0xF0 && lead < 0xF5)
    length = 4;
  if (length == 0) return kReplacement;
  char32_t c = lead & (0x3F >> (length - 1));
  for (int k = 1; k < length; ++k) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
      return kReplacement;
    c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  return c;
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
  if (parts.number == 0) return;
  d.sql_server_number = parts.number;
  d.message = std::string(kSqliteTag) + std::string(parts.message);
}

}  // namespace

std::vector<Diagnostic> TextApi::Diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) const {
  std::vector<Diagnostic> records;
  if (handle == SQL_NULL_HANDLE) return records;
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
      message.resize(
          std::min(message.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(length, 0))));
      d.state = Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5));
      d.message = Utf16ToUtf8(message);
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
    for (const Diagnostic& seen : records)
      repeated |= seen.state == d.state && seen.native == d.native && seen.message == d.message;
    if (!repeated) records.push_back(std::move(d));
  }
  return records;
}

std::string DescribeDiagnostics(const std::vector<Diagnostic>& records) {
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
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return rc;
  std::string message = what.empty() ? std::string() : std::string(what) + ": ";
  if (rc == SQL_INVALID_HANDLE) Fail(message + "invalid handle", statement);
  std::vector<Diagnostic> records = Diagnostics(handle_type, handle);
  Fail(message + DescribeDiagnostics(records), statement, DatabaseCodeOf(records));
}

SQLRETURN TextApi::DriverConnect(SQLHDBC dbc, std::string_view connection_string) const {
  if (wide_) {
    std::u16string text = Utf8ToUtf16(connection_string);
    return SQLDriverConnectW(dbc, nullptr, WideBuffer(text), static_cast<SQLSMALLINT>(text.size()),
                             nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  }
  std::string text(connection_string);
  return SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                          static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                          SQL_DRIVER_NOPROMPT);
}

SQLRETURN TextApi::ExecDirect(SQLHSTMT stmt, std::string_view text) const {
  if (wide_) {
    std::u16string wide = Utf8ToUtf16(text);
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
    Check(SQLGetInfoW(dbc, item, text.data(), static_cast<SQLSMALLINT>(text.size() * 2), &bytes),
          SQL_HANDLE_DBC, dbc, "Cannot ask the server about itself");
    text.resize(
        std::min(text.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0)) / 2));
    return Utf16ToUtf8(text);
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
    Check(SQLDescribeColW(stmt, column, WideBuffer(name), static_cast<SQLSMALLINT>(name.size()),
                          &length, &sql_type, &size, &digits, &nullable),
          SQL_HANDLE_STMT, stmt, "Cannot describe a column", statement);
    name.resize(std::min(name.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(length, 0))));
    return Utf16ToUtf8(name);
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
    Check(SQLColAttributeW(stmt, column, field, text.data(),
                           static_cast<SQLSMALLINT>(text.size() * 2), &bytes, nullptr),
          SQL_HANDLE_STMT, stmt, "Cannot describe a column", statement);
    text.resize(
        std::min(text.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0)) / 2));
    return Utf16ToUtf8(text);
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
  code.origin = com::DatabaseOrigin::kOdbc;
  throw com::Error(com::kErrDatabase, kOdbcSource, DescribeFailure(message, statement),
                   std::move(code));
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = NextCodePoint(text, i);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace impexp::ado::odbc
