/*
 * Rewrites, in place, the text values bound to parameters that feed rule-converted datetime
 * columns, so that they carry the stored date form. The qualifying parameter numbers are cached in
 * the StoredDates object. They are looked up again only when the statement's re-prepare count or
 * the session's schema epoch differs from the last call.
 */
#include "platform/ado/sqlite/stored_dates.h"

#include <sqlite3.h>

#include <exception>
#include <string>

#include "platform/ado/sqlite/column_rules.h"
#include "platform/ado/sqlite/tsql_semantics.h"
#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

namespace {

// The parameters of `assigned` that a rule-converted datetime column takes as they are.
std::vector<int> DateParameters(sqlite3* db, const AssignedParameters& assigned) {
  std::vector<int> found;
  if (assigned.columns.empty()) return found;
  std::vector<std::string> dates;
  try {
    // A failed lookup leaves the list empty, so no value is rewritten.
    dates = RuleConvertedDateColumns(db, assigned.table, assigned.insert);
  } catch (const std::exception&) {
    return found;  // the statement's own run reports what is wrong
  }
  for (const auto& [number, column] : assigned.columns)
    for (const std::string& date : dates)
      if (text::EqualsIgnoringAsciiCase(date, column)) {
        found.push_back(number);
        break;
      }
  return found;
}

}  // namespace

void StoredDates::Apply(sqlite3* db, sqlite3_stmt* stmt, uint64_t schema_epoch,
                        const AssignedParameters& assigned, std::vector<Literal>& values) {
  if (values.empty() || assigned.columns.empty()) return;
  int reprepares = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
  // reprepares_ starts at -1, which the status count never returns, so the first call always looks
  // the numbers up.
  if (reprepares_ != reprepares || schema_epoch_ != schema_epoch) {
    parameters_ = DateParameters(db, assigned);
    reprepares_ = reprepares;
    schema_epoch_ = schema_epoch;
  }
  for (int number : parameters_) {
    // Numbers count from 1; a number past the end of `values` is skipped.
    if (number < 1 || static_cast<size_t>(number) > values.size()) continue;
    auto* text = std::get_if<std::string>(&values[static_cast<size_t>(number) - 1]);
    if (!text || IsStoredDateText(*text)) continue;
    // A text CanonicalDateText cannot read stays as written.
    if (auto stored = CanonicalDateText(*text)) *text = std::move(*stored);
  }
}

}  // namespace impexp::ado::sqlite
