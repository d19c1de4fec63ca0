#include "platform/ado/tsql_lexer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/text/strings.h"

namespace impexp::ado {

namespace {

// Character classes of the lexer, by table: the command texts of a large import pass
// through it once each, so it must cost little next to SQLite's own parser.
enum : uint8_t { kSpaceChar = 1, kWordStartChar = 2, kWordChar = 4, kHexChar = 8 };
constexpr std::array<uint8_t, 256> kCharClass = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    bool start = alpha || c == '_' || c == '@' || c == '#' || c >= 0x80;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
      table[c] |= kSpaceChar;
    if (start) table[c] |= kWordStartChar | kWordChar;
    if (digit || c == '$') table[c] |= kWordChar;
    if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) table[c] |= kHexChar;
  }
  return table;
}();

bool IsSpace(unsigned char c) { return kCharClass[c] & kSpaceChar; }
bool IsWordStart(unsigned char c) { return kCharClass[c] & kWordStartChar; }
bool IsWordChar(unsigned char c) { return kCharClass[c] & kWordChar; }
bool IsHex(unsigned char c) { return kCharClass[c] & kHexChar; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Index just past a quoted run that opens at `begin` and closes with `close`; a doubled
// closing character stands for itself when `doubling` holds. `closed` tells whether
// the closing character was found.
size_t SkipQuoted(std::string_view s, size_t begin, char close, bool doubling, bool& closed) {
  size_t i = begin + 1;
  while (i < s.size()) {
    if (s[i] == close) {
      if (doubling && i + 1 < s.size() && s[i + 1] == close) {
        i += 2;
        continue;
      }
      closed = true;
      return i + 1;
    }
    ++i;
  }
  closed = false;
  return s.size();
}

size_t SkipNumber(std::string_view s, size_t i) {
  if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    i += 2;
    while (i < s.size() && IsHex(static_cast<unsigned char>(s[i]))) ++i;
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

// Length of the operator at `i`: the two-character ones as one token.
// "<>", "<=", ">=", "!=", "!<", "!>", "==", "||", "<<" and ">>"; tested by character
// since every comma and parenthesis of a statement passes here.
size_t OperatorLength(std::string_view s, size_t i) {
  if (i + 1 >= s.size()) return 1;
  char second = s[i + 1];
  switch (s[i]) {
    case '<':
      return second == '>' || second == '=' || second == '<' ? 2 : 1;
    case '>':
      return second == '=' || second == '>' ? 2 : 1;
    case '!':
      return second == '=' || second == '<' || second == '>' ? 2 : 1;
    case '=':
      return second == '=' ? 2 : 1;
    case '|':
      return second == '|' ? 2 : 1;
    default:
      return 1;
  }
}

// The token that starts at `i`; `i` moves past it.
Token NextToken(std::string_view s, size_t& i, Brackets brackets) {
  size_t begin = i;
  unsigned char c = static_cast<unsigned char>(s[i]);
  char next = i + 1 < s.size() ? s[i + 1] : '\0';
  TokenKind kind = TokenKind::kOther;
  bool closed = true;
  if (IsSpace(c)) {
    kind = TokenKind::kSpace;
    while (i < s.size() && IsSpace(static_cast<unsigned char>(s[i]))) ++i;
  } else if (c == '-' && next == '-') {
    kind = TokenKind::kComment;
    size_t end = s.find('\n', i);
    i = end == std::string_view::npos ? s.size() : end;
  } else if (c == '/' && next == '*') {
    kind = TokenKind::kComment;
    size_t end = s.find("*/", i + 2);
    closed = end != std::string_view::npos;
    i = closed ? end + 2 : s.size();
  } else if (c == '\'') {
    kind = TokenKind::kString;
    i = SkipQuoted(s, i, '\'', true, closed);
  } else if ((c == 'N' || c == 'n') && next == '\'') {
    kind = TokenKind::kString;
    i = SkipQuoted(s, i + 1, '\'', true, closed);
  } else if ((c == 'X' || c == 'x') && next == '\'') {
    kind = TokenKind::kBlob;
    i = SkipQuoted(s, i + 1, '\'', true, closed);
  } else if (c == '"' || c == '`') {
    kind = TokenKind::kQuotedName;
    i = SkipQuoted(s, i, static_cast<char>(c), true, closed);
  } else if (c == '[') {
    kind = TokenKind::kQuotedName;
    i = SkipQuoted(s, i, ']', brackets == Brackets::kDoubledClose, closed);
  } else if (IsDigit(static_cast<char>(c)) || (c == '.' && IsDigit(next))) {
    kind = TokenKind::kNumber;
    i = SkipNumber(s, i);
  } else if (IsWordStart(c)) {
    kind = TokenKind::kWord;
    while (i < s.size() && IsWordChar(static_cast<unsigned char>(s[i]))) ++i;
  } else {
    i += OperatorLength(s, i);
  }
  return {kind, s.substr(begin, i - begin), closed};
}

}  // namespace

std::vector<Token> Tokenize(std::string_view s, Brackets brackets) {
  std::vector<Token> tokens;
  tokens.reserve(s.size() / 3 + 4);
  for (size_t i = 0; i < s.size();) tokens.push_back(NextToken(s, i, brackets));
  return tokens;
}

std::vector<Token> SignificantTokens(std::string_view sql, Brackets brackets) {
  std::vector<Token> tokens = Tokenize(sql, brackets);
  tokens.erase(std::remove_if(tokens.begin(), tokens.end(),
                              [](const Token& t) { return !IsSignificant(t); }),
               tokens.end());
  return tokens;
}

bool IsWord(const Token& token, std::string_view word) {
  return token.kind == TokenKind::kWord && text::EqualsIgnoringAsciiCase(token.text, word);
}

std::string StringValue(const Token& token) {
  std::string_view t = token.text;
  if (!t.empty() && t.front() != '\'') t.remove_prefix(1);  // N'...'
  std::string_view inner = t.substr(1);
  if (token.closed && !inner.empty()) inner.remove_suffix(1);
  std::string value;
  value.reserve(inner.size());
  // Up to and including each quote, whose double is skipped.
  for (size_t quote; (quote = inner.find('\'')) != std::string_view::npos;) {
    value.append(inner.substr(0, quote + 1));
    inner.remove_prefix(quote + 1);
    if (!inner.empty() && inner.front() == '\'') inner.remove_prefix(1);
  }
  value.append(inner);
  return value;
}

size_t SkipBlanksAndComments(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (IsSpace(static_cast<unsigned char>(s[i]))) {
      ++i;
    } else if (s[i] == '-' && next == '-') {
      i = s.find('\n', i);
    } else if (s[i] == '/' && next == '*') {
      i = s.find("*/", i + 2);
      if (i != std::string_view::npos) i += 2;
    } else {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string_view FirstWord(std::string_view s) {
  size_t begin = SkipBlanksAndComments(s);
  if (begin == std::string_view::npos || !IsWordStart(static_cast<unsigned char>(s[begin])))
    return {};
  size_t end = begin;
  while (end < s.size() && IsWordChar(static_cast<unsigned char>(s[end]))) ++end;
  return s.substr(begin, end - begin);
}

}  // namespace impexp::ado
