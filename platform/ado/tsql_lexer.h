#pragma once
// The one lexer for statement texts: the T-SQL parser, the statement cache's shape key
// and the export filter guard read a text with it, so all agree on where a literal, a
// quoted name or a comment ends. "..." and `...` end at a closing quote that is not
// doubled; [...] ends as T-SQL ends it (Brackets::kDoubledClose) or as SQLite does.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace impexp::ado {

enum class TokenKind {
  kSpace,       // blanks, tabs, line ends
  kComment,     // -- to the end of the line, or /* ... */
  kWord,        // keyword or plain identifier
  kQuotedName,  // "name", [name] or `name`
  kString,      // 'text' ('' inside stands for '), N'text'
  kNumber,      // 12, 1.5, .5, 1e3, 0x1F
  kBlob,        // X'00FF'
  kOther,       // operators (<>, <=, ||, ...), punctuation, parameters, stray characters
};

struct Token {
  TokenKind kind;
  std::string_view text;
  // False for a quote, quoted name or /* comment that runs to the end of the text
  // without being closed.
  bool closed = true;
};

// Where a [bracketed name] ends: at its first ']' as SQLite reads it (for a text handed
// to SQLite as written), or as T-SQL reads it, where ']]' inside stands for ']'.
enum class Brackets { kFirstClose, kDoubledClose };

// Splits `sql` into tokens; every character belongs to exactly one token, so the texts
// of the tokens joined give `sql` back. An unterminated quote or comment runs to the end.
std::vector<Token> Tokenize(std::string_view sql, Brackets brackets = Brackets::kFirstClose);

// True for tokens other than blanks and comments.
inline bool IsSignificant(const Token& token) {
  return token.kind != TokenKind::kSpace && token.kind != TokenKind::kComment;
}
// The tokens of `sql` without blanks and comments.
std::vector<Token> SignificantTokens(std::string_view sql,
                                     Brackets brackets = Brackets::kFirstClose);

// True when `token` is the word `word`, without regard to letter case.
bool IsWord(const Token& token, std::string_view word);
// True when `token` is the one-character punctuation `c`.
inline bool IsPunct(const Token& token, char c) {
  return token.kind == TokenKind::kOther && token.text.size() == 1 && token.text[0] == c;
}

// The value of a string token: quotes removed, '' turned into '.
std::string StringValue(const Token& token);

// Offset of the first character outside blanks and comments; npos when there is none.
size_t SkipBlanksAndComments(std::string_view sql);
// The statement's first word (its verb: SELECT, IF, ALTER, ...), or "" when it does
// not begin with a word.
std::string_view FirstWord(std::string_view sql);

}  // namespace impexp::ado
