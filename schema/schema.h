#pragma once
// The payroll tables that the component's statements name: their DDL for the
// embedded database, creating a payroll database file, and checking a connection for
// the tables.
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

// Creates an empty payroll database at `path` ("Driver=SQLite;Database=<path>" then
// opens it). Refuses a file that exists unless `overwrite`, which replaces it. Throws
// com::Error (kErrDatabase) naming the file on any failure, leaving no file behind.
void CreatePayrollDatabase(const std::string& path, bool overwrite);

// The payroll tables, spelled as the schema spells them.
const std::vector<std::string_view>& PayrollTableNames();

// The payroll tables that `session` cannot read (SQLite or SQL Server); empty when
// the database holds them all.
std::vector<std::string> MissingPayrollTables(ado::Session& session);

// True when the database of `session` holds every payroll table.
bool HasPayrollTables(ado::Session& session);

}  // namespace impexp::schema
