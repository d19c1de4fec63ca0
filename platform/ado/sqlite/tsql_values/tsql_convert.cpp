#include "platform/ado/sqlite/tsql_values/tsql_convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/ado/sqlite/tsql_semantics.h"
#include "platform/ado/sqlite/tsql_values/tsql_strings.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"

namespace impexp::ado::sqlite {

namespace {

constexpr int64_t kMsPerDay = 86'400'000;

std::string ShortestText(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// The value as text, whatever SQLite holds it as.
std::string TextOf(const SqlValue& value) {
  if (auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&value)) return ShortestText(*d);
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  return {};
}

std::string_view SourceName(const TsqlType& from) {
  return from.IsUnicode() ? "nvarchar" : from.IsText() ? "varchar" : from.MessageName();
}

[[noreturn]] void ThrowConversionFailed(const SqlValue& value, const TsqlType& from,
                                        const TsqlType& to) {
  throw TsqlError(245, "Conversion failed when converting the " + std::string(SourceName(from)) +
                           " value '" + TextOf(value) + "' to data type " +
                           std::string(to.MessageName()) + ".");
}

[[noreturn]] void ThrowNotAllowed(const TsqlType& from, const TsqlType& to) {
  throw TsqlError(529, "Explicit conversion from data type " + std::string(from.MessageName()) +
                           " to " + std::string(to.MessageName()) + " is not allowed.");
}

struct Range {
  int64_t low, high;
};
Range RangeOf(const TsqlType& t) {
  switch (t.kind) {
    case TsqlKind::kTinyInt:
      return {0, 255};
    case TsqlKind::kSmallInt:
      return {INT16_MIN, INT16_MAX};
    case TsqlKind::kInt:
      return {INT32_MIN, INT32_MAX};
    default:
      return {INT64_MIN, INT64_MAX};
  }
}

// An exact number of a money or decimal column: its text, or the number a file made
// before stores.
ExactNumber StoredExact(const SqlValue& value, const TsqlType& from) {
  if (auto* i = std::get_if<int64_t>(&value)) return ExactNumber::FromInteger(*i);
  if (auto* d = std::get_if<double>(&value)) {
    auto n = ExactNumber::FromDouble(*d);
    if (!n) ThrowOverflow("float", from);
    return n->Rescaled(from.scale);
  }
  auto n = ExactNumber::Parse(TextOf(value), true);
  if (!n) ThrowConversionFailed(value, {TsqlKind::kVarChar}, from);
  return *n;
}

// Money text as SQL Server reads it: a currency sign and thousands commas allowed.
std::optional<ExactNumber> ParseMoneyText(std::string_view text) {
  text = text::TrimWhitespace(text);
  if (text.empty()) return ExactNumber();
  std::string plain;
  bool sign_seen = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '$' && plain.empty()) continue;
    if ((c == '-' || c == '+') && !sign_seen && plain.empty()) {
      sign_seen = true;
      plain += c;
      continue;
    }
    if (c == ',' && !plain.empty()) continue;
    plain += c;
  }
  return ExactNumber::Parse(plain);
}

double DaysAsNumber(const TsqlDateTime& d) {
  return static_cast<double>(d.days) + static_cast<double>(d.milliseconds) / kMsPerDay;
}

// A number of days since 1900-01-01 as a datetime.
TsqlDateTime DateFromDays(double days, const TsqlType& to) {
  double whole = std::floor(days);
  if (!(std::fabs(whole) < 4e6)) ThrowOverflow("expression", to);
  auto ms = static_cast<int64_t>(std::llround((days - whole) * kMsPerDay));
  TsqlDateTime value{static_cast<int64_t>(whole) + ms / kMsPerDay, ms % kMsPerDay};
  auto fitted = FitDateTime(value, to);
  if (!fitted) ThrowOverflow("expression", to);
  return *fitted;
}

