#pragma once
// UTF-8 text character by character, by ICU's rules: the one place in the tree that decodes,
// encodes, validates and measures UTF-8. An ill-formed sequence (a stray continuation
// byte, an overlong form, a surrogate, a code point beyond U+10FFFF, a sequence cut short)
// reads as one U+FFFD over its maximal subpart, as ICU's U8_NEXT reads it, so every caller
// agrees on where a character starts and what a broken text counts.
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace impexp::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One character of a UTF-8 text.
struct Utf8Character {
  char32_t code_point = 0;  // kReplacementCharacter for an ill-formed sequence
  size_t size = 1;          // its bytes, at least one
  bool well_formed = true;
};

// The character that starts at byte `offset` of `text`; requires offset < text.size().
// Inline: the collation and LIKE decode every character they compare.
inline Utf8Character DecodeUtf8(std::string_view text, size_t offset) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data() + offset);
  if (s[0] < 0x80) return {s[0], 1, true};
  // A character takes at most four bytes: the index stays small whatever the text's size.
  auto length = static_cast<int32_t>(std::min<size_t>(text.size() - offset, U8_MAX_LENGTH));
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(s, i, length, c);
  if (c < 0) return {kReplacementCharacter, static_cast<size_t>(i), false};
  return {static_cast<char32_t>(c), static_cast<size_t>(i), true};
}

// The code point at byte `offset` of `text` (kReplacementCharacter for an ill-formed
// sequence), `offset` moved past its bytes.
inline char32_t NextCodePoint(std::string_view text, size_t& offset) {
  Utf8Character c = DecodeUtf8(text, offset);
  offset += c.size;
  return c.code_point;
}

// Whether `byte` continues a multi-byte character (10xxxxxx). For text read byte by byte
// (a stream): in a well-formed text every other byte starts a character.
constexpr bool IsUtf8Trail(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Appends the UTF-8 form of `code_point`; a surrogate or a value beyond U+10FFFF, which
// has none, appends U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);
// The UTF-8 form of `code_point`, as AppendUtf8 writes it.
std::string Utf8(char32_t code_point);

// Whether every sequence of `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// The characters of `text` (an ill-formed sequence counts as one).
size_t CodePointCount(std::string_view text);
// The UTF-16 units of `text`: what SQL Server's nvarchar counts, a character beyond the
// Basic Multilingual Plane taking two (an ill-formed sequence, read as U+FFFD, one).
size_t Utf16Length(std::string_view text);
// The longest start of `text` that takes at most `units` UTF-16 units; never splits a
// character (nor a surrogate pair).
std::string_view Utf16Prefix(std::string_view text, size_t units);
// The longest start of `text` of at most `bytes` bytes that ends where a character ends.
std::string_view Utf8Prefix(std::string_view text, size_t bytes);

// `text` in UTF-16; an ill-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// `text` in UTF-8; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// The columns a terminal gives `code_point`, by its East Asian Width: 2 for Wide and
// Fullwidth (CJK ideographs, kana, full-width forms, most emoji), 0 for a combining mark
// or an invisible format character (which join the character before them), 1 for the
// rest (Latin, half-width katakana, ambiguous characters).
int DisplayWidth(char32_t code_point);
// The columns of `text`: the sum over its characters.
size_t DisplayWidth(std::string_view text);

// A place in a text: line and column both from 1, the column counted in characters.
struct TextPosition {
  size_t line = 1;
  size_t column = 1;
};
// Where byte `offset` of `text` lies (an offset past the end means the end); a line ends
// at '\n'.
TextPosition PositionAt(std::string_view text, size_t offset);

}  // namespace impexp::text
