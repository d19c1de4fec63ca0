#include "platform/text/utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace impexp::text {

void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point > 0x10FFFF || U_IS_SURROGATE(code_point)) code_point = kReplacementCharacter;
  auto c = static_cast<UChar32>(code_point);
  char bytes[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, c);  // a scalar value takes at most U8_MAX_LENGTH
  out.append(bytes, static_cast<size_t>(length));
}

std::string Utf8(char32_t code_point) {
  std::string out;
  AppendUtf8(out, code_point);
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    Utf8Character c = DecodeUtf8(text, i);
    if (!c.well_formed) return false;
    i += c.size;
  }
  return true;
}

size_t CodePointCount(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) i += DecodeUtf8(text, i).size;
  return count;
}

size_t Utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    Utf8Character c = DecodeUtf8(text, i);
    units += U16_LENGTH(c.code_point);
    i += c.size;
  }
  return units;
}

std::string_view Utf16Prefix(std::string_view text, size_t units) {
  size_t i = 0;
  while (i < text.size()) {
    Utf8Character c = DecodeUtf8(text, i);
    auto needed = static_cast<size_t>(U16_LENGTH(c.code_point));
    if (needed > units) break;
    units -= needed;
    i += c.size;
  }
  return text.substr(0, i);
}

std::string_view Utf8Prefix(std::string_view text, size_t bytes) {
  size_t i = 0;
  while (i < text.size()) {
    size_t size = DecodeUtf8(text, i).size;
    if (i + size > bytes) break;
    i += size;
  }
  return text.substr(0, i);
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = NextCodePoint(text, i);
    if (c > 0xFFFF) {
      out += static_cast<char16_t>(U16_LEAD(c));
      out += static_cast<char16_t>(U16_TRAIL(c));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  const auto* units = reinterpret_cast<const UChar*>(text.data());
  for (size_t i = 0; i < text.size();) {
    // A pair takes two units: the index stays small whatever the text's size.
    auto length = static_cast<int32_t>(std::min<size_t>(text.size() - i, 2));
    int32_t k = 0;
    UChar32 c = 0;
    U16_NEXT(units + i, k, length, c);
    AppendUtf8(out, U_IS_SURROGATE(c) ? kReplacementCharacter : static_cast<char32_t>(c));
    i += static_cast<size_t>(k);
  }
  return out;
}

int DisplayWidth(char32_t code_point) {
  auto c = static_cast<UChar32>(code_point);
  switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
      return 0;
    default:
      break;
  }
  auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();)
    width += static_cast<size_t>(DisplayWidth(NextCodePoint(text, i)));
  return width;
}

TextPosition PositionAt(std::string_view text, size_t offset) {
  TextPosition position;
  offset = std::min(offset, text.size());
  for (size_t i = 0; i < offset;) {
    if (text[i] == '\n') {
      ++position.line;
      position.column = 1;
      ++i;
    } else {
      ++position.column;
      i += DecodeUtf8(text, i).size;
    }
  }
  return position;
}

}  // namespace impexp::text
