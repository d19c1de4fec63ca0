/*
 * Lexes T-SQL command texts into tokens and uses them to recognise the forms SQLite lacks: batches
 * split at top-level semicolons, IF [NOT] EXISTS guards, SET TRANSACTION ISOLATION LEVEL, and
 * ALTER TABLE ... ADD with SQL Server types, which TranslateType turns into SQLite column types
 * with the driver's collations. Tokenize is the base of every parser here, and most parsers look
 * only at significant tokens. Tokens, SplitBatch pieces and ExistsGuard fields are views into the
 * caller's text, so that text must outlive them. Parameterize makes one pass over the tokens with
 * a stack of clauses, replacing literals in value places with '?' and collecting the values to
 * bind.
 */
#include "platform/ado/sqlite/tsql_rewrite.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "platform/ado/sqlite/tsql_functions.h"
#include "platform/com/error.h"

namespace impexp::ado::sqlite {

namespace {

// Source name carried by every com::Error that Reject throws.
constexpr char kSource[] = "impexp.SQLite";
// SQLite's limit on the number of bound values of one statement is 32766.
constexpr size_t kMaxLiftedValues = 30000;

// Character classes of the lexer, by table: the command texts of a large import pass
// through it once each, so it must cost little next to SQLite's own parser.
enum : uint8_t { kSpaceChar = 1, kWordStartChar = 2, kWordChar = 4 };
// Built at compile time. Bytes from 0x80 up start words, so UTF-8 names lex as one word. '@' and
// '#' start words, so variables and temporary-table names are single tokens. Digits and '$' only
// continue a word.
constexpr std::array<uint8_t, 256> kCharClass = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool start = alpha || c == '_' || c == '@' || c == '#' || c >= 0x80;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
      table[c] |= kSpaceChar;
    if (start) table[c] |= kWordStartChar | kWordChar;
    if ((c >= '0' && c <= '9') || c == '$') table[c] |= kWordChar;
  }
  return table;
}();

bool IsSpace(unsigned char c) { return kCharClass[c] & kSpaceChar; }
bool IsWordStart(unsigned char c) { return kCharClass[c] & kWordStartChar; }
bool IsWordChar(unsigned char c) { return kCharClass[c] & kWordChar; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII-only folding, so keyword comparisons do not depend on the C locale.
char FoldUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Index just past a quoted run that opens at `begin` with `open` and closes with
// `close`, where a doubled closing character stands for itself.
size_t SkipQuoted(std::string_view s, size_t begin, char close) {
  // Starts one past the opening character. For 'it''s' the doubled quote is stepped over and the
  // result is the index after the last quote. An unclosed run reaches the end of the text, so it
  // becomes one token.
  size_t i = begin + 1;
  while (i < s.size()) {
    if (s[i] == close) {
      if (i + 1 < s.size() && s[i + 1] == close) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return s.size();
}

// Reads hex after 0x, or digits with an optional fraction and exponent. The exponent is taken only
// when a digit follows the e and its optional sign: "2e-x" stops before the 'e', which then lexes
// as a word, while "1.5e+3x" stops at 'x'.
size_t SkipNumber(std::string_view s, size_t i) {
  if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    i += 2;
    while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
    return i;
  }
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      i = j;
      while (i < s.size() && IsDigit(s[i])) ++i;
    }
  }
  return i;
}

bool IsSignificant(const Token& t) {
  return t.kind != TokenKind::kSpace && t.kind != TokenKind::kComment;
}

// Parsers below index tokens by position, so spaces and comments are dropped first.
std::vector<Token> SignificantTokens(std::string_view sql) {
  std::vector<Token> tokens = Tokenize(sql);
  tokens.erase(std::remove_if(tokens.begin(), tokens.end(),
                              [](const Token& t) { return !IsSignificant(t); }),
               tokens.end());
  return tokens;
}

bool IsPunct(const Token& t, char c) {
  return t.kind == TokenKind::kOther && t.text.size() == 1 && t.text[0] == c;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The name a word or quoted-name token stands for.
std::string NameOf(const Token& t) {
  // Strips the brackets or double quotes and undoubles the closing character: [a]]b] gives a]b. A
  // word token comes back as written.
  if (t.kind != TokenKind::kQuotedName) return std::string(t.text);
  char close = t.text.front() == '[' ? ']' : '"';
  std::string name;
  std::string_view inner = t.text.substr(1);
  if (!inner.empty() && inner.back() == close) inner.remove_suffix(1);
  for (size_t i = 0; i < inner.size(); ++i) {
    name += inner[i];
    if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) ++i;
  }
  return name;
}

