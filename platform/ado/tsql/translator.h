#pragma once
// The translator of the embedded database's front-end: a bound T-SQL statement as one
// SQLite statement whose result is SQL Server's, for the forms whose plain SQLite reading
// means something else: string `+` (concatenation), text comparisons that no column's
// collation governs (literal with literal: the database's collation), text compared with
// a number (the text converted), UNION of texts (under the collation), TOP n, ISNULL /
// COALESCE / NULLIF / CONCAT, @@IDENTITY / SCOPE_IDENTITY(), GETDATE(), UPDATE alias
// SET ... FROM table alias, SET NOCOUNT. Literals stay in the text.
// With `value_functions` (the driver has registered its tsql_* value functions on the
// connection), CAST / CONVERT and the string, date and number functions SQLite lacks or
// reads otherwise are carried over too, as calls of those functions.
#include <optional>
#include <string>

#include "platform/ado/tsql/binder.h"
#include "platform/ado/tsql/syntax_tree.h"

namespace impexp::ado::tsql {

// True when `statement` holds one of the forms above, so that SQLite reading it as
// written would give a different result (or fail in its own words).
bool NeedsTranslation(const Node& statement, const Analysis& analysis,
                      bool value_functions = false);

// What the translator does not carry over: the construct ("TOP ... PERCENT", "the
// function IDENT_CURRENT" ...) and its offset in the text the statement was parsed from.
struct Untranslated {
  std::string construct;
  size_t offset = 0;
};

// `statement` as SQLite text ("" for a statement with nothing to run, as SET NOCOUNT);
// nullopt when it holds something the translator does not carry over yet, which `why`,
// when given, then names.
std::optional<std::string> TranslateStatement(const Node& statement, const Analysis& analysis,
                                              bool value_functions = false,
                                              Untranslated* why = nullptr);

}  // namespace impexp::ado::tsql
