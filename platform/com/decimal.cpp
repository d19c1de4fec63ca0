#include "impexp/decimal.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace impexp::com {

namespace {

__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

// 10^n for n in 0..38; 10^38 is the first value with 39 digits.
constexpr Int128 Pow10(int n) {
  Int128 value = 1;
  for (int i = 0; i < n; ++i) value *= 10;
  return value;
}
constexpr Int128 kDigitsLimit = Pow10(Decimal::kMaxDigits);

UInt128 Magnitude(Int128 v) { return v < 0 ? UInt128(0) - UInt128(v) : UInt128(v); }

int DigitCount(UInt128 v) {
  int digits = 0;
  for (; v != 0; v /= 10) ++digits;
  return digits;
}

std::string Digits(UInt128 v) {
  if (v == 0) return "0";
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = end;
  for (; v != 0; v /= 10) *--p = static_cast<char>('0' + static_cast<int>(v % 10));
  return std::string(p, end);
}

}  // namespace

// The two halves of a Decimal's mantissa as the one number they are, and back.
struct DecimalMantissa {
  static Int128 Of(const Decimal& d) {
    return static_cast<Int128>((UInt128(static_cast<uint64_t>(d.high_)) << 64) | d.low_);
  }
  static Decimal Make(Int128 mantissa, int scale) {
    Decimal d;
    d.low_ = static_cast<uint64_t>(mantissa);
    d.high_ = static_cast<int64_t>(mantissa >> 64);
    d.scale_ = scale;
    return d;
  }
};

namespace {

Int128 MantissaOf(const Decimal& d) { return DecimalMantissa::Of(d); }
Decimal MakeDecimal(Int128 mantissa, int scale) { return DecimalMantissa::Make(mantissa, scale); }

}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  Int128 mantissa = 0;
  int digits = 0, scale = 0;
  bool seen_point = false, any_digit = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    any_digit = true;
    if (mantissa != 0 || c != '0') ++digits;
    if (seen_point) ++scale;
    if (digits > kMaxDigits || scale > kMaxDigits) return std::nullopt;
    mantissa = mantissa * 10 + (c - '0');
  }
  if (!any_digit) return std::nullopt;
  return MakeDecimal(negative ? -mantissa : mantissa, scale);
}

std::optional<Decimal> Decimal::ParseNumber(std::string_view text) {
  size_t e = text.find_first_of("eE");
  if (e == std::string_view::npos) return Parse(text);
  std::optional<Decimal> base = Parse(text.substr(0, e));
  std::string_view exponent_text = text.substr(e + 1);
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  auto [end, ec] =
      std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (!base || exponent_text.empty() || ec != std::errc() ||
      end != exponent_text.data() + exponent_text.size() || exponent > 2 * kMaxDigits ||
      exponent < -2 * kMaxDigits)
    return std::nullopt;
  int scale = base->scale_ - exponent;
  if (scale > kMaxDigits) return std::nullopt;
  if (scale >= 0) return MakeDecimal(MantissaOf(*base), scale);
  // A whole number that the exponent makes larger: 1.5e3 is 1500.
  if (MantissaOf(*base) == 0) return Decimal(0, 0);
  if (DigitCount(Magnitude(MantissaOf(*base))) - scale > kMaxDigits) return std::nullopt;
  return MakeDecimal(MantissaOf(*base) * Pow10(-scale), 0);
}

std::optional<Decimal> Decimal::FromDouble(double value, int scale) {
  // The shortest text that reads back as `value` holds exactly the digits a person (or
  // SQL Server's float-to-money conversion) sees; rounding it to `scale` decimals
  // therefore never rounds a digit twice.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return std::nullopt;
  auto parsed = ParseNumber(std::string_view(buf, static_cast<size_t>(end - buf)));
  if (!parsed) {
    // Smaller than 10^-38 (a number larger than 38 digits fails in Rescaled below).
    if (value > -1 && value < 1) return Decimal(0, scale);
    return std::nullopt;
  }
  return parsed->Rescaled(scale);
}

int Decimal::IntegerDigits() const {
  return DigitCount(Magnitude(MantissaOf(*this) / Pow10(scale_)));
}

std::optional<Decimal> Decimal::Rescaled(int scale) const {
  if (scale < 0 || scale > kMaxDigits) return std::nullopt;
  const Int128 mantissa = MantissaOf(*this);
  if (scale >= scale_) {
    Int128 factor = Pow10(scale - scale_);
    UInt128 magnitude = Magnitude(mantissa);
    if (magnitude != 0 && magnitude >= UInt128(kDigitsLimit) / UInt128(factor)) return std::nullopt;
    return MakeDecimal(mantissa * factor, scale);
  }
  // One division, so that no digit is rounded twice; half away from zero.
  Int128 divisor = Pow10(scale_ - scale);
  Int128 quotient = mantissa / divisor;
  Int128 rest = mantissa % divisor;
  if (rest < 0) rest = -rest;
  if (rest >= divisor - rest) quotient += mantissa < 0 ? -1 : 1;
  if (Magnitude(quotient) >= UInt128(kDigitsLimit)) return std::nullopt;
  return MakeDecimal(quotient, scale);
}

double Decimal::ToDouble() const {
  // strtod rounds the exact decimal text correctly, which dividing two doubles does not.
  return std::strtod(ToString().c_str(), nullptr);
}

std::string Decimal::ToString() const {
  const Int128 mantissa = MantissaOf(*this);
  std::string digits = Digits(Magnitude(mantissa));
  size_t scale = static_cast<size_t>(scale_);
  if (digits.size() <= scale) digits = std::string(scale + 1 - digits.size(), '0') + digits;
  std::string out = mantissa < 0 ? "-" : "";
  out += std::string_view(digits).substr(0, digits.size() - scale);
  if (scale > 0) {
    out += '.';
    out += std::string_view(digits).substr(digits.size() - scale);
  }
  return out;
}

Decimal Decimal::Normalized() const {
  Int128 mantissa = MantissaOf(*this);
  int scale = scale_;
  while (scale > 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    --scale;
  }
  return MakeDecimal(mantissa, scale);
}

int Decimal::Compare(const Decimal& other) const {
  const Int128 mantissa = MantissaOf(*this), other_mantissa = MantissaOf(other);
  if ((mantissa < 0) != (other_mantissa < 0)) return mantissa < 0 ? -1 : 1;
  // Whole parts first, then the fractions at the larger of the two scales: neither
  // step can leave the 38-digit range, as aligning the mantissas could.
  Int128 whole_a = mantissa / Pow10(scale_), whole_b = other_mantissa / Pow10(other.scale_);
  if (whole_a != whole_b) return whole_a < whole_b ? -1 : 1;
  int scale = scale_ > other.scale_ ? scale_ : other.scale_;
  Int128 frac_a = (mantissa % Pow10(scale_)) * Pow10(scale - scale_);
  Int128 frac_b = (other_mantissa % Pow10(other.scale_)) * Pow10(scale - other.scale_);
  return frac_a < frac_b ? -1 : frac_a > frac_b ? 1 : 0;
}

}  // namespace impexp::com
