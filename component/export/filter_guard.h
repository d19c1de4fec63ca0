#pragma once
// The guard on the export filters ("DepFilter", "EmpFilter"). A filter is a piece of SQL
// that GetList adds to its statements as " AND (" + filter + ")". It is read with the
// drivers' own lexer (platform/ado/tsql_lexer.h) and accepted only when it is made of what
// a search condition is made of: column references, literals, operators, parentheses,
// AND OR NOT LIKE ESCAPE IN BETWEEN IS NULL EXISTS CASE WHEN THEN ELSE END, sub-queries in
// parentheses (SELECT ... FROM ... [joins] WHERE ... GROUP BY ... HAVING ...) and calls of the
// built-in functions the embedded database runs. What passes the words must then parse
// as one search condition under the embedded database's T-SQL grammar, its tree made
// only of the node kinds a condition holds. Anything else is refused, naming the word
// (or character) and its position. An IN list holds at most kMaxInListItems values.
#include <optional>
#include <string>
#include <string_view>

namespace impexp::exporting {

// The most values one IN (...) list of a filter may hold. A longer list is refused: its
// values belong in a table that the filter reads with IN (SELECT ...).
inline constexpr size_t kMaxInListItems = 1000;

// Why `filter` cannot be added to a statement, or nullopt when it can (a blank filter
// can: GetList leaves it out). The reason names what was found and its 1-based character
// position: "the word DELETE at character 5, which starts a statement of its own", "a
// comment '--' at character 5", "a quote ' that is never closed at character 11".
std::optional<std::string> FilterProblem(std::string_view filter);

// Throws com::Error (invalid argument) naming `key` and the reason when FilterProblem
// refuses `filter`; returns normally otherwise.
void CheckFilter(std::string_view key, std::string_view filter);

}  // namespace impexp::exporting
