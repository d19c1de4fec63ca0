// Statements and words that only SQLite knows. A caller's text (a statement of
// `impexp sql`, an export filter) holding one is refused rather than run: SQL Server
// would reject it, and some of them reach past the database (VACUUM INTO writes a file
// anywhere, ATTACH opens one, PRAGMA writable_schema lets a statement corrupt the file).
// The driver's own statements (pragmas at open, savepoints) do not pass through here.
#include <array>
#include <cstring>

#include "platform/ado/sqlite/tsql_rewrite.h"

namespace impexp::ado::sqlite {

namespace {

// Words that are SQLite's alone wherever they stand.
constexpr std::array<std::string_view, 9> kSqliteWords = {"PRAGMA", "VACUUM",    "ATTACH",
                                                          "DETACH", "REINDEX",   "GLOB",
                                                          "REGEXP", "RETURNING", "AUTOINCREMENT"};

// Pairs of words that are SQLite's alone: the construct is named by both.
struct WordPair {
  std::string_view first, second, name;
};
constexpr std::array<WordPair, 8> kSqlitePairs = {{
    {"INSERT", "OR", "INSERT OR ..."},
    {"UPDATE", "OR", "UPDATE OR ..."},
    {"REPLACE", "INTO", "REPLACE INTO"},
    {"CREATE", "TRIGGER", "CREATE TRIGGER"},
    {"CREATE", "TEMP", "CREATE TEMP"},
    {"CREATE", "TEMPORARY", "CREATE TEMP"},
    {"CREATE", "VIRTUAL", "CREATE VIRTUAL TABLE"},
    {"ON", "CONFLICT", "ON CONFLICT"},
}};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (size_t i = 0; i < lower_prefix.size(); ++i)
    if (Lower(text[i]) != lower_prefix[i]) return false;
  return true;
}

// True when `word` may be one that every construct above holds; most words fall out on
// their first letter and length alone.
bool IsMark(std::string_view word) {
  static constexpr std::array<std::string_view, 17> kMarks = {
      "pragma", "vacuum",    "attach",        "detach",   "reindex", "glob",
      "regexp", "returning", "autoincrement", "or",       "replace", "trigger",
      "temp",   "temporary", "virtual",       "conflict", "limit"};
  if (word.size() < 2 || word.size() > 13) return word.size() > 13 && Lower(word[0]) == 'p';
  switch (Lower(word[0])) {
    case 'a':
    case 'c':
    case 'd':
    case 'g':
    case 'l':
    case 'o':
    case 'p':
    case 'r':
    case 't':
    case 'v':
      break;
    default:
      return false;
  }
  if (StartsWithIgnoringCase(word, "pragma_")) return true;
  for (std::string_view mark : kMarks)
    if (word.size() == mark.size() && StartsWithIgnoringCase(word, mark)) return true;
  return false;
}

// A cheap first look in one pass over the bytes: does a run of word characters outside
// '...' (in a comment too) spell a word that one of the constructs above holds? Most
// statements a transfer sends hold none and need no tokens; their texts, the bulk of
// their bytes, are skipped whole.
bool MayHoldSqliteOnly(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (*p == '\'') {
      const void* close = std::memchr(p + 1, '\'', static_cast<size_t>(end - p - 1));
      p = close ? static_cast<const char*>(close) + 1 : end;
      continue;
    }
    if (!IsWordByte(*p)) {
      ++p;
      continue;
    }
    const char* start = p;
    while (p < end && IsWordByte(*p)) ++p;
    if (IsMark(std::string_view(start, static_cast<size_t>(p - start)))) return true;
  }
  return false;
}

// LIMIT as SQLite's row limit: followed by a count (SQL Server has no LIMIT clause,
// and as a plain name it may stand before FROM, a comma or a parenthesis).
bool IsRowLimit(const std::vector<Token>& tokens, size_t i) {
  if (!IsWord(tokens[i], "LIMIT") || i + 1 >= tokens.size()) return false;
  const Token& next = tokens[i + 1];
  return next.kind == TokenKind::kNumber || IsPunct(next, '(') || IsPunct(next, '-') ||
         (next.kind == TokenKind::kOther && (next.text[0] == '?' || next.text[0] == ':' ||
                                             next.text[0] == '@' || next.text[0] == '$'));
}

}  // namespace

std::optional<SqliteOnlyConstruct> FindSqliteOnlyConstruct(std::string_view statement) {
  if (!MayHoldSqliteOnly(statement)) return std::nullopt;
  std::vector<Token> tokens = SignificantTokens(statement);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind != TokenKind::kWord) continue;
    size_t offset = static_cast<size_t>(t.text.data() - statement.data());
    for (std::string_view word : kSqliteWords)
      if (IsWord(t, word)) return SqliteOnlyConstruct{std::string(word), offset};
    if (StartsWithIgnoringCase(t.text, "pragma_"))
      return SqliteOnlyConstruct{"PRAGMA function", offset};
    if (IsRowLimit(tokens, i)) return SqliteOnlyConstruct{"LIMIT", offset};
    if (i + 1 < tokens.size())
      for (const WordPair& pair : kSqlitePairs)
        if (IsWord(t, pair.first) && IsWord(tokens[i + 1], pair.second))
          return SqliteOnlyConstruct{std::string(pair.name), offset};
  }
  return std::nullopt;
}

}  // namespace impexp::ado::sqlite
