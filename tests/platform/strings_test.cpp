#include "platform/text/strings.h"

#include <gtest/gtest.h>

namespace impexp::text {
namespace {

// "é" and "欧" as UTF-8: their bytes lie outside ASCII and must pass through untouched.
constexpr std::string_view kE = "\xC3\xA9";
constexpr std::string_view kOu = "\xE6\xAC\xA7";

TEST(StringsTest, EachTrimStripsOnlyItsOwnBlanks) {
  struct Case {
    std::string_view in, spaces, trailing, blanks, whitespace;
  };
  const Case cases[] = {
      {"", "", "", "", ""},
      {"   ", "", "", "", ""},
      {" \t\r\n ", "\t\r\n", " \t\r\n", "\r\n", ""},
      {"abc", "abc", "abc", "abc", "abc"},
      {"  a b  ", "a b", "  a b", "a b", "a b"},
      {"\ta\t", "\ta\t", "\ta\t", "a", "a"},
      {"\t a \t", "\t a \t", "\t a \t", "a", "a"},
      {"\v\fa\r\n", "\v\fa\r\n", "\v\fa\r\n", "\v\fa\r\n", "a"},
      {" \xC2\xA0x\xC2\xA0 ", "\xC2\xA0x\xC2\xA0", " \xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0",
       "\xC2\xA0x\xC2\xA0"},  // a no-break space is not a blank
      {" \xE6\xAC\xA7 ", "\xE6\xAC\xA7", " \xE6\xAC\xA7", "\xE6\xAC\xA7", "\xE6\xAC\xA7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.in << '"');
    EXPECT_EQ(TrimSpaces(c.in), c.spaces);
    EXPECT_EQ(TrimTrailingSpaces(c.in), c.trailing);
    EXPECT_EQ(TrimBlanks(c.in), c.blanks);
    EXPECT_EQ(TrimWhitespace(c.in), c.whitespace);
  }
}

TEST(StringsTest, TrimsReturnAViewIntoTheirArgument) {
  std::string text = "  kept  ";
  std::string_view trimmed = TrimSpaces(text);
  EXPECT_EQ(trimmed.data(), text.data() + 2);
  EXPECT_EQ(TrimTrailingSpaces(text).data(), text.data());
}

TEST(StringsTest, CaseFoldingChangesOnlyAsciiLetters) {
  struct Case {
    std::string in, upper, lower;
  };
  const Case cases[] = {
      {"", "", ""},
      {"Select [x]_1 @@", "SELECT [X]_1 @@", "select [x]_1 @@"},
      {"az AZ `{@[", "AZ AZ `{@[", "az az `{@["},
      {std::string(kE) + "mile", std::string(kE) + "MILE", std::string(kE) + "mile"},
      {"\xC3\x89"
       "A",
       "\xC3\x89"
       "A",
       "\xC3\x89"
       "a"},  // "ÉA": É stays as it is
      {std::string(kOu) + "x", std::string(kOu) + "X", std::string(kOu) + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(AsciiUpper(c.in), c.upper);
    EXPECT_EQ(AsciiLower(c.in), c.lower);
  }
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    bool small = c >= 'a' && c <= 'z', capital = c >= 'A' && c <= 'Z';
    EXPECT_EQ(AsciiUpper(c), small ? static_cast<char>(c - 32) : c) << b;
    EXPECT_EQ(AsciiLower(c), capital ? static_cast<char>(c + 32) : c) << b;
  }
}

TEST(StringsTest, EqualsIgnoringAsciiCase) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"select", "SELECT", true},
      {"SeLeCt", "sElEcT", true},
      {"select", "selects", false},
      {"", " ", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by 32 but are not letters
      {"@", "`", false},
      {"\xC3\xA9", "\xC3\x89", false},  // é and É: not ASCII, not folded
      {"\xE6\xAC\xA7x", "\xE6\xAC\xA7X", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    // Texts equal without regard to case hash alike, as the case-blind maps need.
    if (c.equal) {
      EXPECT_EQ(HashIgnoringAsciiCase(c.a), HashIgnoringAsciiCase(c.b)) << c.a;
    }
  }
  EXPECT_NE(HashIgnoringAsciiCase("FName"), HashIgnoringAsciiCase("FNumber"));
}

TEST(StringsTest, QuotingDoublesTheQuoteOnly) {
  struct Case {
    std::string_view in;
    char quote;
    std::string_view doubled, quoted;
  };
  const Case cases[] = {
      {"", '"', "", "\"\""},
      {"t_PA_Item", '"', "t_PA_Item", "\"t_PA_Item\""},
      {"a\"b", '"', "a\"\"b", "\"a\"\"b\""},
      {"\"\"", '"', "\"\"\"\"", "\"\"\"\"\"\""},
      {"it's 'x'", '\'', "it''s ''x''", "'it''s ''x'''"},
      {"x]y[z \"q\"", '\'', "x]y[z \"q\"", "'x]y[z \"q\"'"},
      {"欧阳 'é'", '\'', "欧阳 ''é''", "'欧阳 ''é'''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Doubled(c.in, c.quote), c.doubled);
    EXPECT_EQ(QuoteDoubled(c.in, c.quote), c.quoted);
  }
  EXPECT_EQ(QuoteDoubled("n\"m"), "\"n\"\"m\"");  // names by default
}

}  // namespace
}  // namespace impexp::text