// Always double-quotes and doubles inner quotes, so a"b becomes "a""b".
std::string QuoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

bool IsName(const Token& t) {
  return t.kind == TokenKind::kWord || t.kind == TokenKind::kQuotedName;
}

// Never returns, which lets TranslateType end without a return statement.
[[noreturn]] void Reject(std::string message) {
  throw com::Error(com::kErrDatabase, kSource, std::move(message));
}

// The SQLite column type for a SQL Server type: `name` is the type's word, `args` the
// numbers (or "max") inside its parentheses.
std::string TranslateType(std::string_view column, std::string_view name,
                          const std::vector<std::string>& args, bool has_parens) {
  // For example nvarchar(80) becomes NVARCHAR(80) with kTextCollation. A bare nvarchar gets size
  // 1. nvarchar(max) keeps MAX. nvarchar() has an empty size, which fails from_chars and is
  // rejected, as is a second argument.
  std::string type = Lower(name);
  auto text_type = [&](int max_size) {
    // No parentheses means a length of 1. Empty parentheses leave the size empty so the parse
    // below rejects it.
    std::string size = args.empty() ? (has_parens ? "" : "1") : Lower(args[0]);
    if (size == "max") return Upper(type) + "(MAX) COLLATE " + kTextCollation;
    int n = -1;
    auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
    if (ec != std::errc() || end != size.data() + size.size() || args.size() > 1)
      Reject("Incorrect syntax near the type of column '" + std::string(column) + "'.");
    if (n == 0) Reject("Column length 0 is invalid: a text column needs a length of 1 or more.");
    if (n > max_size)
      Reject("The size (" + size + ") given to the column '" + std::string(column) +
             "' exceeds the maximum allowed for any data type (" + std::to_string(max_size) + ").");
    return Upper(type) + "(" + size + ") COLLATE " + kTextCollation;
  };
  // Limits are 4000 for the two-byte types and 8000 for the single-byte ones, so nvarchar(5000)
  // and varchar(9000) are rejected.
  if (type == "nvarchar" || type == "nchar") return text_type(4000);
  if (type == "varchar" || type == "char") return text_type(8000);
  if (type == "text" || type == "ntext") return Upper(type) + " COLLATE " + kTextCollation;
  // All four date types share one stored form and kDateCollation.
  if (type == "datetime" || type == "smalldatetime" || type == "date" || type == "datetime2")
    return std::string("DATETIME TEXT COLLATE ") + kDateCollation;
  // Integer types keep their name in upper case, with INTEGER spelled INT.
  if (type == "bit" || type == "int" || type == "integer" || type == "smallint" ||
      type == "tinyint" || type == "bigint")
    return Upper(type == "integer" ? "int" : type);
  // Money and decimals are kept as exact decimal text (see schema/payroll.sql).
  if (type == "money" || type == "smallmoney")
    return Upper(type) + " TEXT COLLATE " + kNumberCollation;
  if (type == "float" || type == "real") return "FLOAT";
  // Precision defaults to 18 and scale to 0. decimal(10,4) gives DECIMAL TEXT(10,4). decimal(40,2)
  // fails the precision check and decimal(5,6) fails the scale check.
  if (type == "decimal" || type == "numeric") {
    std::string precision = args.size() > 0 ? args[0] : "18";
    std::string scale = args.size() > 1 ? args[1] : "0";
    if (precision == "0")
      Reject("Column length 0 is invalid: a text column needs a length of 1 or more.");
    int p = 0, s = 0;
    std::from_chars(precision.data(), precision.data() + precision.size(), p);
    std::from_chars(scale.data(), scale.data() + scale.size(), s);
    if (p > 38)
      Reject("Column or parameter #1: Specified column precision " + precision +
             " is greater than the maximum precision of 38.");
    if (s > p)
      Reject("The scale (" + scale + ") for column '" + std::string(column) +
             "' must be within the range 0 to " + precision + ".");
    // SQLite wants the parentheses after every word of a type name.
    return "DECIMAL TEXT(" + precision + "," + scale + ") COLLATE " + kNumberCollation;
  }
  Reject("Column, parameter, or variable #1: Cannot find data type " + std::string(name) + ".");
}

}  // namespace

