#pragma once
// What a payroll database holds, per payroll class and shared by all classes: the
// counts behind `impexp classes`, and the check that a database is a payroll database
// before anything reads or writes it.
#include <cstdint>
#include <string>
#include <vector>

#include "impexp/census.h"

namespace impexp::transfer {

// Counts what the database of `dsn` (a property string, as the engine takes) holds.
// Throws com::Error saying it is not a payroll database (and to create one with
// `impexp init`) when the payroll tables are missing.
Census TakeCensus(const std::string& dsn);

// The payroll classes the database of `dsn` holds, ascending: every class number that
// a class membership, formula, zero-setting rule or tax row names. Cheaper than a
// census. Throws as TakeCensus does.
std::vector<int32_t> PayrollClasses(const std::string& dsn);

// Throws com::Error, as TakeCensus does, unless the database of `dsn` holds every
// payroll table.
void RequirePayrollDatabase(const std::string& dsn);

}  // namespace impexp::transfer
