#include "transfer/value_form.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "impexp/transfer_file.h"
#include "transfer/transfer_writer.h"

namespace impexp::transfer::detail {

using ado::DataType;
using com::VarType;

std::optional<VarType> NaturalType(int type_code) {
  switch (static_cast<DataType>(type_code)) {
    case DataType::kSmallInt:
    case DataType::kInteger:
    case DataType::kBigInt:
      return VarType::kInt;
    case DataType::kDouble:
      return VarType::kDouble;
    case DataType::kCurrency:
    case DataType::kNumeric:
      return VarType::kDecimal;
    case DataType::kDate:
    case DataType::kDBTimeStamp:
      return VarType::kDate;
    case DataType::kBoolean:
      return VarType::kBool;
    case DataType::kVarChar:
    case DataType::kVarWChar:
      return VarType::kText;
    default:
      return std::nullopt;
  }
}

std::string DoubleJson(double value) {
  std::string text = com::DoubleToText(value);  // shortest text that reads back the same
  // A bare "3" or "-0" would read back as a whole number (and lose the sign of zero).
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

std::string ValueJson(const com::Variant& value, int type_code) {
  if (value.IsNull()) return "null";
  std::string body;
  std::string_view tag = com::VarTypeName(value.type());
  bool force_tag = false;
  switch (value.type()) {
    case VarType::kEmpty:
      body = "null";
      break;
    case VarType::kBool:
      body = value.AsBool() ? "true" : "false";
      break;
    case VarType::kInt:
      body = std::to_string(value.AsInt());
      break;
    case VarType::kDouble:
      if (std::isfinite(value.AsDouble())) {
        body = DoubleJson(value.AsDouble());
      } else {
        force_tag = true;  // JSON has no literal for these
        body = std::isnan(value.AsDouble()) ? "\"NaN\""
               : value.AsDouble() > 0       ? "\"Infinity\""
                                            : "\"-Infinity\"";
      }
      break;
    case VarType::kDecimal:
      body = '"' + value.AsDecimal().ToString() + '"';
      break;
    case VarType::kText:
      try {
        body = JsonString(value.AsText());
      } catch (const std::invalid_argument&) {
        // Not UTF-8: JSON cannot carry it as text, so carry the bytes.
        static constexpr char kDigits[] = "0123456789abcdef";
        body = "\"";
        for (unsigned char c : value.AsText()) {
          body += kDigits[c >> 4];
          body += kDigits[c & 15];
        }
        body += '"';
        tag = kBytesTag;
        force_tag = true;
      }
      break;
    case VarType::kDate:
      body = '"' + value.AsDate().ToStorageText() + '"';
      break;
    case VarType::kNull:
      return "null";
    case VarType::kObject:
      throw std::invalid_argument("an object cannot be a row value");
  }
  if (!force_tag && NaturalType(type_code) == value.type()) return body;
  return "{\"" + std::string(tag) + "\": " + body + "}";
}

std::optional<com::Decimal> ParseDecimal(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  uint64_t magnitude = 0;
  int scale = 0;
  bool point = false, digit = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digit = true;
    if (magnitude > (std::numeric_limits<uint64_t>::max() - 9) / 10) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    if (point) ++scale;
  }
  if (!digit || (point && text.back() == '.')) return std::nullopt;
  // The mantissa is a signed 64-bit number: its most negative value has no positive twin.
  const uint64_t limit =
      static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  if (magnitude > limit) return std::nullopt;
  int64_t mantissa =
      negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return com::Decimal(mantissa, scale);
}

std::optional<std::string> ParseHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    if (ec != std::errc() || ptr != hex.data() + i + 2) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

}  // namespace impexp::transfer::detail