// Each token is a view into s, and the tokens' texts joined in order give s back byte for byte;
// SplitBatch computes offsets from that. Comment openers are tested before '-' and '/', and the N'
// and X' prefixes before words, so N'abc' is one string token.
std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  tokens.reserve(s.size() / 3 + 4);
  size_t i = 0;
  while (i < s.size()) {
    size_t begin = i;
    unsigned char c = static_cast<unsigned char>(s[i]);
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    TokenKind kind = TokenKind::kOther;
    if (IsSpace(c)) {
      kind = TokenKind::kSpace;
      while (i < s.size() && IsSpace(static_cast<unsigned char>(s[i]))) ++i;
    } else if (c == '-' && next == '-') {
      // The comment ends before the newline, which then starts the next space token.
      kind = TokenKind::kComment;
      size_t end = s.find('\n', i);
      i = end == std::string_view::npos ? s.size() : end;
    } else if (c == '/' && next == '*') {
      kind = TokenKind::kComment;
      size_t end = s.find("*/", i + 2);
      // An unclosed block comment takes the rest of the text.
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else if (c == '\'') {
      kind = TokenKind::kString;
      i = SkipQuoted(s, i, '\'');
    } else if ((c == 'N' || c == 'n') && next == '\'') {
      // The token keeps its N prefix; SkipQuoted starts at the quote.
      kind = TokenKind::kString;
      i = SkipQuoted(s, i + 1, '\'');
    } else if ((c == 'X' || c == 'x') && next == '\'') {
      kind = TokenKind::kBlob;
      i = SkipQuoted(s, i + 1, '\'');
    } else if (c == '"') {
      kind = TokenKind::kQuotedName;
      i = SkipQuoted(s, i, '"');
    } else if (c == '[') {
      kind = TokenKind::kQuotedName;
      i = SkipQuoted(s, i, ']');
    } else if (IsDigit(static_cast<char>(c)) || (c == '.' && IsDigit(next))) {
      kind = TokenKind::kNumber;
      i = SkipNumber(s, i);
    } else if (IsWordStart(c)) {
      kind = TokenKind::kWord;
      while (i < s.size() && IsWordChar(static_cast<unsigned char>(s[i]))) ++i;
    } else {
      // Any other byte is its own kOther token, so an operator such as <= arrives as two tokens.
      ++i;
    }
    tokens.push_back({kind, s.substr(begin, i - begin)});
  }
  return tokens;
}

bool IsWord(const Token& token, std::string_view word) {
  // Only kWord tokens match, so a quoted [BEGIN] is never the keyword.
  if (token.kind != TokenKind::kWord || token.text.size() != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (FoldUpper(token.text[i]) != FoldUpper(word[i])) return false;
  return true;
}

// Drops an N prefix and the quotes, then undoubles inner quotes: N'it''s' gives it's. A missing
// closing quote leaves the rest as the value.
std::string StringValue(const Token& token) {
  std::string_view t = token.text;
  if (!t.empty() && t.front() != '\'') t.remove_prefix(1);  // N'...'
  std::string value;
  std::string_view inner = t.substr(1);
  if (!inner.empty() && inner.back() == '\'') inner.remove_suffix(1);
  for (size_t i = 0; i < inner.size(); ++i) {
    value += inner[i];
    if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
  }
  return value;
}

// Returns the index of the first character that is neither blank nor comment, or npos when only
// those remain.
size_t SkipBlanksAndComments(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (IsSpace(static_cast<unsigned char>(s[i]))) {
      ++i;
    } else if (s[i] == '-' && next == '-') {
      // With no newline, i becomes npos, which ends the loop and returns npos.
      i = s.find('\n', i);
    } else if (s[i] == '/' && next == '*') {
      i = s.find("*/", i + 2);
      // An unclosed block comment likewise leaves i at npos.
      if (i != std::string_view::npos) i += 2;
    } else {
      return i;
    }
  }
  return std::string_view::npos;
}

// Returns an empty view when the first significant character cannot start a word, as for "(SELECT
// 1)".
std::string_view FirstWord(std::string_view s) {
  size_t begin = SkipBlanksAndComments(s);
  if (begin == std::string_view::npos || !IsWordStart(static_cast<unsigned char>(s[begin])))
    return {};
  size_t end = begin;
  while (end < s.size() && IsWordChar(static_cast<unsigned char>(s[end]))) ++end;
  return s.substr(begin, end - begin);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldUpper(a[i]) != FoldUpper(b[i])) return false;
  return true;
}

