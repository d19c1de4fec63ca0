/*
 * Implements T-SQL rules that SQLite lacks: LIKE matching by collation keys, numeric ordering of
 * decimal text, date ordering on one canonical text, and reading of declared column types and
 * integer or float text. TsqlLike compiles the pattern into LikeItems, then walks the value's
 * character keys, backtracking only to the last '%'. CompareTsqlNumber reads both sides into
 * DecimalText and compares sign, then exponent, then digit strings. CompareTsqlDate brings both
 * sides to the "YYYY-MM-DD HH:MM:SS.fff" shape through CanonicalDateText, so a byte comparison
 * orders them.
 */
#include "platform/ado/sqlite/tsql_semantics.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "impexp/datetime.h"
#include "platform/ado/sqlite/tsql_values/tsql_dates.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"

namespace impexp::ado::sqlite {

namespace {

using text::NextCodePoint;

// One item of a compiled LIKE pattern; characters are held as their collation keys
// (TsqlCharacterKey), so that they match as the text order compares them.
struct LikeItem {
  // kAny is handled by TsqlLike's loop, so Matches answers false for it. A kSet compares keys as
  // strings against each inclusive range.
  enum Type { kLiteral, kOne, kAny, kSet } type = kLiteral;
  std::string key;
  bool negate = false;
  std::vector<std::pair<std::string, std::string>> ranges;  // first <= key <= second

