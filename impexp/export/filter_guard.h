#pragma once
// The guard on the export filters ("DepFilter", "EmpFilter"). A filter is a piece of SQL
// that GetList splices after " AND "; it may use quoted literals, identifiers, function
// calls and sub-queries, but it must stay one condition of one statement.
#include <optional>
#include <string>
#include <string_view>

namespace impexp::exporting {

// Why `filter` cannot be spliced into a statement, or nullopt when it can. Refused,
// outside quoted literals ('...') and quoted identifiers ("..." and [...]): a statement
// separator ';', a comment ("--", "/*" or "*/"), a parenthesis that does not pair up, a
// word that starts a statement of its own (DELETE, INSERT, UPDATE, DROP, EXEC, ...);
// anywhere: a quote that is never closed, a NUL character.
std::optional<std::string> FilterProblem(std::string_view filter);

// Throws com::Error (invalid argument) naming `key` and the reason when FilterProblem
// refuses `filter`; returns normally otherwise.
void CheckFilter(std::string_view key, std::string_view filter);

}  // namespace impexp::exporting