// Offsets are summed from token lengths, so each piece is a view into sql without its ';'. Pieces
// with no significant token are dropped, so ";;" gives nothing.
std::vector<std::string_view> SplitBatch(std::string_view sql) {
  std::vector<std::string_view> pieces;
  if (sql.find(';') == std::string_view::npos) {  // one statement, the common case
    if (SkipBlanksAndComments(sql) != std::string_view::npos) pieces.push_back(sql);
    return pieces;
  }
  std::vector<Token> tokens = Tokenize(sql);
  // Blocks (BEGIN ... END of a trigger or a T-SQL block, CASE ... END) hold their own
  // semicolons; BEGIN [TRAN | TRANSACTION | DEFERRED | ...] opens no block.
  auto opens_block = [&](size_t i) {
    if (IsWord(tokens[i], "CASE")) return true;
    if (!IsWord(tokens[i], "BEGIN")) return false;
    for (size_t j = i + 1; j < tokens.size(); ++j) {
      if (!IsSignificant(tokens[j])) continue;
      for (std::string_view w : {"TRAN", "TRANSACTION", "DEFERRED", "IMMEDIATE", "EXCLUSIVE"})
        if (IsWord(tokens[j], w)) return false;
      return !IsPunct(tokens[j], ';');
    }
    return false;
  };
  size_t start = 0, offset = 0;
  int depth = 0;
  bool meaningful = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    // A ';' splits only at depth 0, so "CREATE TRIGGER ... BEGIN UPDATE a SET x = 1; END; SELECT
    // 1" gives two pieces.
    if (IsPunct(t, ';') && depth == 0) {
      if (meaningful) pieces.push_back(sql.substr(start, offset - start));
      start = offset + 1;
      meaningful = false;
    } else if (IsSignificant(t)) {
      meaningful = true;
      if (opens_block(i)) ++depth;
      // An END outside any block, as in END TRANSACTION, leaves the depth at 0.
      if (IsWord(t, "END") && depth > 0) --depth;
    }
    offset += t.text.size();
  }
  if (meaningful) pieces.push_back(sql.substr(start));
  return pieces;
}

// Only blanks and comments may come before IF. The query is the text between the outermost
// parentheses: for "IF NOT EXISTS (SELECT 1 FROM t WHERE x IN (1, 2)) INSERT ..." it is "SELECT 1
// FROM t WHERE x IN (1, 2)". Unbalanced parentheses, or nothing significant after them, give
// nullopt.
std::optional<ExistsGuard> ParseExistsGuard(std::string_view statement) {
  std::vector<Token> tokens = Tokenize(statement);
  size_t i = 0;
  auto skip = [&] {
    while (i < tokens.size() && !IsSignificant(tokens[i])) ++i;
  };
  auto offset_of = [&](size_t index) {
    // Token texts point into statement, so their offsets come from pointer differences.
    return static_cast<size_t>(tokens[index].text.data() - statement.data());
  };
  ExistsGuard guard;
  skip();
  if (i >= tokens.size() || !IsWord(tokens[i], "IF")) return std::nullopt;
  ++i;
  skip();
  if (i < tokens.size() && IsWord(tokens[i], "NOT")) {
    guard.negated = true;
    ++i;
    skip();
  }
  if (i >= tokens.size() || !IsWord(tokens[i], "EXISTS")) return std::nullopt;
  ++i;
  skip();
  if (i >= tokens.size() || !IsPunct(tokens[i], '(')) return std::nullopt;
  size_t open = i;
  int depth = 0;
  // The count starts at the opening '(', which makes the depth 1 before any inner parenthesis.
  for (; i < tokens.size(); ++i) {
    if (IsPunct(tokens[i], '(')) ++depth;
    if (IsPunct(tokens[i], ')') && --depth == 0) break;
  }
  if (i >= tokens.size()) return std::nullopt;
  size_t query_begin = offset_of(open) + 1;
  guard.query = statement.substr(query_begin, offset_of(i) - query_begin);
  guard.statement = statement.substr(offset_of(i) + 1);
  bool has_statement = false;
  for (++i; i < tokens.size(); ++i) has_statement |= IsSignificant(tokens[i]);
  if (!has_statement) return std::nullopt;
  return guard;
}

