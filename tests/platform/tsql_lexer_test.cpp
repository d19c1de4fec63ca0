// The drivers' lexer: where a bracketed name ends under SQLite's reading (the rewrite's)
// and under T-SQL's (the parser's), where "]]" inside stands for "]".
#include "platform/ado/tsql_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace impexp::ado {
namespace {

std::vector<std::string> Texts(std::string_view sql, Brackets brackets) {
  std::vector<std::string> texts;
  for (const Token& t : SignificantTokens(sql, brackets)) texts.emplace_back(t.text);
  return texts;
}

TEST(TsqlLexer, BracketedNamesEndWhereEachReaderEndsThem) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Texts("[a]]b] = 1", Brackets::kFirstClose), (V{"[a]", "]", "b", "]", "=", "1"}));
  EXPECT_EQ(Texts("[a]]b] = 1", Brackets::kDoubledClose), (V{"[a]]b]", "=", "1"}));
  EXPECT_EQ(Texts("[a]]]", Brackets::kDoubledClose), (V{"[a]]]"}));
  EXPECT_EQ(Texts("[a] [b]", Brackets::kDoubledClose), (V{"[a]", "[b]"}));
  std::vector<Token> open = Tokenize("[a]]", Brackets::kDoubledClose);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_FALSE(open[0].closed);  // "]]" is a ']' inside: the name never closes
}

}  // namespace
}  // namespace impexp::ado
