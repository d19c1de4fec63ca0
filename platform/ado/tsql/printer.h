#pragma once
// Prints a syntax tree back as T-SQL in one canonical form: keywords in capitals, one
// blank between words, names bracketed where a plain one would not read back, strings
// with their quotes doubled. Parsing the printed text gives the same tree again (the
// offsets aside), so the printed form tells two trees apart.
#include <string>

#include "platform/ado/tsql/syntax_tree.h"

namespace impexp::ado::tsql {

// The T-SQL text of `node`: a batch (statements ended by ';'), a statement or an expression.
std::string Print(const Node& node);

}  // namespace impexp::ado::tsql
