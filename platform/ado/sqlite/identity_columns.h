#pragma once
// Ids the database assigns are never handed out twice, as SQL Server's identity values
// are not: such a column is declared INTEGER PRIMARY KEY AUTOINCREMENT, so that SQLite
// takes the next id from sqlite_sequence (the largest id the table ever held, explicit
// ones included, as under SET IDENTITY_INSERT) instead of one above the largest id left.
// Files made before declared the same columns as plain INTEGER PRIMARY KEY; opening
// one rebuilds those tables with AUTOINCREMENT, the sequence starting from the largest
// id they hold then (ids deleted above it before the upgrade are not known any more).
// Internal to the SQLite driver.
#include <string_view>
#include <vector>

struct sqlite3;

namespace impexp::ado::sqlite {

// The tables whose INTEGER PRIMARY KEY the database assigns (payroll schema): the
// detail tables of the tree nodes take their node's id and are not among them.
const std::vector<std::string_view>& IdentityTables();

// Rebuilds every table of IdentityTables() in `db` that still lacks AUTOINCREMENT, with
// its rows, indexes and triggers, in one transaction; does nothing (one look at the
// schema) when none does. Throws com::Error when the upgrade fails (nothing changes).
void UpgradeIdentityTables(sqlite3* db);

}  // namespace impexp::ado::sqlite
