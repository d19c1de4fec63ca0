#include "platform/ado/sqlite/tsql_values/tsql_type.h"

#include <charconv>

#include "platform/text/strings.h"

namespace impexp::ado::sqlite {

namespace {

struct Named {
  std::string_view code;
  TsqlKind kind;
  std::string_view message_name;
};

constexpr Named kTypes[] = {
    {"tinyint", TsqlKind::kTinyInt, "tinyint"},
    {"smallint", TsqlKind::kSmallInt, "smallint"},
    {"int", TsqlKind::kInt, "int"},
    {"bigint", TsqlKind::kBigInt, "bigint"},
    {"bit", TsqlKind::kBit, "bit"},
    {"decimal", TsqlKind::kDecimal, "numeric"},
    {"numeric", TsqlKind::kDecimal, "numeric"},
    {"money", TsqlKind::kMoney, "money"},
    {"smallmoney", TsqlKind::kSmallMoney, "smallmoney"},
    {"float", TsqlKind::kFloat, "float"},
    {"real", TsqlKind::kReal, "real"},
    {"datetime", TsqlKind::kDateTime, "datetime"},
    {"smalldatetime", TsqlKind::kSmallDateTime, "smalldatetime"},
    {"date", TsqlKind::kDate, "date"},
    {"char", TsqlKind::kChar, "char"},
    {"varchar", TsqlKind::kVarChar, "varchar"},
    {"nchar", TsqlKind::kNChar, "nchar"},
    {"nvarchar", TsqlKind::kNVarChar, "nvarchar"},
};

std::optional<int> Number(std::string_view s) {
  s = text::TrimWhitespace(s);
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

}  // namespace

bool TsqlType::IsWholeNumber() const {
  return kind == TsqlKind::kTinyInt || kind == TsqlKind::kSmallInt || kind == TsqlKind::kInt ||
         kind == TsqlKind::kBigInt;
}
bool TsqlType::IsExact() const {
  return kind == TsqlKind::kDecimal || kind == TsqlKind::kMoney || kind == TsqlKind::kSmallMoney;
}
bool TsqlType::IsFloat() const { return kind == TsqlKind::kFloat || kind == TsqlKind::kReal; }
bool TsqlType::IsDate() const {
  return kind == TsqlKind::kDateTime || kind == TsqlKind::kSmallDateTime || kind == TsqlKind::kDate;
}
bool TsqlType::IsText() const {
  return kind == TsqlKind::kChar || kind == TsqlKind::kVarChar || IsUnicode();
}
bool TsqlType::IsUnicode() const { return kind == TsqlKind::kNChar || kind == TsqlKind::kNVarChar; }

std::string_view TsqlType::MessageName() const {
  for (const Named& n : kTypes)
    if (n.kind == kind) return n.message_name;
  return "";
}

std::optional<TsqlType> ParseTsqlType(std::string_view code) {
  std::string lower = text::AsciiLower(text::TrimWhitespace(code));
  std::string_view name = lower, args;
  size_t open = lower.find('(');
  if (open != std::string::npos) {
    if (lower.back() != ')') return std::nullopt;
    name = text::TrimWhitespace(std::string_view(lower).substr(0, open));
    args = std::string_view(lower).substr(open + 1, lower.size() - open - 2);
  }
  const Named* named = nullptr;
  for (const Named& n : kTypes)
    if (n.code == name) named = &n;
  if (!named) return std::nullopt;
  TsqlType type;
  type.kind = named->kind;
  switch (type.kind) {
    case TsqlKind::kDecimal: {
      type.precision = 18;
      if (!args.empty()) {
        size_t comma = args.find(',');
        auto p = Number(args.substr(0, comma));
        auto s = comma == std::string_view::npos ? std::optional<int>(0)
                                                 : Number(args.substr(comma + 1));
        if (!p || !s || *p < 1 || *p > 38 || *s > *p) return std::nullopt;
        type.precision = *p;
        type.scale = *s;
      }
      return type;
    }
    case TsqlKind::kMoney:
      type.precision = 19;
      type.scale = 4;
      return type;
    case TsqlKind::kSmallMoney:
      type.precision = 10;
      type.scale = 4;
      return type;
    default:
      break;
  }
  if (type.IsText()) {
    // CAST's default length is 30; a declared column's is 1: the translator always
    // passes one, so the default here only serves hand-written calls.
    type.length = 30;
    if (text::TrimWhitespace(args) == "max") {
      type.length = 0;
    } else if (!args.empty()) {
      auto n = Number(args);
      if (!n || *n < 1) return std::nullopt;
      type.length = *n;
    }
    return type;
  }
  if (!args.empty()) return std::nullopt;
  return type;
}

void ThrowOverflow(std::string_view what, const TsqlType& to) {
  throw TsqlError(8115, "Arithmetic overflow error converting " + std::string(what) +
                            " to data type " + std::string(to.MessageName()) + ".");
}

namespace {
constexpr std::string_view kMessagePrefix = "Msg ";
}  // namespace

std::string NumberedMessage(int number, std::string_view message) {
  return std::string(kMessagePrefix) + std::to_string(number) + ": " + std::string(message);
}

NumberedMessageParts ReadNumberedMessage(std::string_view text) {
  if (!text.starts_with(kMessagePrefix)) return {0, text};
  std::string_view rest = text.substr(kMessagePrefix.size());
  int number = 0;
  size_t digits = 0;
  while (digits < rest.size() && digits < 9 && rest[digits] >= '0' && rest[digits] <= '9')
    number = number * 10 + (rest[digits++] - '0');
  if (digits == 0 || number == 0 || rest.substr(digits, 2) != ": ") return {0, text};
  return {number, rest.substr(digits + 2)};
}

}  // namespace impexp::ado::sqlite
