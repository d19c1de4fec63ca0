#include "component/import/sql_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "component/import/named_value.h"
#include "impexp/error.h"
#include "impexp/pa_imp_exp_update.h"
#include "impexp/service_object.h"
#include "platform/text/strings.h"

namespace impexp::importing {

std::string Quoted(std::string_view text) { return text::Doubled(text, '\''); }

std::string Quoted(const com::Variant& value) { return Quoted(value.TextForm()); }

namespace {

// What a column written bare takes, for the columns the import statements write bare.
// A key not listed (a user-defined property column) takes any 64-bit whole number or
// decimal fraction.
enum class BareColumn { kAny, kInt, kMoney, kFloat };

BareColumn BareColumnOf(std::string_view key) {
  static constexpr struct {
    std::string_view key;
    BareColumn column;
  } kColumns[] = {
      {"FActualSize", BareColumn::kInt},    {"FActualType", BareColumn::kInt},
      {"Fattrib", BareColumn::kInt},        {"FCurrencyID", BareColumn::kInt},
      {"FDataType", BareColumn::kInt},      {"FDegree", BareColumn::kInt},
      {"FFieldSize", BareColumn::kInt},     {"FFieldType", BareColumn::kInt},
      {"FFilterField", BareColumn::kInt},   {"FIsDelete", BareColumn::kInt},
      {"FIsEdit", BareColumn::kInt},        {"FIsPayRollData", BareColumn::kInt},
      {"Flevel", BareColumn::kInt},         {"FLong", BareColumn::kInt},
      {"FPositionIndex", BareColumn::kInt}, {"FPrecision", BareColumn::kInt},
      {"FScale", BareColumn::kInt},         {"FSearch", BareColumn::kInt},
      {"FSno", BareColumn::kInt},           {"FTypeID", BareColumn::kInt},
      {"FUnFisplay", BareColumn::kInt},     {"FViewMask", BareColumn::kInt},
      {"Fweisu", BareColumn::kInt},         {"FZeroLevel", BareColumn::kInt},
      {"Faddition", BareColumn::kMoney},    {"Fbasic", BareColumn::kMoney},
      {"Fmaxdeg", BareColumn::kMoney},      {"Fmindeg", BareColumn::kMoney},
      {"Fotherexp", BareColumn::kMoney},    {"FExchangeR", BareColumn::kFloat},
      {"FtaxRate", BareColumn::kFloat},
  };
  for (const auto& c : kColumns)
    if (text::EqualsIgnoringAsciiCase(c.key, key)) return c.column;
  return BareColumn::kAny;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// -?[0-9]+(\.[0-9]+)? and, with `exponent`, an optional [eE][-+]?[0-9]+ after it: the
// forms both servers read as one numeric literal (no "+-5", no ".5", no blanks).
bool IsNumberLiteral(std::string_view t, bool exponent) {
  size_t i = 0;
  auto digits = [&] {
    size_t begin = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    return i > begin;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (!digits()) return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (exponent && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// The whole part of a number literal lies within [low, high].
bool WholePartWithin(std::string_view t, int64_t low, int64_t high) {
  std::string_view whole = t.substr(0, t.find_first_of(".eE"));
  int64_t v = 0;
  auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), v);
  return ec == std::errc() && end == whole.data() + whole.size() && v >= low && v <= high;
}

std::string DoubleText(double value, bool exponent) {
  char buf[400];
  auto [ptr, ec] = exponent ? std::to_chars(buf, buf + sizeof buf, value)
                            : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

// A value's text in a message, between apostrophes and cut when long (a fraction such as
// 1e300 is written out in hundreds of digits).
std::string Shown(const std::string& text) { return ValueForMessage(com::Variant(text)); }

[[noreturn]] void NotANumber(std::string_view key, const std::string& text) {
  throw com::Error(com::kErrTypeMismatch, PaImpExpUpdate::kProgId,
                   "value of " + std::string(key) + " is not a number: " + Shown(text));
}

}  // namespace

std::string Bare(const com::Variant& value, std::string_view key) {
  BareColumn column = BareColumnOf(key);
  // A float beyond every whole number (a user-defined float column holding 1e19 or
  // 1e308) is a float: written in the exponent form and left to its column's own range.
  if (column == BareColumn::kAny && value.type() == com::VarType::kDouble &&
      std::fabs(value.AsDouble()) >= 0x1p63)
    column = BareColumn::kFloat;
  const bool exponent = column == BareColumn::kFloat;
  std::string text;
  switch (value.type()) {
    case com::VarType::kBool:
    case com::VarType::kInt:
    case com::VarType::kDecimal:
      text = value.TextForm();
      break;
    case com::VarType::kDouble:
      if (!std::isfinite(value.AsDouble())) NotANumber(key, value.TextForm());
      text = DoubleText(value.AsDouble(), exponent);
      break;
    case com::VarType::kText:
      text = value.AsText();
      break;
    case com::VarType::kNull:
      NotANumber(key, "Null");
    case com::VarType::kEmpty:
      NotANumber(key, "");
    default:
      NotANumber(key, "an object");
  }
  if (!IsNumberLiteral(text, exponent)) NotANumber(key, text);
  // A whole number beyond its column is refused here rather than wrapped or rounded on
  // its way in (SQLite keeps any 64-bit number in an int column; SQL Server overflows).
  bool fits = true;
  if (column == BareColumn::kInt)
    fits = WholePartWithin(text, INT32_MIN, INT32_MAX);
  else if (column == BareColumn::kMoney)
    fits = WholePartWithin(text, -922337203685477, 922337203685477);
  else if (column == BareColumn::kAny)
    fits = WholePartWithin(text, INT64_MIN, INT64_MAX);
  if (!fits)
    throw com::Error(
        com::kErrOverflow, PaImpExpUpdate::kProgId,
        "value of " + std::string(key) + " is outside the range of its column: " + Shown(text));
  return text;
}

std::string Identifier(std::string_view name) {
  bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name.front()));
  for (char c : name) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
  if (!plain)
    throw com::Error(com::kErrInvalidArgument, PaImpExpUpdate::kProgId,
                     "column name is not a plain identifier: '" + std::string(name) + "'");
  return std::string(name);
}

std::string Whole(int32_t value) { return std::to_string(value); }

bool IsBlank(std::string_view text) { return text::TrimSpaces(text).empty(); }

}  // namespace impexp::importing
