#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace impexp::text {
namespace {

constexpr char32_t kFffd = kReplacementCharacter;
const std::string kFace = "\xF0\x9F\x98\x80";  // U+1F600, beyond the Basic Multilingual Plane

// Every character of `text` as DecodeUtf8 reads it, one after the other.
std::vector<Utf8Character> Decoded(std::string_view text) {
  std::vector<Utf8Character> out;
  for (size_t i = 0; i < text.size(); i += out.back().size) out.push_back(DecodeUtf8(text, i));
  return out;
}

// An ill-formed sequence reads as one U+FFFD per maximal subpart (the Unicode standard's
// recommended practice, chapter 3 "U+FFFD Substitution of Maximal Subparts"): a lead byte
// with the continuation bytes that may follow it, or any other byte alone.
TEST(Utf8Test, DecodesWellFormedTextAndReplacesEachMaximalSubpart) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string code_points;
    std::vector<size_t> sizes;
  };
  const Case cases[] = {
      {"empty", "", U"", {}},
      {"ASCII", "a1~", U"a1~", {1, 1, 1}},
      {"two bytes", "\xC3\xA9", U"\u00E9", {2}},
      {"three bytes", "\xE4\xB8\xAD", U"\u4E2D", {3}},
      {"four bytes", kFace, U"\U0001F600", {4}},
      {"last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", {4}},
      {"a U+FFFD in the text is well-formed", "\xEF\xBF\xBD", U"\uFFFD", {3}},
      {"overlong two bytes", "\xC0\xAF", {kFffd, kFffd}, {1, 1}},
      {"overlong three bytes", "\xE0\x80\xAF", {kFffd, kFffd, kFffd}, {1, 1, 1}},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", {kFffd, kFffd, kFffd, kFffd}, {1, 1, 1, 1}},
      {"surrogate", "\xED\xA0\x80", {kFffd, kFffd, kFffd}, {1, 1, 1}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {kFffd, kFffd, kFffd, kFffd}, {1, 1, 1, 1}},
      {"lead byte F5", "\xF5\x80", {kFffd, kFffd}, {1, 1}},
      {"stray continuation",
       "a\x80"
       "b",
       {'a', kFffd, 'b'},
       {1, 1, 1}},
      {"byte FF", "\xFF", {kFffd}, {1}},
      {"three bytes cut short at the end", "\xE4\xB8", {kFffd}, {2}},
      {"four bytes cut short at the end", "\xF0\x9F\x98", {kFffd}, {3}},
      {"cut short before ASCII",
       "\xE4\xB8"
       "a",
       {kFffd, 'a'},
       {2, 1}},
      {"cut short before a character", "\xF0\x9F\xE4\xB8\xAD", {kFffd, U'\u4E2D'}, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u32string code_points;
    std::vector<size_t> sizes;
    bool well_formed = true;
    for (const Utf8Character& d : Decoded(c.bytes)) {
      code_points += d.code_point;
      sizes.push_back(d.size);
      well_formed = well_formed && d.well_formed;
    }
    EXPECT_EQ(code_points, c.code_points);
    EXPECT_EQ(sizes, c.sizes);
    bool replaced = c.code_points.find(kFffd) != std::u32string::npos && c.bytes != "\xEF\xBF\xBD";
    EXPECT_EQ(well_formed, !replaced);
    EXPECT_EQ(IsValidUtf8(c.bytes), !replaced);
    EXPECT_EQ(CodePointCount(c.bytes), c.code_points.size());
    size_t units = 0;
    for (char32_t cp : c.code_points) units += cp > 0xFFFF ? 2 : 1;
    EXPECT_EQ(Utf16Length(c.bytes), units);
  }
}

TEST(Utf8Test, NextCodePointWalksACharacterAtATime) {
  std::string text = "a\xE4\xB8\xAD" + kFace + "\xC3";
  size_t at = 0;
  EXPECT_EQ(NextCodePoint(text, at), U'a');
  EXPECT_EQ(at, 1u);
  EXPECT_EQ(NextCodePoint(text, at), U'\u4E2D');
  EXPECT_EQ(at, 4u);
  EXPECT_EQ(NextCodePoint(text, at), U'\U0001F600');
  EXPECT_EQ(at, 8u);
  EXPECT_EQ(NextCodePoint(text, at), kFffd);
  EXPECT_EQ(at, text.size());
}

TEST(Utf8Test, EncodesScalarValuesAndReplacesTheRest) {
  struct Case {
    char32_t code_point;
    std::string bytes;
  };
  const Case cases[] = {
      {U'\0', std::string(1, '\0')},
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x4E2D, "\xE4\xB8\xAD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x1F600, kFace},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},  // a surrogate has no UTF-8 form
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
      {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.code_point));
    EXPECT_EQ(Utf8(c.code_point), c.bytes);
    std::string appended = "x";
    AppendUtf8(appended, c.code_point);
    EXPECT_EQ(appended, "x" + c.bytes);
    Utf8Character back = DecodeUtf8(c.bytes, 0);
    EXPECT_TRUE(back.well_formed);
    EXPECT_EQ(back.size, c.bytes.size());
  }
}

