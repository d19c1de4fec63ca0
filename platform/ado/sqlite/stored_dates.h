#pragma once
// Dates bound in the form their columns store. The component writes a date as
// '20050601'; a datetime column stores "2005-06-01 00:00:00.000", and its column rule
// (column_rules.h) rewrites every row that arrives otherwise, with a second UPDATE and a
// second round of checks. Where a parameter goes to such a column as it is (an INSERT's
// value, an UPDATE's "c = ?"), the driver binds the stored form instead, so the rule finds
// nothing to rewrite; the row ends up the same. A text the rule would refuse is bound as
// it came, for the rule to refuse with its own message. Comparisons (WHERE) are untouched.
#include <cstdint>
#include <vector>

#include "platform/ado/sqlite/batch_plan.h"
#include "platform/ado/sqlite/shape_key.h"

struct sqlite3;
struct sqlite3_stmt;

namespace impexp::ado::sqlite {

// Kept with each prepared statement of a plan: which of its parameters go to a datetime
// column, found once and again only after the schema may have changed.
class StoredDates {
 public:
  // Puts the date texts among `values` (to bind to `stmt`, whose `assigned` parameters
  // go to columns as they are) in stored form. `schema_epoch` changes whenever the session changed
  // the schema; SQLite's re-prepare count of `stmt` tells of changes made by other connections,
  // once a step has met them (a column's type changed by another connection in between would be
  // seen one statement late; the payroll schema never changes a column's type).
  void Apply(sqlite3* db, sqlite3_stmt* stmt, uint64_t schema_epoch,
             const AssignedParameters& assigned, std::vector<Literal>& values);

 private:
  std::vector<int> parameters_;  // numbers from 1
  uint64_t schema_epoch_ = 0;
  int reprepares_ = -1;  // -1: not found yet
};

}  // namespace impexp::ado::sqlite
