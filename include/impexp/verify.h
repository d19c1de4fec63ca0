#pragma once
// Verification of a transfer: every row that the export of a payroll class holds in
// the source, matched by natural keys as the import matches them (under the database's
// text collation) with its counterpart in the target, and compared column by column as
// the transfer compares a row it found already there.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "impexp/class_export.h"
#include "impexp/import_plan.h"

namespace impexp::transfer {

struct VerifyDifference {
  RowKind kind;
  std::string key;
  std::string what;  // the column and both values; why a row has no counterpart
  // The source row's place among the rows of a transfer of the same class and sections
  // (a transfer reports its rows in that order): rows of one key are told apart by it.
  size_t row = 0;
  // A difference of a matched row: the column (link, property) and both values as shown
  // (NULL for none, texts quoted); empty for a row without a counterpart.
  std::string column, source, target;
};

struct VerifyResult {
  int64_t rows_compared = 0;
  // Columns of matched rows that differ (a deleted class membership of an employee
  // counts as one).
  std::vector<VerifyDifference> differences;
  // Source rows the target lacks.
  std::vector<VerifyDifference> missing;
  // Source rows that cannot have a counterpart of their own, with the reason: skipped for
  // a blank key or an unknown reference, taken under the collation for an earlier row of
  // the same key; and links to a row the target lacks (the transfer links them as none).
  std::vector<VerifyDifference> unmatched;

  // The target holds every row that can be there, with the source's values.
  bool Agrees() const { return differences.empty() && missing.empty(); }
};

// What is compared, as the transfer being checked chose it, and who is told how far
// the work is.
struct VerifyOptions {
  Sections sections = Sections::All();
  // The transfer's extra conditions on departments and employees (aliases a and v, as
  // the transfer takes them): only the source rows they keep are compared.
  std::string dep_filter, emp_filter;
  // Told "reading" and then "comparing".
  std::function<void(const char* step)> step;
  // Told now and then while comparing: the rows compared so far of all of them.
  std::function<void(int64_t done, int64_t total)> comparing;
};

// Compares the rows of `options.sections` of the source's class.
VerifyResult Verify(const std::string& source_dsn, int32_t source_class,
                    const std::string& target_dsn, int32_t target_class,
                    const VerifyOptions& options);
// The same for `sections` (all of them by default), with no filter.
VerifyResult Verify(const std::string& source_dsn, int32_t source_class,
                    const std::string& target_dsn, int32_t target_class,
                    const Sections& sections = Sections::All());

}  // namespace impexp::transfer