TEST(Utf8Test, KnowsWellFormedText) {
  EXPECT_TRUE(IsValidUtf8("plain \xE5\xBC\xA0\xE4\xB8\x89 \xF0\x9F\x98\x80"));
  for (std::string_view bad : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"})
    EXPECT_FALSE(IsValidUtf8(bad)) << bad.size();
}

TEST(Utf8Test, ConvertsToAndFromUtf16) {
  EXPECT_EQ(Utf8ToUtf16("a\xE4\xB8\xAD" + kFace), u"a\u4E2D\U0001F600");
  EXPECT_EQ(Utf8ToUtf16("a\xE4\xB8"
                        "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
  struct Case {
    std::u16string units;
    std::string bytes;
  };
  const Case cases[] = {
      {u"", ""},
      {u"a\u00E9\u4E2D", "a\xC3\xA9\xE4\xB8\xAD"},
      {u"\U0001F600", kFace},
      {std::u16string{0xD83D}, "\xEF\xBF\xBD"},  // a lead alone at the end
      {std::u16string{0xD83D, u'a'},
       "\xEF\xBF\xBD"
       "a"},                                                         // a lead before no trail
      {std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // the pair reversed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Utf16ToUtf8(c.units), c.bytes);
  }
}

TEST(Utf8Test, PrefixesNeverSplitACharacter) {
  std::string text = "ab" + kFace + "c";
  EXPECT_EQ(Utf16Length(text), 5u);
  EXPECT_EQ(Utf16Prefix(text, 2), "ab");
  EXPECT_EQ(Utf16Prefix(text, 3), "ab");
  EXPECT_EQ(Utf16Prefix(text, 4), "ab" + kFace);
  EXPECT_EQ(Utf16Prefix(text, 9), text);
  struct Case {
    size_t bytes;
    std::string_view prefix;
  };
  const std::string chinese =
      "a\xE4\xB8\xAD"
      "b";
  const Case cases[] = {{0, ""},      {1, "a"},     {2, "a"}, {3, "a"}, {4, "a\xE4\xB8\xAD"},
                        {5, chinese}, {99, chinese}};
  for (const Case& c : cases) EXPECT_EQ(Utf8Prefix(chinese, c.bytes), c.prefix) << c.bytes;
  // A broken sequence is one character too: it is kept or left whole.
  EXPECT_EQ(Utf8Prefix("a\xE4\xB8", 2), "a");
  EXPECT_EQ(Utf8Prefix("a\xE4\xB8", 3), "a\xE4\xB8");
}

// Columns as a terminal shows them: by East Asian Width, Wide and Fullwidth take two.
TEST(Utf8Test, DisplayWidthFollowsEastAsianWidth) {
  struct Case {
    const char* name;
    char32_t code_point;
    int width;
  };
  const Case cases[] = {
      {"Latin letter", U'A', 1},
      {"Latin with accent", 0xE9, 1},
      {"CJK ideograph", 0x4E2D, 2},
      {"CJK extension B", 0x20000, 2},
      {"Hangul syllable", 0xD55C, 2},
      {"hiragana", 0x3042, 2},
      {"katakana", 0x30A2, 2},
      {"half-width katakana", 0xFF71, 1},
      {"half-width katakana voiced mark", 0xFF9E, 1},
      {"half-width ideographic full stop", 0xFF61, 1},
      {"full-width Latin letter", 0xFF21, 2},
      {"full-width digit", 0xFF11, 2},
      {"full-width yen sign", 0xFFE5, 2},
      {"ideographic space", 0x3000, 2},
      {"emoji", 0x1F600, 2},
      {"ambiguous (one quarter)", 0xBC, 1},
      {"Greek letter (ambiguous)", 0x3B1, 1},
      {"combining acute accent", 0x301, 0},
      {"enclosing circle", 0x20DD, 0},
      {"zero width space", 0x200B, 0},
      {"replacement character", kFffd, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.code_point), c.width) << c.name;

  struct TextCase {
    std::string text;
    size_t width;
  };
  const TextCase texts[] = {
      {"", 0},
      {"abc", 3},
      {"\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3", 3},  // ｱｲｳ
      {"\xE3\x82\xA2\xE3\x82\xA4\xE3\x82\xA6", 6},  // アイウ
      {"e\xCC\x81", 1},                             // e + combining acute
      {"\xE5\xBC\xA0\xE4\xB8\x89 A", 6},            // 张三 A
      {kFace + "x", 3},
      {"\xE4\xB8", 1},  // a broken sequence shows as one U+FFFD
  };
  for (const TextCase& t : texts) EXPECT_EQ(DisplayWidth(t.text), t.width) << t.text;
}

TEST(Utf8Test, PositionCountsLinesAndCharacters) {
  const std::string text =
      "ab\n\xE4\xB8\xAD"
      "c\n" +
      kFace + "d";
  struct Case {
    size_t offset;
    size_t line, column;
  };
  const Case cases[] = {
      {0, 1, 1}, {1, 1, 2},  {2, 1, 3},  // before the line break
      {3, 2, 1}, {6, 2, 2},  {7, 2, 3},  // after the three bytes of one character
      {8, 3, 1}, {12, 3, 2}, {13, 3, 3}, {99, 3, 3},
  };
  for (const Case& c : cases) {
    TextPosition at = PositionAt(text, c.offset);
    EXPECT_EQ(at.line, c.line) << c.offset;
    EXPECT_EQ(at.column, c.column) << c.offset;
  }
}

}  // namespace
}  // namespace impexp::text
