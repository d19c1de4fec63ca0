#include "impexp/export/filter_guard.h"

#include <array>
#include <cctype>
#include <vector>

#include "impexp/export/pa_imp_exp_info.h"
#include "platform/com/error.h"

namespace impexp::exporting {

namespace {

// Words that begin a statement of their own or reach outside the query. T-SQL needs no
// ';' between two statements ("... AND 1=1 delete from t" is a batch of two), so the
// separator rule alone would not keep a filter to one condition.
constexpr std::array<std::string_view, 34> kStatementWords = {
    "alter",    "backup",      "begin",   "bulk",   "commit",    "create",     "dbcc",
    "declare",  "delete",      "deny",    "drop",   "exec",      "execute",    "grant",
    "insert",   "into",        "kill",    "merge",  "openquery", "openrowset", "opendatasource",
    "openxml",  "reconfigure", "restore", "revoke", "rollback",  "save",       "set",
    "shutdown", "truncate",    "update",  "use",    "waitfor",   "writetext"};

// Words that add another query when they stand outside every parenthesis; inside one
// they are a sub-query ("a.FItemID in (select ...)") and welcome.
constexpr std::array<std::string_view, 4> kQueryWords = {"except", "intersect", "select", "union"};

bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' ||
         c == '$';
}

// The keyword a word token would be read as. The database reads "1delete" as the number 1
// followed by DELETE (and "0x1insert", "1e5drop" alike), so a numeric literal at the
// front of a token is dropped first.
std::string KeywordPart(std::string_view token) {
  while (!token.empty() && token.front() == '$') token.remove_prefix(1);
  auto is_digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  if (!token.empty() && is_digit(token.front())) {
    if (token.size() > 1 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
      token.remove_prefix(2);
      while (!token.empty() && std::isxdigit(static_cast<unsigned char>(token.front())))
        token.remove_prefix(1);
    } else {
      while (!token.empty() && is_digit(token.front())) token.remove_prefix(1);
      if (token.size() > 1 && (token[0] == 'e' || token[0] == 'E') && is_digit(token[1])) {
        token.remove_prefix(1);
        while (!token.empty() && is_digit(token.front())) token.remove_prefix(1);
      }
    }
  }
  std::string word(token);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

template <size_t N>
bool Contains(const std::array<std::string_view, N>& words, std::string_view word) {
  for (std::string_view w : words)
    if (w == word) return true;
  return false;
}

// 1-based character (not byte) position of byte `offset`, for messages about texts that
// may hold Chinese characters.
size_t CharacterAt(std::string_view text, size_t offset) {
  size_t n = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}

std::string Upper(std::string word) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

}  // namespace

std::optional<std::string> FilterProblem(std::string_view filter) {
  auto at = [&](size_t offset) {
    return " at character " + std::to_string(CharacterAt(filter, offset));
  };
  std::vector<size_t> open_parens;  // byte offsets of the '(' not yet closed
  for (size_t i = 0; i < filter.size();) {
    char c = filter[i];
    if (c == '\0') return "a NUL character" + at(i);
    if (c == '\'' || c == '"' || c == '[') {
      // A quoted literal or identifier runs to its closing quote; a doubled closing
      // quote stands for itself. Nothing inside it is SQL.
      char close = c == '[' ? ']' : c;
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= filter.size())
          return std::string(c == '[' ? "a bracket " : "a quote ") + c + " that is never closed" +
                 at(i);
        if (filter[j] == '\0') return "a NUL character" + at(j);
        if (filter[j] != close) continue;
        if (j + 1 < filter.size() && filter[j + 1] == close) {
          ++j;
          continue;
        }
        break;
      }
      i = j + 1;
      continue;
    }
    std::string_view two = filter.substr(i, 2);
    if (c == ';') return "a statement separator ';'" + at(i);
    if (two == "--" || two == "/*" || two == "*/")
      return "a comment '" + std::string(two) + "'" + at(i);
    if (c == '(') {
      open_parens.push_back(i);
    } else if (c == ')') {
      if (open_parens.empty()) return "a ')' without its '('" + at(i);
      open_parens.pop_back();
    } else if (IsWordChar(c)) {
      size_t j = i;
      while (j < filter.size() && IsWordChar(filter[j])) ++j;
      std::string word = KeywordPart(filter.substr(i, j - i));
      if (Contains(kStatementWords, word))
        return "the word " + Upper(word) + at(i) + ", which starts a statement of its own";
      if (open_parens.empty() && Contains(kQueryWords, word))
        return "the word " + Upper(word) + at(i) + " outside parentheses, which adds another query";
      i = j;
      continue;
    }
    ++i;
  }
  if (!open_parens.empty()) return "a '(' that is never closed" + at(open_parens.back());
  return std::nullopt;
}

void CheckFilter(std::string_view key, std::string_view filter) {
  if (auto problem = FilterProblem(filter))
    throw com::Error(com::kErrInvalidArgument, PaImpExpInfo::kProgId,
                     std::string(key) + " refused: it holds " + *problem +
                         "; a filter must be a single condition");
}

}  // namespace impexp::exporting