int64_t ToWhole(const SqlValue& value, const TsqlType& from, const TsqlType& to) {
  int64_t v = 0;
  if (from.IsText()) {
    std::string text = TextOf(value);
    std::string_view trimmed = text::TrimWhitespace(text);
    auto parsed = ParseTsqlInteger(trimmed);
    if (!parsed) {
      bool digits =
          !trimmed.empty() && trimmed.find_first_not_of("+-0123456789") == std::string::npos;
      if (!digits) ThrowConversionFailed(value, from, to);
      parsed = trimmed.front() == '-' ? INT64_MIN : INT64_MAX;  // beyond 64 bits
    }
    v = *parsed;
    Range r = RangeOf(to);
    if (v < r.low || v > r.high) {
      if (to.kind == TsqlKind::kBigInt) ThrowOverflow("expression", to);
      if (to.kind == TsqlKind::kInt)
        throw TsqlError(248, "The conversion of the " + std::string(SourceName(from)) + " value '" +
                                 text + "' overflowed an int column.");
      std::string upper = text::AsciiUpper(to.MessageName());
      throw TsqlError(244, "The conversion of the " + std::string(SourceName(from)) + " value '" +
                               text + "' overflowed a " + upper +
                               " column. Use a larger integer column.");
    }
    return v;
  }
  if (from.IsWholeNumber() || from.kind == TsqlKind::kBit) {
    v = std::holds_alternative<int64_t>(value) ? std::get<int64_t>(value)
                                               : static_cast<int64_t>(std::get<double>(value));
  } else if (from.IsFloat()) {
    double d = std::holds_alternative<double>(value)
                   ? std::get<double>(value)
                   : static_cast<double>(std::get<int64_t>(value));
    d = std::trunc(d);
    if (!(d >= -9.223372036854775e18 && d <= 9.223372036854775e18)) ThrowOverflow("expression", to);
    v = static_cast<int64_t>(d);
  } else if (from.IsExact()) {
    // decimal and numeric are cut, money is rounded.
    ExactNumber n = StoredExact(value, from).Rescaled(0, from.kind == TsqlKind::kDecimal);
    auto whole = n.WholePart();
    if (!whole) ThrowOverflow(from.kind == TsqlKind::kDecimal ? "numeric" : "expression", to);
    v = *whole;
  } else {
    // datetime: whole days, noon and later rounded up
    TsqlDateTime d = DateOf(value, from, from);
    if (from.kind == TsqlKind::kDate) ThrowNotAllowed(from, to);
    v = d.days + (d.milliseconds >= kMsPerDay / 2 ? 1 : 0);
  }
  Range r = RangeOf(to);
  if (v < r.low || v > r.high) {
    if ((to.kind == TsqlKind::kTinyInt || to.kind == TsqlKind::kSmallInt) &&
        (from.IsWholeNumber() || from.kind == TsqlKind::kBit))
      throw TsqlError(220, "Arithmetic overflow error for data type " +
                               std::string(to.MessageName()) + ", value = " + std::to_string(v) +
                               ".");
    ThrowOverflow(from.kind == TsqlKind::kDecimal ? "numeric" : "expression", to);
  }
  return v;
}

int64_t ToBit(const SqlValue& value, const TsqlType& from, const TsqlType& to) {
  if (from.IsText()) {
    std::string text = TextOf(value);
    std::string_view t = text::TrimWhitespace(text);
    if (text::EqualsIgnoringAsciiCase(t, "true")) return 1;
    if (text::EqualsIgnoringAsciiCase(t, "false")) return 0;
    auto parsed = ParseTsqlInteger(t);
    if (!parsed) ThrowConversionFailed(value, from, to);
    return *parsed != 0;
  }
  if (auto* i = std::get_if<int64_t>(&value)) return *i != 0;
  if (auto* d = std::get_if<double>(&value)) return *d != 0;
  return !StoredExact(value, from).IsZero();
}

double ToFloat(const SqlValue& value, const TsqlType& from, const TsqlType& to) {
  double d = 0;
  if (from.IsText()) {
    auto parsed = ParseTsqlFloat(TextOf(value));
    if (!parsed)
      throw TsqlError(8114, "Error converting data type " + std::string(SourceName(from)) + " to " +
                                std::string(to.MessageName()) + ".");
    d = *parsed;
  } else if (from.IsDate()) {
    d = DaysAsNumber(DateOf(value, from, from));
  } else if (auto* i = std::get_if<int64_t>(&value)) {
    d = static_cast<double>(*i);
  } else if (auto* r = std::get_if<double>(&value)) {
    d = *r;
  } else {
    d = StoredExact(value, from).ToDouble();
  }
  if (to.kind == TsqlKind::kReal) {
    if (std::fabs(d) > std::numeric_limits<float>::max()) ThrowOverflow("expression", to);
    d = static_cast<float>(d);
  }
  return d;
}

