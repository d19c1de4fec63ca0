/*
 * Performs the checks that run before any data moves, each ending in an exception whose message
 * names the database. Naming wraps a check and rephrases any com::Error with the role and the
 * display name. RequireSourceClass lists the classes the source does hold when the wanted one is
 * absent. RequirePayrollTarget adds how to create the target when it cannot be opened.
 */
#include "transfer/refusals.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "impexp/error.h"
#include "transfer/class_census.h"
#include "transfer/target_access.h"

namespace impexp::transfer {

namespace {

// Runs `check` and names the database in what it throws.
template <class Check>
void Naming(const std::string& role, const Database& db, Check check) {
  try {
    check();
  } catch (const com::Error& e) {
    // With role "target", the message reads "target database <display>: <original description>".
    throw e.Rephrased(fmt::format("{} database {}: {}", role, db.display, e.description()));
  }
}

}  // namespace

void RequireClassNumber(int32_t payroll_class, const std::string& option) {
  if (payroll_class <= 0)
    throw UsageError(
        fmt::format("{} {}: a payroll class is a number from 1 up", option, payroll_class));
}

void RequireSourceClass(const Database& source, int32_t payroll_class) {
  std::vector<int32_t> classes;
  // Reading the classes goes through Naming, so an unreadable source is reported as the source
  // database.
  Naming("source", source, [&] { classes = PayrollClasses(ReadOnlyDsn(source.dsn)); });
  if (std::find(classes.begin(), classes.end(), payroll_class) != classes.end()) return;
  // The wording follows the count: none, a single class, or several classes joined by ", ".
  std::string held = classes.empty() ? "it holds no payroll class at all"
                     : classes.size() == 1
                         ? fmt::format("it holds class {}", classes.front())
                         : fmt::format("it holds classes {}", fmt::join(classes, ", "));
  throw com::Error(com::kErrInvalidArgument, "impexp",
                   fmt::format("source database {} holds no payroll class {} ({}); nothing "
                               "was written",
                               source.display, payroll_class, held));
}

void RequirePayrollTarget(const Database& target) {
  Naming("target", target, [&] {
    try {
      RequirePayrollDatabase(target.dsn);
    } catch (const com::Error& e) {
      // A target file is made before the first transfer into it.
      if (e.database_code().sqlite_code != com::kSqliteCantOpen) throw;
      throw e.Rephrased(e.description() +
                        "; create an empty payroll database with `impexp init PATH`");
    }
  });
}

}  // namespace impexp::transfer
