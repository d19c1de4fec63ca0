#pragma once
// Refusals that come before an export, transfer or verify reads or writes anything: class
// numbers that cannot be, a source that does not hold the class, a database without the
// payroll tables.
#include <cstdint>
#include <string>

#include "transfer/database_name.h"

namespace impexp::transfer {

// Throws UsageError unless `payroll_class` is 1 or more.
void RequireClassNumber(int32_t payroll_class, const std::string& option);

// Throws com::Error when `source` is no payroll database, or holds no payroll class
// `payroll_class`; the message lists the classes it does hold.
void RequireSourceClass(const Database& source, int32_t payroll_class);

// Throws com::Error, saying how to create one, when `target` is no payroll database.
void RequirePayrollTarget(const Database& target);

}  // namespace impexp::transfer
