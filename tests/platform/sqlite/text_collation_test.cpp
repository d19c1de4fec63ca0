// The text order of the embedded database (a _CI_AS collation over all of Unicode), its
// LIKE, and the numeric order of money and decimal texts, as plain functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/ado/sqlite/tsql_semantics.h"
#include "platform/text/utf8.h"

namespace impexp::ado::sqlite {
namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(TextCollationTest, CaseAndWidthDoNotCountAccentsDo) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      // Equal: letter case everywhere in Unicode, width, kana type, trailing blanks.
      {"Café", "CAFÉ", 0},
      {"Émile", "émile", 0},
      {"Ａbc", "abc", 0},           // full-width A
      {"ＡＢＣ１２", "abc12", 0},   // full-width letters and digits
      {"ｶﾀｶﾅ", "カタカナ", 0},      // half-width katakana
      {"ひらがな", "ヒラガナ", 0},  // hiragana and katakana
      {"ΣΟΦΙΑ", "σοφια", 0},        // Greek
      {"ДОМ", "дом", 0},            // Cyrillic
      {"é", "e\u0301", 0},          // precomposed and combining accent
      {"𐐀", "𐐨", 0},                // Deseret capital and small, outside the BMP
      {"张三", "张三  ", 0},
      {"𠀀", "𠀀 ", 0},  // CJK extension B, outside the BMP
      // Unequal: accents, leading blanks, different ideographs, different letters.
      {"e", "é", -1},
      {"Emile", "Émile", -1},
      {"resume", "résumé", -1},
      {" abc", "abc", -1},
      {"张三", "張三", -1},  // simplified and traditional are different characters
      {"𠀀", "𠀁", -1},
      {"a", "b", -1},
      {"Z", "a", 1},
      {"ab", "abc", -1},
      {"abc", "abd", -1},
      {"a-b", "ab", -1},
      {"1", "a", -1},
      {"O'Brien", "OBrien", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(CompareTsqlText(c.a, c.b)), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(CompareTsqlText(c.b, c.a)), -c.order) << c.b << " vs " << c.a;
  }
}

using text::Utf8;

// ASCII and CJK texts are compared by weights drawn from ICU (a rank table, code
// points); any difference from ICU would break the order that indexes rely on when
// those texts meet others.
TEST(TextCollationTest, ShortcutAgreesWithIcu) {
  std::mt19937 random(12);
  // Letters, digits and punctuation often, every other ASCII byte (controls) sometimes,
  // ideographs inside and just outside the shortcut's range, and a few others.
  const std::string common = "aAbBzZ09 -_'.,[]%()*+/:;<=>?@\\^`{|}~!\"#$&\t";
  const char32_t others[] = {0x4E00, 0x4E01, 0x5F20, 0x5F35, 0x9FA5, 0x9FA6, 0x4DFF,
                             0x3400, 0xF900, 0xFF41, 0xE9,   0x301,  0x20000};
  auto character = [&]() -> std::string {
    switch (random() % 6) {
      case 0:
        return std::string(1, static_cast<char>(random() % 128));
      case 1:
        return Utf8(others[random() % std::size(others)]);
      case 2:
        return Utf8(0x4E00 + random() % (0x9FA6 - 0x4E00));
      default:
        return std::string(1, common[random() % common.size()]);
    }
  };
  auto text = [&] {
    std::string s;
    for (int n = random() % 7; n > 0; --n) s += character();
    return s;
  };
  for (int i = 0; i < 200000; ++i) {
    std::string a = text(), b = random() % 3 ? text() : a + text();
    ASSERT_EQ(Sign(CompareTsqlText(a, b)), Sign(CompareTsqlTextByIcu(a, b)))
        << "'" << a << "' vs '" << b << "'";
  }
  for (int c = 0; c < 128; ++c)
    for (int d = 0; d < 128; ++d) {
      std::string a = "x" + std::string(1, static_cast<char>(c));
      std::string b = "x" + std::string(1, static_cast<char>(d));
      ASSERT_EQ(Sign(CompareTsqlText(a, b)), Sign(CompareTsqlTextByIcu(a, b))) << c << " " << d;
    }
}

