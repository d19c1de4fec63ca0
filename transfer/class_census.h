#pragma once
// What a payroll database holds, per payroll class and shared by all classes: the
// counts behind `impexp classes`, and the check that a database is a payroll database
// before anything reads or writes it.
#include <cstdint>
#include <string>
#include <vector>

namespace impexp::transfer {

// The base data of one payroll class, counted as the export reads it.
struct ClassCounts {
  int32_t payroll_class = 0;
  int64_t departments = 0, employees = 0, formulas = 0, zero_set_rules = 0, tax_tables = 0,
          tax_items = 0, tax_inits = 0;
};

// The base data every class shares.
struct SharedCounts {
  int64_t banks = 0, payroll_items = 0, properties = 0, reference_types = 0, reference_codes = 0;
};

struct Census {
  std::vector<ClassCounts> classes;  // ascending by class number
  SharedCounts shared;
};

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
