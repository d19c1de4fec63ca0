#pragma once
// The T-SQL parser of the embedded database: a batch of statements of the subset the
// database runs, read by recursive descent over the drivers' lexer into a syntax tree.
// Whatever lies outside the subset is refused with one message naming the construct and
// its place; a text that is no T-SQL at all gets SQL Server's "Incorrect syntax near".
#include <optional>
#include <string>
#include <string_view>

#include "platform/ado/tsql/syntax_tree.h"

namespace impexp::ado::tsql {

// SQL Server's numbers of the messages the parser gives in its words.
inline constexpr int kIncorrectSyntax = 102;    // "Incorrect syntax near ..."
inline constexpr int kUnclosedQuotation = 105;  // "Unclosed quotation mark after ..."
inline constexpr int kMissingEndComment = 113;  // "Missing end comment mark '*/'."
inline constexpr int kNestedTooDeeply =
    191;  // "Some part of your SQL statement is nested too deeply"

struct ParseError {
  enum class Kind {
    kSyntax,       // not T-SQL: "Incorrect syntax near 'x' at 1:5."
    kUnsupported,  // T-SQL (or SQLite) outside the subset: "not supported by ... at 1:8"
    kTooDeep,      // nested deeper than the parser follows
  };
  Kind kind = Kind::kSyntax;
  int number = 0;       // SQL Server's message number (102, 105, ...); 0 for kUnsupported
  size_t offset = 0;    // where in the text
  Position position;    // the same place as line:column
  std::string message;  // the whole sentence, position included
};

struct ParseResult {
  Node tree;  // kBatch (ParseBatch) or the expression (ParseSearchCondition)
  std::optional<ParseError> error;
  bool ok() const { return !error.has_value(); }
};

// The statements of `sql` (separated by ';' or by nothing, as T-SQL allows) as a kBatch.
ParseResult ParseBatch(std::string_view sql);

// `sql` as exactly one expression (a WHERE clause's condition), nothing before or after it.
ParseResult ParseSearchCondition(std::string_view sql);

// True for the words T-SQL reserves (SELECT, FROM, LEFT, ...) and the few more this
// parser keeps from being names (LIMIT): such a word is never read as a plain name.
bool IsReservedWord(std::string_view word);

// True for the words read as syntax of their own when '(' follows them (CAST, IIF, ...),
// though they may name a column elsewhere.
bool IsSyntaxFunctionName(std::string_view word);

}  // namespace impexp::ado::tsql
