#pragma once
// What a payroll database holds, per payroll class and shared by all classes: the counts
// `impexp classes` prints and impexp::Census returns.
#include <cstdint>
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

}  // namespace impexp::transfer
