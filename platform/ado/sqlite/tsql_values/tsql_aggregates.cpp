#include "platform/ado/sqlite/tsql_values/tsql_aggregates.h"

#include <optional>
#include <string>
#include <string_view>

namespace impexp::ado::sqlite {

namespace {

__extension__ using Int128 = __int128;

constexpr int kMaxDigits = 38;

Int128 PowerOfTen(int n) {
  Int128 power = 1;
  while (n-- > 0) power *= 10;
  return power;
}

// 10^38 - 1: the largest magnitude a decimal holds, and so a total of the rows.
const Int128 kLimit = PowerOfTen(kMaxDigits) - 1;

// A plain decimal text ("-12.5", "3", "0.0100") as a whole number of units of
// 10^-scale; nullopt for any other form, more decimals than `scale`, or more than 38
// digits (the caller then reads the text the general way, as a conversion would).
std::optional<Int128> ScaledText(std::string_view text, int scale) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  Int128 units = 0;
  int digits = 0, decimals = 0;
  bool point = false, any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    any = true;
    if (point && ++decimals > scale) return std::nullopt;
    if ((units != 0 || c != '0') && ++digits > kMaxDigits) return std::nullopt;
    units = units * 10 + (c - '0');
  }
  if (!any) return std::nullopt;
  for (; decimals < scale; ++decimals) {
    if (units != 0 && ++digits > kMaxDigits) return std::nullopt;
    units *= 10;
  }
  return negative ? -units : units;
}

// `units` of 10^-scale as decimal text.
std::string UnitsText(Int128 units, int scale) {
  bool negative = units < 0;
  std::string digits;
  for (Int128 rest = negative ? -units : units; rest != 0 || digits.size() <= size_t(scale);
       rest /= 10)
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
  if (scale > 0) digits.insert(digits.size() - static_cast<size_t>(scale), 1, '.');
  if (negative) digits.insert(digits.begin(), '-');
  return digits;
}

// A whole number result (int or bigint), 8115 when `value` lies outside it.
SqlValue WholeNumber(Int128 value, const TsqlType& result) {
  Int128 low = result.kind == TsqlKind::kBigInt ? INT64_MIN : INT32_MIN;
  Int128 high = result.kind == TsqlKind::kBigInt ? INT64_MAX : INT32_MAX;
  if (value < low || value > high) ThrowOverflow("expression", result);
  return static_cast<int64_t>(value);
}

}  // namespace

void ExactTotal::Add(const SqlValue& value, const TsqlType& type) {
  if (std::holds_alternative<std::monostate>(value)) return;
  if (auto* text = std::get_if<std::string>(&value)) return AddText(*text, type);
  Start(type);
  std::optional<Int128> units;
  if (auto* whole = std::get_if<int64_t>(&value)) {
    Int128 scaled;
    if (!__builtin_mul_overflow(static_cast<Int128>(*whole), PowerOfTen(scale_), &scaled))
      units = scaled;
  }
  Accumulate(units ? units : Converted(value, type));
}

void ExactTotal::AddText(std::string_view text, const TsqlType& type) {
  Start(type);
  std::optional<Int128> units = ScaledText(text, scale_);
  Accumulate(units ? units : Converted(std::string(text), type));
}

void ExactTotal::Start(const TsqlType& type) {
  if (count_++ == 0) scale_ = type.IsExact() ? type.scale : 0;
}

// Anything but a whole number or plain decimal text (a double in a file written before,
// a text with blanks or an exponent) as the conversion to the type reads it, rounded to
// its scale.
std::optional<ExactTotal::Int128> ExactTotal::Converted(const SqlValue& value,
                                                        const TsqlType& type) const {
  if (overflow_) return std::nullopt;
  return ScaledText(ExactOf(value, type).Rescaled(scale_).ToString(), scale_);
}

void ExactTotal::Accumulate(std::optional<Int128> units) {
  if (!units || __builtin_add_overflow(units_, *units, &units_) || units_ > kLimit ||
      units_ < -kLimit)
    overflow_ = true;
}

ExactNumber ExactTotal::Total() const { return *ExactNumber::Parse(UnitsText(units_, scale_)); }

void ExactTotal::Overflowed(const TsqlType& result) const {
  if (overflow_) ThrowOverflow("expression", result);
}

SqlValue ExactTotal::Sum(const TsqlType& result) const {
  if (count_ == 0) return {};
  Overflowed(result);
  if (result.IsExact()) return FitExact(Total(), result, "expression").ToString();
  return WholeNumber(units_, result);
}

SqlValue ExactTotal::Average(const TsqlType& result) const {
  if (count_ == 0) return {};
  Overflowed(result);
  // The total itself must fit the result's type (a decimal's 38 digits, money's range,
  // int's), as SQL Server adds up in that type before it divides.
  if (result.kind != TsqlKind::kDecimal) Sum(result);
  if (!result.IsExact()) return WholeNumber(units_ / count_, result);
  // SQL Server divides the total by the count as decimal(10,0): a decimal quotient is
  // rounded, a money one cut at four places, as its / operator does.
  bool cut = result.kind != TsqlKind::kDecimal;
  ExactNumber quotient =
      ExactNumber::Divide(Total(), ExactNumber::FromInteger(count_), result.scale, cut);
  return FitExact(quotient, result, "expression").ToString();
}

}  // namespace impexp::ado::sqlite
