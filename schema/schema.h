#pragma once
// The payroll tables that the component's statements name: their DDL for the
// embedded database and for SQL Server, creating a payroll database file or the tables
// of a SQL Server database, and checking a connection for the tables.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/session.h"

namespace impexp::schema {

// The SQLite DDL of the payroll tables and their indexes (schema/payroll.sql):
// character columns COLLATE TSQL, datetime columns DATETIME TEXT COLLATE TSQLDATE,
// database-assigned ids as INTEGER PRIMARY KEY. Running it needs a connection with the
// driver's collations (or the loadable extension).
std::string_view SqliteDdl();

// The SQL Server DDL of the same tables and indexes (schema/payroll_sqlserver.sql):
// nvarchar, datetime, money; identity columns for the ids the database assigns; batches
// separated by GO lines.
std::string_view SqlServerDdl();

// The batches of a script separated by GO lines (a line holding only GO, any letter
// case, blanks around allowed); batches holding only blanks are left out.
std::vector<std::string> SplitGoBatches(std::string_view script);

// Creates the payroll tables in the SQL Server database of `session`, one batch of
// SqlServerDdl() at a time, in one transaction. Throws com::Error when the session's
// server is not SQL Server (naming it) or a batch fails (then nothing is created).
void ApplySqlServerDdl(ado::Session& session);

// Creates an empty payroll database at `path` ("Driver=SQLite;Database=<path>" then
// opens it). Refuses a file that exists unless `overwrite`, which replaces it. Throws
// com::Error (kErrDatabase) naming the file on any failure, leaving no file behind.
void CreatePayrollDatabase(const std::string& path, bool overwrite);

// The payroll tables, spelled as the schema spells them.
const std::vector<std::string_view>& PayrollTableNames();

// The columns of payroll table `table` (any letter case) as the schema spells them, in
// their order; empty for a name that is no payroll table. The user-defined property
// columns (F_101, ...) that a database adds are not among them.
std::vector<std::string> PayrollTableColumns(std::string_view table);

// The payroll tables that `session` cannot read (SQLite or SQL Server); empty when
// the database holds them all.
std::vector<std::string> MissingPayrollTables(ado::Session& session);

// True when the database of `session` holds every payroll table.
bool HasPayrollTables(ado::Session& session);

}  // namespace impexp::schema