ExactNumber ToExact(const SqlValue& value, const TsqlType& from, const TsqlType& to) {
  std::string_view what = from.IsText() ? SourceName(from) : from.MessageName();
  ExactNumber n;
  if (from.IsText()) {
    std::string text = TextOf(value);
    if (to.kind == TsqlKind::kDecimal) {
      auto parsed = ExactNumber::Parse(text);
      if (!parsed || text::TrimWhitespace(text).empty())
        throw TsqlError(
            8114, "Error converting data type " + std::string(SourceName(from)) + " to numeric.");
      n = *parsed;
    } else {
      auto parsed = ParseMoneyText(text);
      if (!parsed)
        throw TsqlError(235, "Cannot convert a char value to " + std::string(to.MessageName()) +
                                 ". The char value has incorrect syntax.");
      n = *parsed;
    }
  } else if (from.IsDate()) {
    if (from.kind == TsqlKind::kDate) ThrowNotAllowed(from, to);
    auto d = ExactNumber::FromDouble(DaysAsNumber(DateOf(value, from, from)));
    n = *d;
  } else if (from.IsExact()) {
    n = StoredExact(value, from);
  } else if (auto* i = std::get_if<int64_t>(&value)) {
    n = ExactNumber::FromInteger(*i);
  } else {
    auto d = ExactNumber::FromDouble(std::get<double>(value));
    if (!d) ThrowOverflow(what, to);
    n = *d;
  }
  if (to.kind != TsqlKind::kDecimal && !from.IsExact() && !from.IsText()) what = "expression";
  return FitExact(n, to, what);
}

std::string MoneyText(const ExactNumber& n, int style) {
  if (style == 2 || style == 126) return n.Rescaled(4).ToString();
  std::string s = n.Rescaled(2).ToString();
  if (style != 1) return s;
  size_t point = s.find('.');
  size_t first = s.front() == '-' ? 1 : 0;
  for (size_t at = point; at > first + 3; at -= 3) s.insert(at - 3, ",");
  return s;
}

std::string FloatText(double d, int style) {
  char buf[64];
  if (style == 3) return ShortestText(d);
  int n = 0;
  if (style == 1) {
    n = std::snprintf(buf, sizeof buf, "%.7e", d);
  } else if (style == 2) {
    n = std::snprintf(buf, sizeof buf, "%.15e", d);
  } else {
    n = std::snprintf(buf, sizeof buf, "%.6g", d);
  }
  std::string s(buf, static_cast<size_t>(n));
  // The exponent has three digits: 1.23457e+006.
  size_t e = s.find('e');
  if (e != std::string::npos) {
    std::string digits = s.substr(e + 2);
    while (digits.size() < 3) digits.insert(0, "0");
    s = s.substr(0, e + 2) + digits;
  }
  return s;
}

SqlValue ToText(const SqlValue& value, const TsqlType& from, const TsqlType& to, int style) {
  std::string text;
  bool number = false;
  if (from.IsText()) {
    text = TextOf(value);
  } else if (from.IsDate()) {
    text = DateTextInStyle(DateOf(value, from, from), from, style);
  } else if (from.IsExact()) {
    ExactNumber n = StoredExact(value, from);
    text =
        from.kind == TsqlKind::kDecimal ? n.Rescaled(from.scale).ToString() : MoneyText(n, style);
    number = true;
  } else if (from.IsFloat()) {
    text = FloatText(ToFloat(value, from, from), style);
    number = true;
  } else {
    text = TextOf(value);
    number = true;
  }
  if (to.length > 0 && text::Utf16Length(text) > static_cast<size_t>(to.length)) {
    if (number) {
      if ((from.IsWholeNumber() || from.kind == TsqlKind::kBit) && !to.IsUnicode())
        return std::string("*");
      if (from.IsFloat()) {
        char shown[400];
        std::snprintf(shown, sizeof shown, "%f", ToFloat(value, from, from));
        throw TsqlError(232, "Arithmetic overflow error for type " + std::string(to.MessageName()) +
                                 ", value = " + shown + ".");
      }
      ThrowOverflow(from.kind == TsqlKind::kDecimal ? "numeric" : "expression", to);
    }
    text = std::string(text::Utf16Prefix(text, static_cast<size_t>(to.length)));
  }
  if ((to.kind == TsqlKind::kChar || to.kind == TsqlKind::kNChar) && to.length > 0) {
    size_t units = text::Utf16Length(text);
    if (units < static_cast<size_t>(to.length))
      text.append(static_cast<size_t>(to.length) - units, ' ');
  }
  return text;
}

}  // namespace

ExactNumber FitExact(const ExactNumber& number, const TsqlType& to, std::string_view what,
                     bool truncate) {
  ExactNumber n = number.Rescaled(to.scale, truncate);
  bool fits = true;
  if (to.kind == TsqlKind::kDecimal) {
    fits = n.IntegerDigits() <= to.precision - to.scale;
  } else {
    static const ExactNumber kMoneyMax = *ExactNumber::Parse("922337203685477.5807");
    static const ExactNumber kMoneyMin = *ExactNumber::Parse("-922337203685477.5808");
    static const ExactNumber kSmallMax = *ExactNumber::Parse("214748.3647");
    static const ExactNumber kSmallMin = *ExactNumber::Parse("-214748.3648");
    bool small = to.kind == TsqlKind::kSmallMoney;
    fits = n.Compare(small ? kSmallMin : kMoneyMin) >= 0 &&
           n.Compare(small ? kSmallMax : kMoneyMax) <= 0;
  }
  if (!fits) ThrowOverflow(what, to);
  return n;
}

