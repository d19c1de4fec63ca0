// IF [NOT] EXISTS guards and SET TRANSACTION ISOLATION LEVEL, recognised by their tokens.
#include <algorithm>

#include "platform/ado/sqlite/tsql_rewrite.h"
#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

std::optional<ExistsGuard> ParseExistsGuard(std::string_view statement) {
  std::vector<Token> tokens = Tokenize(statement);
  size_t i = 0;
  auto skip = [&] {
    while (i < tokens.size() && !IsSignificant(tokens[i])) ++i;
  };
  auto offset_of = [&](size_t index) {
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
  std::vector<Token> t = SignificantTokens(statement);
  if (t.size() < 5 || t.size() > 6 || !IsWord(t[0], "SET") || !IsWord(t[1], "TRANSACTION") ||
      !IsWord(t[2], "ISOLATION") || !IsWord(t[3], "LEVEL"))
    return std::nullopt;
  std::string level = text::AsciiUpper(t[4].text);
  if (t.size() == 6) level += " " + text::AsciiUpper(t[5].text);
  static constexpr std::string_view kLevels[] = {"READ UNCOMMITTED", "READ COMMITTED",
                                                 "REPEATABLE READ", "SERIALIZABLE", "SNAPSHOT"};
  if (std::find(std::begin(kLevels), std::end(kLevels), level) == std::end(kLevels))
    return std::nullopt;
  return level;
}

}  // namespace impexp::ado::sqlite
