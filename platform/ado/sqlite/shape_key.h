#pragma once
// The statement cache's key of a command text: the text with its liftable literals
// replaced by '?' and the kind of each, found in one lexer pass. Two texts with the same
// key differ only in the values of those literals, so that one compiled plan serves both
// with the values bound. Internal to the SQLite driver.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace impexp::ado::sqlite {

// A literal lifted out of a text: an integer, a floating number or a text.
using Literal = std::variant<int64_t, double, std::string>;

struct ShapeKey {
  // The text with '?' for each lifted literal, then (when any was lifted) '\x1f' and one
  // letter per literal: 'i' an integer, 'f' a fraction, 'd' a fraction longer than a
  // double holds (bound as its exact text), 's' a '...' string, 'n' an N'...' string.
  std::string key;
  std::vector<Literal> values;  // the values to bind, in order
  std::vector<size_t> offsets;  // where each lifted literal begins in the text (its sign
                                // included for a long fraction)
};

// Fills `out` (its buffers reused) with the key of `text`, a batch of statements.
// Literals are lifted in the statements that are a query or data change (their first
// word SELECT, INSERT, UPDATE, DELETE, WITH, IF), where a bound value means exactly what
// the literal means: not in a select list (where the literal names the column), not in
// ORDER BY / GROUP BY (where a number is a column position), not in a statement with a
// CAST (its type's size) or RAISE. Hexadecimal numbers, exponents and integers beyond 64
// bits stay in the text. With `lift` false nothing is lifted and the key is the text.
void MakeShapeKey(std::string_view text, bool lift, ShapeKey& out);

// One statement with its literals lifted as above, as SQLite text: N'...' strings
// become '...', an unlifted long fraction becomes its quoted text. For the drivers that
// hand a statement's text itself to SQLite (the ODBC driver, the bench's replay).
struct Parameterized {
  std::string text;             // the statement to prepare, with ? in place of literals
  std::vector<Literal> values;  // the values to bind, in order
  bool cacheable = false;       // a query or data change (not DDL, not a pragma)
};
Parameterized Parameterize(std::string_view statement, bool lift = true);

}  // namespace impexp::ado::sqlite
