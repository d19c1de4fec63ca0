#pragma once
// Every row of every payroll table of a database file as text: a dump to compare two
// databases, or one database before and after.
#include <string>

namespace impexp::testing {

std::string DumpPayrollDatabase(const std::string& path);

}  // namespace impexp::testing