ExactNumber ExactOf(const SqlValue& value, const TsqlType& from) {
  if (from.IsExact()) return StoredExact(value, from);
  TsqlType wide{TsqlKind::kDecimal, 38, 0};
  // A number column may hold a text SQLite could not make a number.
  if (from.IsText() || (std::holds_alternative<std::string>(value) && !from.IsDate())) {
    auto parsed = ExactNumber::Parse(TextOf(value));
    if (!parsed || text::TrimWhitespace(TextOf(value)).empty())
      throw TsqlError(
          8114, "Error converting data type " + std::string(SourceName(from)) + " to numeric.");
    return *parsed;
  }
  if (auto* i = std::get_if<int64_t>(&value)) return ExactNumber::FromInteger(*i);
  if (auto* d = std::get_if<double>(&value)) {
    auto n = ExactNumber::FromDouble(*d);
    if (!n) ThrowOverflow("float", wide);
    return *n;
  }
  return ToExact(value, from, wide);
}

TsqlDateTime DateOf(const SqlValue& value, const TsqlType& from, const TsqlType& to, int style) {
  if (from.IsText())
    return ParseTsqlDateTime(TextOf(value), to, SourceName(from), InputOrderOfStyle(style));
  if (from.IsDate()) {
    auto d = ReadDateValue(TextOf(value));
    if (!d) ParseTsqlDateTime(TextOf(value), to, SourceName(from));  // throws 241
    auto fitted = FitDateTime(*d, to);
    if (!fitted) {
      throw TsqlError(242, "The conversion of a " + std::string(from.MessageName()) +
                               " data type to a " + std::string(to.MessageName()) +
                               " data type resulted in an out-of-range value.");
    }
    return *fitted;
  }
  if (to.kind == TsqlKind::kDate) ThrowNotAllowed(from, to);
  if (auto* i = std::get_if<int64_t>(&value)) return DateFromDays(static_cast<double>(*i), to);
  if (auto* d = std::get_if<double>(&value)) return DateFromDays(*d, to);
  return DateFromDays(StoredExact(value, from).ToDouble(), to);
}

SqlValue TsqlCast(const SqlValue& value, const TsqlType& from_type, const TsqlType& to, int style) {
  if (std::holds_alternative<std::monostate>(value)) return value;
  // A number column may hold a text SQLite could not make a number: it converts as
  // the character string it is.
  bool stray_text =
      std::holds_alternative<std::string>(value) &&
      (from_type.IsWholeNumber() || from_type.kind == TsqlKind::kBit || from_type.IsFloat());
  const TsqlType from = stray_text ? TsqlType{TsqlKind::kVarChar, 0, 0, 0} : from_type;
  if (to.IsWholeNumber()) return ToWhole(value, from, to);
  if (to.kind == TsqlKind::kBit) return ToBit(value, from, to);
  if (to.IsFloat()) return ToFloat(value, from, to);
  if (to.IsExact()) return ToExact(value, from, to).ToString();
  if (to.IsDate()) return StoredDateText(DateOf(value, from, to, style), to);
  return ToText(value, from, to, style);
}

bool IsTsqlDate(const SqlValue& value) {
  if (!std::holds_alternative<std::string>(value)) return false;
  const std::string& text = std::get<std::string>(value);
  if (text::TrimWhitespace(text).empty()) return false;
  return TryParseTsqlDateTime(text, TsqlType{TsqlKind::kDateTime}).has_value();
}

bool IsTsqlNumeric(const SqlValue& value) {
  if (std::holds_alternative<std::monostate>(value)) return false;
  if (!std::holds_alternative<std::string>(value)) return true;
  std::string_view s = text::TrimWhitespace(std::get<std::string>(value));
  if (s.empty()) return false;
  size_t i = 0;
  bool sign = false, currency = false;
  for (; i < s.size(); ++i) {
    if ((s[i] == '+' || s[i] == '-') && !sign) {
      sign = true;
    } else if (s[i] == '$' && !currency) {
      currency = true;
    } else {
      break;
    }
  }
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else if (c == ',' && !point) {
      continue;
    } else {
      break;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D') && digits) {
    size_t e = i + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    size_t first = e;
    while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
    if (e == first) return false;
    i = e;
  }
  return i == s.size();
}

}  // namespace impexp::ado::sqlite
