#include "platform/ado/sqlite/tsql_values/tsql_strings.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/ado/sqlite/tsql_semantics.h"
#include "platform/ado/sqlite/tsql_values/tsql_type.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"

namespace impexp::ado::sqlite {

namespace {

// One character of a UTF-8 text: where its bytes are and what it is.
struct Character {
  size_t offset = 0;
  text::Utf8Character decoded;
  int units() const { return decoded.code_point > 0xFFFF ? 2 : 1; }
};

// Decodes `text`; an ill-formed sequence is one character (U+FFFD) that keeps its bytes.
std::vector<Character> Characters(std::string_view text) {
  std::vector<Character> out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size(); pos += out.back().decoded.size)
    out.push_back({pos, text::DecodeUtf8(text, pos)});
  return out;
}

// The bytes of characters [first, last).
std::string_view Slice(std::string_view text, const std::vector<Character>& chars, size_t first,
                       size_t last) {
  if (first >= last || first >= chars.size()) return {};
  size_t begin = chars[first].offset;
  size_t end = last >= chars.size() ? text.size() : chars[last].offset;
  return text.substr(begin, end - begin);
}

// The index of the character at UTF-16 position `unit` (0-based); a position inside a
// surrogate pair belongs to the character after it.
size_t IndexAtUnit(const std::vector<Character>& chars, int64_t unit) {
  int64_t at = 0;
  size_t i = 0;
  for (; i < chars.size() && at < unit; ++i) at += chars[i].units();
  return i;
}

// The whole characters within UTF-16 units [from, to), 0-based.
std::string_view UnitRange(std::string_view text, int64_t from, int64_t to) {
  std::vector<Character> chars = Characters(text);
  int64_t at = 0;
  size_t first = chars.size(), last = chars.size();
  for (size_t i = 0; i < chars.size(); ++i) {
    if (at >= from && first == chars.size()) first = i;
    if (at + chars[i].units() > to) {
      last = i;
      break;
    }
    at += chars[i].units();
  }
  if (first > last) return {};
  return Slice(text, chars, first, last);
}

// Case mapping character by character, as SQL Server maps: a character keeps its
// length ('ß' stays 'ß' rather than becoming "SS"); bytes that are no UTF-8 stay.
std::string Converted(std::string_view text, bool upper) {
  std::string out;
  out.reserve(text.size());
  for (const Character& c : Characters(text)) {
    const text::Utf8Character& d = c.decoded;
    if (d.code_point < 0x80) {
      char b = text[c.offset];
      out += upper ? text::AsciiUpper(b) : text::AsciiLower(b);
    } else if (!d.well_formed) {
      out += text.substr(c.offset, d.size);
    } else {
      auto cp = static_cast<UChar32>(d.code_point);
      text::AppendUtf8(out, static_cast<char32_t>(upper ? u_toupper(cp) : u_tolower(cp)));
    }
  }
  return out;
}

// Where `find` occurs in `text` at character `from` or later under the collation:
// the index of its first character, or npos.
size_t FindCollated(const std::vector<std::string>& text_keys,
                    const std::vector<std::string>& find_keys, size_t from) {
  if (find_keys.empty() || find_keys.size() > text_keys.size()) return std::string::npos;
  for (size_t i = from; i + find_keys.size() <= text_keys.size(); ++i)
    if (std::equal(find_keys.begin(), find_keys.end(), text_keys.begin() + static_cast<long>(i)))
      return i;
  return std::string::npos;
}

std::vector<std::string> Keys(const std::vector<Character>& chars) {
  std::vector<std::string> keys;
  keys.reserve(chars.size());
  for (const Character& c : chars) keys.push_back(TsqlCharacterKey(c.decoded.code_point));
  return keys;
}

}  // namespace

std::string TsqlUpper(std::string_view text) { return Converted(text, true); }
std::string TsqlLower(std::string_view text) { return Converted(text, false); }

int64_t TsqlLen(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return static_cast<int64_t>(text::Utf16Length(text));
}

