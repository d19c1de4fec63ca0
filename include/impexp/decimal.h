#pragma once
// An exact decimal number (money, numeric columns): mantissa * 10^-scale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace impexp::com {

class Decimal {
 public:
  Decimal() = default;
  Decimal(int64_t mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}

  // Parses "-123.4500", "12", ".5"; nullopt for anything else or more than 18 digits.
  static std::optional<Decimal> Parse(std::string_view text);
  // Rounds a double to `scale` decimals (money columns stored as floating point).
  static Decimal FromDouble(double value, int scale);

  int64_t mantissa() const { return mantissa_; }
  int scale() const { return scale_; }
  double ToDouble() const;
  // Plain decimal text that keeps every stored digit, e.g. "12.3400", "-0.5".
  std::string ToString() const;
  // The value without trailing fractional zeros.
  Decimal Normalized() const;

  bool operator==(const Decimal& other) const;

 private:
  int64_t mantissa_ = 0;
  int scale_ = 0;
};

}  // namespace impexp::com