std::optional<std::string> ParseSetIsolation(std::string_view statement) {
  // Takes exactly five or six significant tokens, and the level's words are joined by one space,
  // so "read   committed" gives "READ COMMITTED".
  std::vector<Token> t = SignificantTokens(statement);
  if (t.size() < 5 || t.size() > 6 || !IsWord(t[0], "SET") || !IsWord(t[1], "TRANSACTION") ||
      !IsWord(t[2], "ISOLATION") || !IsWord(t[3], "LEVEL"))
    return std::nullopt;
  std::string level = Upper(t[4].text);
  if (t.size() == 6) level += " " + Upper(t[5].text);
  static constexpr std::string_view kLevels[] = {"READ UNCOMMITTED", "READ COMMITTED",
                                                 "REPEATABLE READ", "SERIALIZABLE", "SNAPSHOT"};
  if (std::find(std::begin(kLevels), std::end(kLevels), level) == std::end(kLevels))
    return std::nullopt;
  return level;
}

// Five significant tokens are the least a valid form has (ALTER TABLE t ADD c), so t[2] exists
// when checked.
std::optional<AlterTableAdd> ParseAlterTableAdd(std::string_view statement) {
  std::vector<Token> t = SignificantTokens(statement);
  if (t.size() < 5 || !IsWord(t[0], "ALTER") || !IsWord(t[1], "TABLE")) return std::nullopt;
  size_t i = 2;
  if (!IsName(t[i])) return std::nullopt;
  AlterTableAdd alter;
  alter.table = NameOf(t[i++]);
  // Only the last part of a dotted name is kept: dbo.t and db.dbo.t both give t.
  while (i + 1 < t.size() && IsPunct(t[i], '.') && IsName(t[i + 1])) {  // dbo.table
    alter.table = NameOf(t[i + 1]);
    i += 2;
  }
  if (i >= t.size() || !IsWord(t[i], "ADD")) return std::nullopt;
  ++i;
  if (i < t.size() && IsWord(t[i], "COLUMN")) ++i;

  // Column definitions, separated by commas outside parentheses.
  while (i < t.size()) {
    // Each definition must be a name followed by a word, the type.
    if (!IsName(t[i]) || i + 1 >= t.size() || t[i + 1].kind != TokenKind::kWord)
      return std::nullopt;
    std::string column = NameOf(t[i++]);
    std::string_view type_name = t[i++].text;
    std::vector<std::string> args;
    bool has_parens = false;
    if (i < t.size() && IsPunct(t[i], '(')) {
      has_parens = true;
      // All tokens inside the parentheses except commas are arguments: (10, 2) gives {"10", "2"}
      // and (max) gives {"max"}.
      for (++i; i < t.size() && !IsPunct(t[i], ')'); ++i)
        if (!IsPunct(t[i], ',')) args.emplace_back(t[i].text);
      if (i >= t.size()) return std::nullopt;
      ++i;
    }
    // The rest of the definition (NULL, NOT NULL, DEFAULT ...) goes through unchanged.
    size_t rest_begin = i;
    int depth = 0;
    // The definition ends at a comma outside parentheses, so DEFAULT (f(1, 2)) stays whole.
    for (; i < t.size(); ++i) {
      if (IsPunct(t[i], '(')) ++depth;
      if (IsPunct(t[i], ')')) --depth;
      if (depth == 0 && IsPunct(t[i], ',')) break;
    }
    std::string rest;
    if (rest_begin < i) {
      // The rest is copied from the source between its first and last token, so the spacing and
      // comments inside it are kept.
      const char* first = t[rest_begin].text.data();
      const char* last = t[i - 1].text.data() + t[i - 1].text.size();
      rest = " " + std::string(first, static_cast<size_t>(last - first));
    }
    // One SQLite statement per column, since each SQLite ALTER TABLE adds one column.
    alter.statements.push_back("ALTER TABLE " + QuoteName(alter.table) + " ADD COLUMN " +
                               QuoteName(column) + " " +
                               TranslateType(column, type_name, args, has_parens) + rest);
    alter.columns.push_back(std::move(column));
    if (i < t.size()) ++i;  // the comma
  }
  // ADD with no column after it gives nullopt.
  if (alter.columns.empty()) return std::nullopt;
  return alter;
}

