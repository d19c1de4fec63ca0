#pragma once
// Verification of a transfer: every row that the export of a payroll class holds in
// the source, compared by natural keys with its counterpart in the target.
#include <cstdint>
#include <string>
#include <vector>

#include "impexp/class_export.h"
#include "impexp/import_plan.h"

namespace impexp::transfer {

struct VerifyDifference {
  RowKind kind;
  std::string key;
  std::string what;  // "missing in the target", or the column and both values
};

struct VerifyResult {
  int64_t rows_compared = 0;
  std::vector<VerifyDifference> differences;
};

// Compares the rows of `sections` (all of them by default) of the source's class.
VerifyResult Verify(const std::string& source_dsn, int32_t source_class,
                    const std::string& target_dsn, int32_t target_class,
                    const Sections& sections = Sections::All());

}  // namespace impexp::transfer
