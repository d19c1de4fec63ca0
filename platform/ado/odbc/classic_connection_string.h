#pragma once
// Classic ADO / OLE DB connection strings for SQL Server, such as
// "Provider=SQLOLEDB;Data Source=srv\inst;Initial Catalog=Payroll;User ID=u;Password=p",
// mapped key by key to an ODBC connection string for a SQL Server ODBC driver.
// Internal to the ODBC driver and its tests.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/connection_string.h"

namespace impexp::ado::odbc {

// True when `provider` names a SQL Server OLE DB provider: SQLOLEDB, SQLNCLI (any
// version, SQLNCLI11) or MSOLEDBSQL (MSOLEDBSQL19), with or without a ".1"-style
// version, in any letter case.
bool IsSqlServerProvider(std::string_view provider);

// The pairs of an OLE DB connection string. A value may be quoted "..." or '...' (the
// quote doubled inside stands for itself) or braced {...} ("}}" inside stands for "}");
// keys and unquoted values are trimmed. Of a key given twice the last value counts.
std::vector<ConnectionStringPair> ParseClassicConnectionString(std::string_view text);

// The ODBC connection string for `classic`, whose Provider must be a SQL Server
// provider, for the ODBC driver named `driver`:
//   Data Source / Server -> Server (for FreeTDS "srv,1433" -> Server=srv;Port=1433 and
//   "(local)" -> localhost), Initial Catalog / Database -> Database, User ID -> UID,
//   Password -> PWD, Integrated Security=SSPI (or true/yes) -> Trusted_Connection=yes,
//   Application Name -> APP, Workstation ID -> WSID; the OLE DB settings that mean
//   nothing to ODBC (Persist Security Info, Packet Size, ...) are dropped; FreeTDS also
//   gets TDS_Version=7.4 and ClientCharset=UTF-8.
// Values are braced where ODBC needs it (OdbcValue). Throws com::Error
// (kErrDatabase, "impexp.ODBC") naming the key, never a value, for a key without an
// ODBC meaning or a string that names no server.
std::string MapClassicConnectionString(std::string_view classic, std::string_view driver);

// The ODBC form of a value: as it is, or in braces with "}" doubled when it holds ";",
// "{" or "}" or begins or ends with a blank.
std::string OdbcValue(std::string_view value);

// True when `driver` (a Driver value) is FreeTDS: its name or its library file.
bool IsFreeTdsDriver(std::string_view driver);

// The SQL Server ODBC driver that classic strings map to: the environment variable
// IMPEXP_ODBC_SQLSERVER_DRIVER, or "FreeTDS" when it is unset or empty.
std::string SqlServerDriverSetting();

}  // namespace impexp::ado::odbc