std::string TsqlLeft(std::string_view text, int64_t count) {
  if (count < 0)
    throw TsqlError(537, "Invalid length parameter passed to the LEFT or SUBSTRING function.");
  return std::string(UnitRange(text, 0, count));
}

std::string TsqlRight(std::string_view text, int64_t count) {
  if (count < 0) throw TsqlError(536, "Invalid length parameter passed to the RIGHT function.");
  auto length = static_cast<int64_t>(text::Utf16Length(text));
  return std::string(UnitRange(text, std::max<int64_t>(0, length - count), length));
}

std::string TsqlSubstring(std::string_view text, int64_t start, int64_t length) {
  if (length < 0)
    throw TsqlError(537, "Invalid length parameter passed to the LEFT or SUBSTRING function.");
  int64_t end = start > INT64_MAX - length ? INT64_MAX : start + length;  // exclusive, 1-based
  if (end <= 1) return {};
  return std::string(UnitRange(text, std::max<int64_t>(start, 1) - 1, end - 1));
}

int64_t TsqlCharIndex(std::string_view find, std::string_view text, int64_t start) {
  std::vector<Character> chars = Characters(text);
  size_t from = IndexAtUnit(chars, std::max<int64_t>(start, 1) - 1);
  size_t at = FindCollated(Keys(chars), Keys(Characters(find)), from);
  if (at == std::string::npos) return 0;
  int64_t unit = 1;
  for (size_t i = 0; i < at; ++i) unit += chars[i].units();
  return unit;
}

std::string TsqlReplace(std::string_view text, std::string_view find, std::string_view with) {
  std::vector<Character> chars = Characters(text);
  std::vector<std::string> keys = Keys(chars), find_keys = Keys(Characters(find));
  std::string out;
  size_t done = 0;
  for (size_t at = FindCollated(keys, find_keys, 0); at != std::string::npos;
       at = FindCollated(keys, find_keys, done)) {
    out += Slice(text, chars, done, at);
    out += with;
    done = at + find_keys.size();
  }
  out += Slice(text, chars, done, chars.size());
  return out;
}

std::optional<std::string> TsqlReplicate(std::string_view text, int64_t count) {
  if (count < 0) return std::nullopt;
  // A result of a type that is not max stops at 8,000 bytes: at most 8,000 units here.
  constexpr size_t kLimit = 8000;
  std::string out;
  for (int64_t i = 0; i < count && out.size() < 4 * kLimit && !text.empty(); ++i) out += text;
  if (text::Utf16Length(out) > kLimit) out = std::string(text::Utf16Prefix(out, kLimit));
  return out;
}

std::optional<std::string> TsqlSpace(int64_t count) { return TsqlReplicate(" ", count); }

std::optional<std::string> TsqlStuff(std::string_view text, int64_t start, int64_t length,
                                     std::string_view insert) {
  auto units = static_cast<int64_t>(text::Utf16Length(text));
  if (start < 1 || start > units || length < 0) return std::nullopt;
  std::string out(UnitRange(text, 0, start - 1));
  out += insert;
  if (length < units - (start - 1)) out += UnitRange(text, start - 1 + length, units);
  return out;
}

std::string TsqlLtrim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(text);
}

std::string TsqlRtrim(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string TsqlReverse(std::string_view text) {
  std::vector<Character> chars = Characters(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = chars.size(); i-- > 0;)
    out += text.substr(chars[i].offset, chars[i].decoded.size);
  return out;
}

std::optional<std::string> TsqlStr(double value, int64_t length, int64_t decimals) {
  if (length <= 0 || length > 8000 || decimals < 0 || !std::isfinite(value)) return std::nullopt;
  decimals = std::min<int64_t>(decimals, 16);
  char buf[400];
  // Places that do not fit the length are given up before the whole part is.
  for (int64_t places = decimals; places >= 0; --places) {
    double scale = std::pow(10.0, static_cast<double>(places));
    double rounded = std::round(value * scale) / scale;
    int n = std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(places), rounded);
    if (n > 0 && n <= length) return std::string(static_cast<size_t>(length - n), ' ') + buf;
  }
  return std::string(static_cast<size_t>(length), '*');
}

}  // namespace impexp::ado::sqlite