  bool Matches(const std::string& c) const {
    switch (type) {
      case kLiteral:
        return c == key;
      case kOne:
        return true;
      case kSet: {
        bool in = std::any_of(ranges.begin(), ranges.end(),
                              [&c](const auto& r) { return r.first <= c && c <= r.second; });
        // A negated set matches exactly what the plain set would not.
        return in != negate;
      }
      case kAny:
        break;
    }
    return false;
  }
};

// Reads a bracketed set starting after '['. Returns false (and leaves `pos`) when the
// set is not closed, in which case the '[' is an ordinary character.
bool ReadLikeSet(std::string_view pattern, size_t& pos, std::optional<char32_t> escape,
                 LikeItem& item) {
  // Works on a local position and moves pos only when the set closes, so an unclosed '[' leaves
  // the caller where it was.
  size_t p = pos;
  item = LikeItem{};
  item.type = LikeItem::kSet;
  if (p < pattern.size() && pattern[p] == '^') {
    item.negate = true;
    ++p;
  }
  std::vector<std::string> keys;
  std::vector<bool> dash;  // an unescaped '-', which may join a range
  while (p < pattern.size()) {
    char32_t c = NextCodePoint(pattern, p);
    // An escaped character is a plain member and never a range dash.
    if (escape && c == *escape && p < pattern.size()) {
      keys.push_back(TsqlCharacterKey(NextCodePoint(pattern, p)));
      dash.push_back(false);
      continue;
    }
    if (c == ']') {
      for (size_t i = 0; i < keys.size(); ++i) {
        // A key, then an unescaped '-', then a key make a range: [a-c] gives (a, c). A leading or
        // trailing '-', as in [-a] or [a-], is a member. A ']' right after '[' closes an empty set
        // that no character is in.
        if (i + 2 < keys.size() && dash[i + 1]) {
          item.ranges.emplace_back(keys[i], keys[i + 2]);
          i += 2;
        } else {
          item.ranges.emplace_back(keys[i], keys[i]);
        }
      }
      pos = p;
      return true;
    }
    keys.push_back(TsqlCharacterKey(c));
    dash.push_back(c == '-');
  }
  return false;
}

// Runs of '%' collapse into one kAny. An escape character at the very end of the pattern is a
// literal.
std::vector<LikeItem> CompileLike(std::string_view pattern, std::optional<char32_t> escape) {
  std::vector<LikeItem> items;
  size_t pos = 0;
  while (pos < pattern.size()) {
    char32_t c = NextCodePoint(pattern, pos);
    LikeItem item, set;
    if (escape && c == *escape && pos < pattern.size()) {
      item.key = TsqlCharacterKey(NextCodePoint(pattern, pos));
    } else if (c == '%') {
      if (!items.empty() && items.back().type == LikeItem::kAny) continue;
      item.type = LikeItem::kAny;
    } else if (c == '_') {
      item.type = LikeItem::kOne;
    } else if (c == '[' && ReadLikeSet(pattern, pos, escape, set)) {
      item = std::move(set);
    } else {
      item.key = TsqlCharacterKey(c);
    }
    items.push_back(std::move(item));
  }
  return items;
}

// A number in decimal text as sign, significant digits and magnitude: the value is
// 0.<digits> * 10^exponent, the digits without leading or trailing zeros ("0.05" is
// "5" at -1, "120" is "12" at 3; zero has no digits).
struct DecimalText {
  bool negative = false;
  std::string digits;
  int64_t exponent = 0;
};

// "0.05" goes to 0 then 5 as digit "5" at exponent -1, and "1.5e3" to "15" at 1 + 3 = 4. A second
// '.' or any trailing text other than an exponent gives nullopt. The exponent is bounded to ±1e9,
// so the sum stays in range.
std::optional<DecimalText> ReadDecimalText(std::string_view s) {
  s = text::TrimWhitespace(s);
  DecimalText d;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) d.negative = s[i++] == '-';
  bool point = false, any = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (!point) ++d.exponent;
      if (d.digits.empty() && c == '0') {
        --d.exponent;  // a leading zero moves the first significant digit down
        continue;
      }
      d.digits += c;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  if (i < s.size()) {
    if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
    std::string_view e = s.substr(i + 1);
    if (!e.empty() && e.front() == '+') e.remove_prefix(1);
    int64_t shift = 0;
    auto [end, ec] = std::from_chars(e.data(), e.data() + e.size(), shift);
    if (e.empty() || ec != std::errc() || end != e.data() + e.size() || shift > 1'000'000'000 ||
        shift < -1'000'000'000)
      return std::nullopt;
    d.exponent += shift;
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // Every zero, including "-0", becomes one unsigned value with no digits.
  if (d.digits.empty()) return DecimalText{};
  return d;
}

// Zero is the smallest magnitude. Digits have no leading zero, so a larger exponent means a larger
// value. At equal exponents the digit strings compare as text: "12" < "125" matches 0.12 < 0.125.
int CompareMagnitude(const DecimalText& a, const DecimalText& b) {
  if (a.digits.empty() || b.digits.empty())
    return a.digits.empty() == b.digits.empty() ? 0 : a.digits.empty() ? -1 : 1;
  if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
  int c = a.digits.compare(b.digits);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The caller has checked that these positions hold digits.
int NumberAt(std::string_view s, size_t at, size_t digits) {
  int v = 0;
  for (size_t i = at; i < at + digits; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// Checks only the shape, not whether the fields form a real date.
bool LooksCanonicalDate(std::string_view s) {
  static constexpr std::string_view kShape = "9999-99-99 99:99:99.999";
  if (s.size() != kShape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(s[i])) != 0;
    if (kShape[i] == '9' ? !digit : s[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

// Any number sorts before a text that reads as no number, and two such texts compare as bytes:
// "abc" against "1" gives 1.
int CompareTsqlNumber(std::string_view a, std::string_view b) {
  std::optional<DecimalText> x = ReadDecimalText(a), y = ReadDecimalText(b);
  if (!x || !y) {
    if (x || y) return x ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  bool x_negative = x->negative && !x->digits.empty();
  bool y_negative = y->negative && !y->digits.empty();
  if (x_negative != y_negative) return x_negative ? -1 : 1;
  int c = CompareMagnitude(*x, *y);
  // Between two negatives the larger magnitude is the smaller value.
  return x_negative ? -c : c;
}

bool TsqlLike(std::string_view pattern, std::string_view value, std::optional<char32_t> escape) {
  std::vector<LikeItem> items = CompileLike(pattern, escape);
  std::vector<std::string> chars;
  chars.reserve(value.size());
  for (size_t pos = 0; pos < value.size();)
    chars.push_back(TsqlCharacterKey(NextCodePoint(value, pos)));

  // Every item but % takes exactly one character, so remembering the last % is enough.
  size_t p = 0, v = 0, star = SIZE_MAX, star_v = 0;
  while (v < chars.size()) {
    if (p < items.size() && items[p].type == LikeItem::kAny) {
      star = p++;
      star_v = v;
    } else if (p < items.size() && items[p].Matches(chars[v])) {
      ++p;
      ++v;
    } else if (star != SIZE_MAX) {
      p = star + 1;
      v = ++star_v;
    } else {
      return false;
    }
  }
  while (p < items.size() && items[p].type == LikeItem::kAny) ++p;
  return p == items.size();
}

// Requires the canonical shape, milliseconds ending in 0, 3 or 7, and a year of 1753 or later. A
// full parse then rejects impossible fields such as month 13.
bool IsStoredDateText(std::string_view text) {
  if (!LooksCanonicalDate(text)) return false;
  // Only a whole 1/300 s ends in 0, 3 or 7 milliseconds.
  char last = text.back();
  if (last != '0' && last != '3' && last != '7') return false;
  auto year = NumberAt(text, 0, 4);
  if (year < 1753) return false;
  auto date = com::DateTime::Parse(text);
  return date.has_value();
}

std::optional<std::string> CanonicalDateText(std::string_view text) {
  // "YYYYMMDD" and "YYYY-MM-DD" get midnight appended, and a 'T' separator becomes a space. Each
  // result must still pass IsStoredDateText, or the full datetime reading below decides.
  if (IsStoredDateText(text)) return std::string(text);
  // The forms statements write dates in take a shortcut past the full reading:
  // "YYYYMMDD", "YYYY-MM-DD" and "YYYY-MM-DDTHH:MM:SS.fff" with a whole 1/300 s.
  if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string_view::npos) {
    std::string stored = std::string(text.substr(0, 4)) + "-" + std::string(text.substr(4, 2)) +
                         "-" + std::string(text.substr(6, 2)) + " 00:00:00.000";
    if (IsStoredDateText(stored)) return stored;
  } else if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    std::string stored = std::string(text) + " 00:00:00.000";
    if (IsStoredDateText(stored)) return stored;
  } else if (text.size() == 23 && text[10] == 'T') {
    std::string stored(text);
    stored[10] = ' ';
    if (IsStoredDateText(stored)) return stored;
  }
  static const TsqlType kDateTime{TsqlKind::kDateTime};
  auto value = TryParseTsqlDateTime(text, kDateTime);
  if (!value) return std::nullopt;
  return StoredDateText(*value, kDateTime);
}

int CompareTsqlDate(std::string_view a, std::string_view b) {
  std::string key_a, key_b;
  // Text already in the canonical shape skips conversion. Text that reads as no date compares by
  // its own bytes.
  if (!LooksCanonicalDate(a)) {
    auto canonical = CanonicalDateText(a);
    key_a = canonical ? *canonical : std::string(a);
    a = key_a;
  }
  if (!LooksCanonicalDate(b)) {
    auto canonical = CanonicalDateText(b);
    key_b = canonical ? *canonical : std::string(b);
    b = key_b;
  }
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The order of tests matters: DATE or TIME first, so "DATETIME TEXT" is a date; BIGINT before INT;
// MONEY and DECIMAL before CHAR or TEXT, so "DECIMAL TEXT(10,4)" is a decimal with precision 10,
// scale 4 and exact_text set. A blank type returns the default ColumnType.
ColumnType ClassifyDeclaredType(std::string_view declared_type) {
  std::string upper = text::AsciiUpper(declared_type);
  auto has = [&](std::string_view word) { return upper.find(word) != std::string::npos; };
  // The number inside the parentheses, or -1 (none), or 0 for "max".
  auto argument = [&](int index) {
    // Uses the first '(' in the text. Index 1 reads after the first comma, and MAX gives 0, so
    // NVARCHAR(MAX) has length 0.
    size_t open = upper.find('(');
    if (open == std::string::npos) return -1;
    std::string_view rest = std::string_view(upper).substr(open + 1);
    for (int i = 0; i < index; ++i) {
      size_t comma = rest.find(',');
      if (comma == std::string_view::npos) return -1;
      rest = rest.substr(comma + 1);
    }
    rest = text::TrimWhitespace(rest);
    if (rest.starts_with("MAX")) return 0;
    int value = -1;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    (void)end;
    return ec == std::errc() ? value : -1;
  };

  ColumnType type;
  if (text::TrimWhitespace(upper).empty()) return type;
  if (has("DATE") || has("TIME")) {
    type.kind = ColumnKind::kDateTime;
  } else if (upper.starts_with("BIT")) {
    type.kind = ColumnKind::kBit;
  } else if (has("BIGINT")) {
    type.kind = ColumnKind::kBigInt;
  } else if (has("INT")) {
    type.kind = ColumnKind::kInteger;
  } else if (has("MONEY")) {
    type.kind = ColumnKind::kMoney;
    type.scale = 4;
    type.precision = has("SMALLMONEY") ? 10 : 19;
    type.exact_text = has("TEXT");
  } else if (has("DECIMAL") || has("NUMERIC")) {
    type.kind = ColumnKind::kDecimal;
    type.scale = std::max(0, argument(1));
    type.precision = argument(0) > 0 ? argument(0) : 18;
    type.exact_text = has("TEXT");
  } else if (has("FLOA") || has("REAL") || has("DOUB")) {
    type.kind = ColumnKind::kFloat;
  } else if (has("CHAR") || has("TEXT") || has("CLOB")) {
    type.kind = ColumnKind::kText;
    type.length = std::max(0, argument(0));
  } else {
    type.kind = ColumnKind::kOther;
  }
  return type;
}

// Blank text is 0. One leading '+' is removed because from_chars refuses it, so "++1", overflow
// and trailing characters give nullopt.
std::optional<int64_t> ParseTsqlInteger(std::string_view text) {
  text = text::TrimWhitespace(text);
  if (text.empty()) return 0;
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseTsqlFloat(std::string_view text) {
  text = text::TrimWhitespace(text);
  if (text.empty()) return 0.0;
  // Only digits, signs, '.' and e/E may appear, so strtod never reads hex, infinity, NaN or inner
  // spaces. strtod must then use the whole text, so "1e" gives nullopt.
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c)) && !std::strchr("+-.eE", c))
      return std::nullopt;
  std::string copy(text);
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

}  // namespace impexp::ado::sqlite
