#pragma once
// An exact decimal number (money, numeric columns): mantissa * 10^-scale, with up to
// 38 significant digits as SQL Server's numeric type has. Money is the special case of
// scale 4 with a mantissa that fits 64 bits (±922,337,203,685,477.5807).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace impexp::com {

// Threads: a value; any number of threads may read one.
class Decimal {
 public:
  static constexpr int kMaxDigits = 38;

  Decimal() = default;
  Decimal(int64_t mantissa, int scale)
      : low_(static_cast<uint64_t>(mantissa)), high_(mantissa < 0 ? -1 : 0), scale_(scale) {}

  // Parses plain decimal notation: "-123.4500", "12", ".5", "+3."; nullopt for anything
  // else (blanks and exponents included) or more than 38 significant digits.
  static std::optional<Decimal> Parse(std::string_view text);
  // Parse, and the exponent form as well ("1.5e+15", "4.9E-05"), still exactly: the
  // exponent only moves the decimal point. nullopt beyond 38 digits or scale 38.
  static std::optional<Decimal> ParseNumber(std::string_view text);
  // Rounds a double to `scale` decimals (money columns stored as floating point),
  // from the shortest text that reads back as the same double; nullopt for infinities,
  // NaN and values of more than 38 digits.
  static std::optional<Decimal> FromDouble(double value, int scale);
  // The money bounds: the 64-bit mantissa range at scale 4.
  static Decimal MoneyMin() { return Decimal(INT64_MIN, 4); }
  static Decimal MoneyMax() { return Decimal(INT64_MAX, 4); }

  int scale() const { return scale_; }
  bool IsNegative() const { return high_ < 0; }
  // Digits before the decimal point, leading zeros not counted ("0.5" has none).
  int IntegerDigits() const;
  // The value with exactly `scale` decimals, rounded half away from zero as SQL Server
  // rounds on conversion; nullopt when that needs more than 38 digits.
  std::optional<Decimal> Rescaled(int scale) const;

  double ToDouble() const;
  // Plain decimal text that keeps every stored digit, e.g. "12.3400", "-0.5".
  std::string ToString() const;
  // The value without trailing fractional zeros.
  Decimal Normalized() const;

  // Numeric order: <0, 0 or >0; 1.5 and 1.50 are equal.
  int Compare(const Decimal& other) const;
  bool operator==(const Decimal& other) const { return Compare(other) == 0; }

 private:
  // The mantissa as one 128-bit two's complement number in two halves; decimal.cpp
  // (DecimalMantissa) does the arithmetic on it whole.
  friend struct DecimalMantissa;
  uint64_t low_ = 0;
  int64_t high_ = 0;
  int scale_ = 0;
};

}  // namespace impexp::com
