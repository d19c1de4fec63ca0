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
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ado/tsql/binder.h"
#include "platform/ado/tsql/syntax_tree.h"

namespace impexp::ado::tsql {

// True when `statement` holds one of the forms above, so that SQLite reading it as
// written would give a different result (or fail in its own words).
bool NeedsTranslation(const Node& statement, const Analysis& analysis,
                      bool value_functions = false);

// `statement` as SQLite text ("" for a statement with nothing to run, as SET NOCOUNT);
// nullopt when it holds something the translator does not carry over yet (Translate
// names it).
std::optional<std::string> TranslateStatement(const Node& statement, const Analysis& analysis,
                                              bool value_functions = false);

struct TranslateOptions {
  bool value_functions = false;  // as above
  // The literals lifted out of the text for binding, by the offset where each begins
  // (a long fraction's sign, a money literal's number after its '$'): such a literal is
  // printed as the numbered parameter ?N that its value binds.
  const std::unordered_map<size_t, int>* parameters = nullptr;
};

// What the translator does not carry over: the construct as a reader names it and where
// it begins in the text.
struct Unsupported {
  std::string construct;
  size_t offset = 0;
};

struct Translation {
  std::string sql;           // the SQLite text ("" for a statement with nothing to run)
  std::vector<int> printed;  // the parameters printed, in order
  // True when the text depends on a lifted literal's value, not only its kind: its exact
  // type (a string's length, a fraction's precision and scale) is written into a call of
  // a value function. Such a text serves only the values it was made with.
  bool value_dependent = false;
  std::optional<Unsupported> unsupported;  // set when there is no text
};

// `statement` (a query, INSERT, UPDATE, DELETE or SET NOCOUNT) as SQLite text, every
// form carried over whether SQLite's reading of it would differ or not.
Translation Translate(const Node& statement, const Analysis& analysis,
                      const TranslateOptions& options);

}  // namespace impexp::ado::tsql