namespace {

// The words that move Parameterize from one clause to another.
enum class Keyword { kNone, kSelect, kOrderOrGroup, kEndsList, kAs, kCast, kRaise };

// Words of 2 to 9 letters fold into a fixed buffer without allocating; INTERSECT, the longest
// listed, has 9.
Keyword KeywordOf(std::string_view word) {
  if (word.size() < 2 || word.size() > 9) return Keyword::kNone;
  char upper[10];
  for (size_t i = 0; i < word.size(); ++i) upper[i] = FoldUpper(word[i]);
  std::string_view w(upper, word.size());
  if (w == "SELECT") return Keyword::kSelect;
  if (w == "ORDER" || w == "GROUP") return Keyword::kOrderOrGroup;
  if (w == "AS") return Keyword::kAs;
  if (w == "CAST") return Keyword::kCast;
  if (w == "RAISE") return Keyword::kRaise;
  static constexpr std::string_view kEndsList[] = {"FROM",      "WHERE",  "LIMIT", "OFFSET",
                                                   "HAVING",    "WINDOW", "UNION", "EXCEPT",
                                                   "INTERSECT", "VALUES", "SET",   "ON"};
  for (std::string_view end : kEndsList)
    if (w == end) return Keyword::kEndsList;
  return Keyword::kNone;
}

// The value of a number token when binding it means the same: a decimal integer that
// fits 64 bits, or a decimal fraction. Hexadecimal and oversized numbers stay literal.
std::optional<Literal> NumberValue(std::string_view text) {
  // "42" gives an integer and "1.5" a double. "0x1F", "1e3", an integer that overflows 64 bits and
  // a fraction of more than 15 digits give nullopt and stay literal.
  if (text.find_first_of("xX") != std::string_view::npos) return std::nullopt;
  const char* b = text.data();
  const char* e = b + text.size();
  if (text.find_first_of(".eE") == std::string_view::npos) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(b, e, v);
    if (ec == std::errc() && end == e) return Literal(v);
  } else if (text.find_first_of("eE") == std::string_view::npos &&
             std::count_if(b, e, [](char c) { return IsDigit(c); }) <= 15) {
    // Up to 15 digits every parser reads the same double; longer fractions travel as
    // text (IsLongDecimal).
    double v = 0;
    auto [end, ec] = std::from_chars(b, e, v);
    if (ec == std::errc() && end == e) return Literal(v);
  }
  return std::nullopt;
}

// A fraction in plain notation with more digits than a double holds (money and decimals
// at their full size): SQLite would parse it into a double and lose its last digits, so
// it goes to SQLite as text, which a money or decimal column stores exactly and which
// compares, computes and converts as the number it spells.
bool IsLongDecimal(std::string_view text) {
  // For example 12345678901234.5678 has 18 digits and qualifies. Only digits and one or more
  // points are allowed, so exponents and signs never qualify.
  return text.find('.') != std::string_view::npos &&
         text.find_first_not_of("0123456789.") == std::string_view::npos &&
         std::count_if(text.begin(), text.end(), [](char c) { return IsDigit(c); }) > 15;
}

// True when a '-' that follows `previous` (the last significant token) is a sign, not
// a subtraction: after an operator, an opening parenthesis, a comma or a keyword.
bool IsSignPosition(const Token* previous) {
  // A null previous token means the start of the statement. Any punctuation except ')' precedes an
  // operand. After a number, string or quoted name the '-' subtracts, so "x - 1" is a subtraction
  // and "WHERE -1" a sign.
  if (!previous) return true;
  if (previous->kind == TokenKind::kOther) return !IsPunct(*previous, ')');
  if (previous->kind != TokenKind::kWord) return false;
  static constexpr std::string_view kBeforeOperand[] = {
      "SELECT", "VALUES", "WHERE", "AND", "OR",   "NOT",     "WHEN", "THEN",
      "ELSE",   "CASE",   "IN",    "IS",  "LIKE", "BETWEEN", "SET",  "RETURN"};
  for (std::string_view word : kBeforeOperand)
    if (EqualsIgnoringCase(previous->text, word)) return true;
  return false;
}

}  // namespace