// A UNIQUE index and an index lookup need a consistent total order: antisymmetric,
// equality transitive, order transitive, across ASCII and other texts.
TEST(TextCollationTest, IsAConsistentTotalOrder) {
  const std::vector<std::string> texts = {
      "",   "a",  "A",       "á",  "Á",    "ａ",    "ab",     "aB ",  "áb", "b",
      "e",  "é",  "E\u0301", "ｅ", "café", "CAFE",  "Café",   "cafe", "z",  "Z ",
      "1",  "１", "-",       "'",  "张",   "張",    "张三",   "𠀀",   "𐐀",  "𐐨",
      "カ", "か", "ｶ",       " ",  "\t",   "a\x01", "A\x01b", "ß",    "ss", "SS"};
  for (const auto& a : texts)
    for (const auto& b : texts) {
      int ab = Sign(CompareTsqlText(a, b));
      ASSERT_EQ(ab, -Sign(CompareTsqlText(b, a))) << a << " / " << b;
      for (const auto& c : texts) {
        int bc = Sign(CompareTsqlText(b, c)), ac = Sign(CompareTsqlText(a, c));
        if (ab == 0 && bc == 0) {
          ASSERT_EQ(ac, 0) << a << " = " << b << " = " << c;
        }
        if (ab <= 0 && bc <= 0 && (ab < 0 || bc < 0)) {
          ASSERT_LT(ac, 0) << a << " < " << b << " < " << c;
        }
      }
    }
}

TEST(TextCollationTest, LikeMatchesCharactersAsTheOrderCompares) {
  struct Case {
    const char* pattern;
    const char* value;
    bool match;
  } cases[] = {
      {"CAF%", "café", true},   {"cafe", "CAFÉ", false},  // accents count
      {"café", "CAFÉ", true},   {"a%", "Ａbc", true},
      {"_bc", "Ａbc", true},    {"%ÉMILE", "Jean-émile", true},
      {"[a-c]x", "Ｂx", true},  {"[e-f]", "é", true},  // é sorts between e and f
      {"[^e]", "é", true},      {"[é]", "É", true},
      {"张%", "张三", true},    {"張%", "张三", false},
      {"%𠀀", "名𠀀", true},    {"_", "𠀀", true},       // one character, four UTF-8 bytes
      {"__", "𠀀", false},      {"abc", "ABC ", false},  // trailing blanks count for LIKE
      {"F[_]%", "f_101", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TsqlLike(c.pattern, c.value), c.match) << c.value << " LIKE " << c.pattern;
}

TEST(TextCollationTest, NumberOrderComparesExactDecimals) {
  const char* ascending[] = {"-1.0e+15",  // SQLite's text of a large double
                             "-922337203685477.5808",
                             "-1",
                             "-0.0001",
                             "0",
                             "0.00005",
                             "1",
                             "1.5",
                             "10",
                             "99999999999999.9800",
                             "99999999999999.9900",
                             "922337203685477.5807",
                             "1.0e+15",
                             "1234567890123456789012345678901234567890",
                             "abc",  // no number: after every number
                             "abd"};
  for (size_t i = 0; i < std::size(ascending); ++i)
    for (size_t j = 0; j < std::size(ascending); ++j)
      EXPECT_EQ(Sign(CompareTsqlNumber(ascending[i], ascending[j])), i < j   ? -1
                                                                     : i > j ? 1
                                                                             : 0)
          << ascending[i] << " vs " << ascending[j];
  for (auto [a, b] : {std::pair{"1.5", "1.5000"},
                      {"0", "-0.0000"},
                      {"800", "800.0000"},
                      {" 12", "12.0"},
                      {"1e3", "1000"},
                      {"00.10", ".1"}})
    EXPECT_EQ(CompareTsqlNumber(a, b), 0) << a << " vs " << b;
}

}  // namespace
}  // namespace impexp::ado::sqlite
