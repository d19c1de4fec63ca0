#include "platform/ado/sqlite/stored_dates.h"

#include <sqlite3.h>

#include <exception>
#include <string>

#include "platform/ado/sqlite/column_rules.h"
#include "platform/ado/sqlite/tsql_semantics.h"
#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

namespace {

// The parameters of `statement` that a rule-converted datetime column takes as they are.
std::vector<int> DateParameters(sqlite3* db, const std::string& statement) {
  std::vector<int> found;
  auto assigned = FindAssignedParameters(statement);
  if (!assigned || assigned->columns.empty()) return found;
  bool insert = text::EqualsIgnoringAsciiCase(FirstWord(statement), "INSERT");
  std::vector<std::string> dates;
  try {
    dates = RuleConvertedDateColumns(db, assigned->table, insert);
  } catch (const std::exception&) {
    return found;  // the statement's own run reports what is wrong
  }
  for (const auto& [number, column] : assigned->columns)
    for (const std::string& date : dates)
      if (text::EqualsIgnoringAsciiCase(date, column)) {
        found.push_back(number);
        break;
      }
  return found;
}

}  // namespace

void StoredDates::Apply(sqlite3* db, sqlite3_stmt* stmt, uint64_t schema_epoch, Parameterized& p) {
  if (p.values.empty()) return;
  int reprepares = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (reprepares_ != reprepares || schema_epoch_ != schema_epoch) {
    parameters_ = DateParameters(db, p.text);
    reprepares_ = reprepares;
    schema_epoch_ = schema_epoch;
  }
  for (int number : parameters_) {
    if (number < 1 || static_cast<size_t>(number) > p.values.size()) continue;
    auto* text = std::get_if<std::string>(&p.values[static_cast<size_t>(number) - 1]);
    if (!text || IsStoredDateText(*text)) continue;
    if (auto stored = CanonicalDateText(*text)) *text = std::move(*stored);
  }
}

}  // namespace impexp::ado::sqlite