// Only statements that start with a data verb are cacheable, and only those get lifted. Literals
// are lifted only where the top clause is kOther and not right after AS. Select-list literals name
// columns, and an ORDER BY or GROUP BY integer picks a column by position, which a bound value
// would not.
Parameterized Parameterize(std::string_view statement, bool lift) {
  // kInSelectList: inside parentheses of a select list, where a literal is part of the
  // text that names the column, whatever clause a subquery there is in.
  enum class Clause { kOther, kSelectList, kInSelectList, kOrderBy };
  Parameterized out;
  std::string_view verb = FirstWord(statement);
  for (std::string_view v : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH", "REPLACE"})
    if (EqualsIgnoringCase(verb, v)) out.cacheable = true;
  lift = lift && out.cacheable;

  std::vector<Clause> clauses{Clause::kOther};
  bool after_as = false;
  out.text.reserve(statement.size());
  std::vector<Token> tokens = Tokenize(statement);
  const Token* previous = nullptr;     // the last significant token
  size_t sign_at = std::string::npos;  // where out.text holds a '-' that is a sign
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    Keyword keyword = t.kind == TokenKind::kWord ? KeywordOf(t.text) : Keyword::kNone;
    // A type inside CAST, a message inside RAISE: literals that must stay as written.
    if (lift && (keyword == Keyword::kCast || keyword == Keyword::kRaise))
      return Parameterize(statement, false);
    bool value_place = !after_as && clauses.back() == Clause::kOther;
    bool lifted = false;
    // A long fraction travels as text (IsLongDecimal), its sign with it: the negation
    // of a text would turn it into a double again.
    bool long_decimal =
        out.cacheable && value_place && t.kind == TokenKind::kNumber && IsLongDecimal(t.text);
    std::string signed_text;
    if (long_decimal) {
      // Only a '-' directly before the number joins it, since sign_at is reset at every token,
      // including a space. For VALUES (-12345678901234.5678) the '-' already written is cut off,
      // and the value travels as "-12345678901234.5678".
      bool negative = sign_at != std::string::npos && i > 0 && IsPunct(tokens[i - 1], '-');
      if (negative) out.text.resize(sign_at);
      signed_text = (negative ? "-" : "") + std::string(t.text);
    }
    if (lift && value_place) {
      if (t.kind == TokenKind::kString) {
        out.values.emplace_back(StringValue(t));
        lifted = true;
      } else if (long_decimal) {
        out.values.emplace_back(signed_text);
        lifted = true;
      } else if (t.kind == TokenKind::kNumber) {
        if (auto value = NumberValue(t.text)) {
          out.values.push_back(std::move(*value));
          lifted = true;
        }
      }
    }
    // Records where the '-' will be written before appending it, so a following long decimal can
    // remove it.
    sign_at = IsPunct(t, '-') && IsSignPosition(previous) ? out.text.size() : std::string::npos;
    // Points into tokens, which is not changed after Tokenize, so the pointer stays valid.
    if (IsSignificant(t)) previous = &t;
    if (lifted) {
      out.text += '?';
    } else if (long_decimal) {
      out.text += "'" + signed_text + "'";
    } else if (t.kind == TokenKind::kString && t.text.front() != '\'') {
      // Without its N prefix, SQLite reads the token as a plain string.
      out.text += t.text.substr(1);  // N'...' is '...'
    } else {
      out.text += t.text;
    }

    // Clause state changes only on significant tokens, so a comment between AS and an alias keeps
    // after_as.
    if (!IsSignificant(t)) continue;
    after_as = keyword == Keyword::kAs;
    bool in_select_list =
        clauses.back() == Clause::kSelectList || clauses.back() == Clause::kInSelectList;
    if (IsPunct(t, '(')) {
      // "SELECT (SELECT 1 FROM t WHERE a = 5)" keeps 5 literal. In "WHERE a IN (SELECT b FROM t
      // WHERE c = 5)" the new entry goes from kSelectList back to kOther at FROM, so 5 is lifted.
      clauses.push_back(in_select_list ? Clause::kInSelectList : Clause::kOther);
    } else if (IsPunct(t, ')')) {
      // The base entry is never popped, so a stray ')' cannot empty the stack.
      if (clauses.size() > 1) clauses.pop_back();
    } else if (clauses.back() == Clause::kInSelectList) {
      // stays until its parenthesis closes
    } else if (keyword == Keyword::kSelect) {
      clauses.back() = Clause::kSelectList;
    } else if (keyword == Keyword::kOrderOrGroup) {
      clauses.back() = Clause::kOrderBy;
    } else if (keyword == Keyword::kEndsList) {
      clauses.back() = Clause::kOther;
    }
  }
  // Past kMaxLiftedValues the statement is rebuilt with all literals inline, staying under
  // SQLite's bound-value limit.
  if (out.values.size() > kMaxLiftedValues) return Parameterize(statement, false);
  return out;
}

}  // namespace impexp::ado::sqlite
