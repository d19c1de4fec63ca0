// The string functions with SQL Server's documented results: lengths and positions in
// UTF-16 units as nvarchar counts them, matching under the _CI_AS collation. Each case
// names the documentation page it comes from.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ado/sqlite/tsql_values/tsql_strings.h"
#include "platform/ado/sqlite/tsql_values/tsql_type.h"

namespace impexp::ado::sqlite {
namespace {

// U+1F600, outside the Basic Multilingual Plane: two UTF-16 units.
const std::string kFace = "\xF0\x9F\x98\x80";

TEST(TsqlStringsTest, FunctionsGiveDocumentedResults) {
  struct Case {
    const char* page;
    std::string got;
    std::string expected;
  } cases[] = {
      {"UPPER: letters map one to one", TsqlUpper("é straße"), "É STRAßE"},
      {"LOWER: Unicode letters fold", TsqlLower("ÉCOLE"), "école"},
      {"LEN: trailing blanks are not counted", std::to_string(TsqlLen("abc  ")), "3"},
      {"LEN: leading blanks are", std::to_string(TsqlLen("  abc")), "5"},
      {"LEN: a supplementary character is two", std::to_string(TsqlLen("a" + kFace)), "3"},
      {"LEN: Chinese characters are one each", std::to_string(TsqlLen("张三")), "2"},
      {"LEFT", TsqlLeft("abcdefg", 2), "ab"},
      {"LEFT: longer than the text", TsqlLeft("ab", 5), "ab"},
      {"RIGHT", TsqlRight("abcdefg", 2), "fg"},
      {"SUBSTRING", TsqlSubstring("abcdef", 2, 3), "bcd"},
      {"SUBSTRING: start before 1 counts", TsqlSubstring("abcdef", 0, 3), "ab"},
      {"SUBSTRING: start past the end", TsqlSubstring("abc", 5, 3), ""},
      {"CHARINDEX: position",
       std::to_string(
           TsqlCharIndex("bicycle", "Reflectors are vital safety components of your bicycle.")),
       "48"},
      {"CHARINDEX: from a start position",
       std::to_string(
           TsqlCharIndex("vital", "Reflectors are vital safety components of your bicycle.", 5)),
       "16"},
      {"CHARINDEX: not found",
       std::to_string(
           TsqlCharIndex("bike", "Reflectors are vital safety components of your bicycle.")),
       "0"},
      {"CHARINDEX: case-insensitive collation",
       std::to_string(TsqlCharIndex("TEST", "This is a Test")), "11"},
      {"CHARINDEX: accent-sensitive collation", std::to_string(TsqlCharIndex("e", "café")), "0"},
      {"CHARINDEX: positions count UTF-16 units", std::to_string(TsqlCharIndex("b", kFace + "b")),
       "3"},
      {"REPLACE: every occurrence", TsqlReplace("abcdefghicde", "cde", "xxx"), "abxxxfghixxx"},
      {"REPLACE: case-insensitive collation", TsqlReplace("This is a Test", "test", "Game"),
       "This is a Game"},
      {"REPLICATE", TsqlReplicate("0", 4).value_or("NULL"), "0000"},
      {"REPLICATE: a negative count is NULL", TsqlReplicate("0", -1).value_or("NULL"), "NULL"},
      {"REPLICATE: truncated at 8,000 bytes",
       std::to_string(TsqlReplicate("ab", 1'000'000'000).value_or("").size()), "8000"},
      {"SPACE", "[" + TsqlSpace(2).value_or("NULL") + "]", "[  ]"},
      {"STUFF", TsqlStuff("abcdef", 2, 3, "ijklmn").value_or("NULL"), "aijklmnef"},
      {"STUFF: a length past the end deletes the rest",
       TsqlStuff("abcdef", 2, INT64_MAX, "x").value_or("NULL"), "ax"},
      {"STUFF: start beyond the text is NULL", TsqlStuff("abc", 4, 1, "x").value_or("NULL"),
       "NULL"},
      {"LTRIM", TsqlLtrim("     Five spaces are at the beginning of this string."),
       "Five spaces are at the beginning of this string."},
      {"RTRIM", TsqlRtrim("Removes trailing spaces.   "), "Removes trailing spaces."},
      {"REVERSE", TsqlReverse("Roberts"), "streboR"},
      {"REVERSE: characters stay whole", TsqlReverse("a" + kFace), kFace + "a"},
      {"STR: rounded to an integer by default", TsqlStr(123.45).value_or("NULL"), "       123"},
      {"STR: 123.45, 6, 1", TsqlStr(123.45, 6, 1).value_or("NULL"), " 123.5"},
      {"STR: too long for the length is asterisks", TsqlStr(1223, 2).value_or("NULL"), "**"},
      {"STR: 123.45, 2, 2 does not fit", TsqlStr(123.45, 2, 2).value_or("NULL"), "**"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(TsqlStringsTest, NegativeLengthsFail) {
  struct Case {
    std::function<void()> run;
    int number;
  } cases[] = {
      {[] { TsqlLeft("abc", -1); }, 537},
      {[] { TsqlSubstring("abc", 1, -1); }, 537},
      {[] { TsqlRight("abc", -1); }, 536},
  };
  for (const auto& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << "a negative length was taken";
    } catch (const TsqlError& e) {
      EXPECT_EQ(e.number(), c.number) << e.what();
    }
  }
}

}  // namespace
}  // namespace impexp::ado::sqlite
