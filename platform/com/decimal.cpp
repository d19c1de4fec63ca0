#include "platform/com/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace impexp::com {

namespace {
constexpr int64_t kPow10[] = {1,
                              10,
                              100,
                              1000,
                              10000,
                              100000,
                              1000000,
                              10000000,
                              100000000,
                              1000000000,
                              10000000000,
                              100000000000,
                              1000000000000,
                              10000000000000,
                              100000000000000,
                              1000000000000000,
                              10000000000000000,
                              100000000000000000,
                              1000000000000000000};
}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t mantissa = 0;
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
    if (digits > 18) return std::nullopt;
    mantissa = mantissa * 10 + (c - '0');
    if (seen_point) ++scale;
  }
  if (!any_digit) return std::nullopt;
  return Decimal(negative ? -mantissa : mantissa, scale);
}

Decimal Decimal::FromDouble(double value, int scale) {
  // The shortest fixed-point text that reads back as `value`, rounded half away from
  // zero to `scale` decimals: exact for every value a money column can hold.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string_view text(buf, ec == std::errc() ? static_cast<size_t>(end - buf) : 0);
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view frac = point == std::string_view::npos ? "" : text.substr(point + 1);
  int64_t mantissa = 0;
  for (char c : whole) mantissa = mantissa * 10 + (c - '0');
  for (int i = 0; i < scale; ++i)
    mantissa = mantissa * 10 + (static_cast<size_t>(i) < frac.size() ? frac[i] - '0' : 0);
  if (frac.size() > static_cast<size_t>(scale) && frac[scale] >= '5') ++mantissa;
  return Decimal(negative ? -mantissa : mantissa, scale);
}

double Decimal::ToDouble() const {
  return static_cast<double>(mantissa_) / static_cast<double>(kPow10[scale_]);
}

std::string Decimal::ToString() const {
  uint64_t magnitude =
      mantissa_ < 0 ? 0 - static_cast<uint64_t>(mantissa_) : static_cast<uint64_t>(mantissa_);
  std::string digits = std::to_string(magnitude);
  size_t scale = static_cast<size_t>(scale_);
  if (digits.size() <= scale) digits = std::string(scale + 1 - digits.size(), '0') + digits;
  std::string out = mantissa_ < 0 ? "-" : "";
  out += std::string_view(digits).substr(0, digits.size() - scale);
  if (scale > 0) {
    out += '.';
    out += std::string_view(digits).substr(digits.size() - scale);
  }
  return out;
}

Decimal Decimal::Normalized() const {
  Decimal d = *this;
  while (d.scale_ > 0 && d.mantissa_ % 10 == 0) {
    d.mantissa_ /= 10;
    --d.scale_;
  }
  return d;
}

bool Decimal::operator==(const Decimal& other) const {
  Decimal a = Normalized(), b = other.Normalized();
  return a.mantissa_ == b.mantissa_ && a.scale_ == b.scale_;
}

}  // namespace impexp::com
