/*
 * Turns written SQL Server type names into SqlType values and back, and chooses a result type for
 * two operands. TypeOfDataType checks a parsed data type node against SQL Server's limits, giving
 * SQL Server's message number with each refusal it has one for. TypeOfDeclaredColumn rewrites a
 * column's declared type string into such a node, so both paths share one set of rules. The kind
 * predicates, HigherPrecedence and TypeCode all depend on the order of TypeKind's members.
 */
#include "platform/ado/tsql/sql_type.h"

#include <algorithm>
#include <charconv>

#include "platform/text/strings.h"

namespace impexp::ado::tsql {

namespace {

struct NamedType {
  std::string_view name;
  TypeKind kind;
};

// The names a declaration or CAST may use; numeric is decimal, integer is int.
constexpr NamedType kTypeNames[] = {
    {"bit", TypeKind::kBit},
    {"tinyint", TypeKind::kTinyInt},
    {"smallint", TypeKind::kSmallInt},
    {"int", TypeKind::kInt},
    {"integer", TypeKind::kInt},
    {"bigint", TypeKind::kBigInt},
    {"smallmoney", TypeKind::kSmallMoney},
    {"money", TypeKind::kMoney},
    {"decimal", TypeKind::kDecimal},
    {"dec", TypeKind::kDecimal},
    {"numeric", TypeKind::kDecimal},
    {"real", TypeKind::kReal},
    {"float", TypeKind::kFloat},
    {"date", TypeKind::kDate},
    {"smalldatetime", TypeKind::kSmallDateTime},
    {"datetime", TypeKind::kDateTime},
    {"char", TypeKind::kChar},
    {"varchar", TypeKind::kVarChar},
    {"nchar", TypeKind::kNChar},
    {"nvarchar", TypeKind::kNVarChar},
    {"text", TypeKind::kVarChar},
    {"ntext", TypeKind::kNVarChar},
};

// Compares without regard to case, so NUMERIC and Integer resolve too; a name absent from
// kTypeNames gives nullopt.
std::optional<TypeKind> KindNamed(std::string_view name) {
  for (const NamedType& t : kTypeNames)
    if (text::EqualsIgnoringAsciiCase(t.name, name)) return t.kind;
  return std::nullopt;
}

// The whole text must be one number: "18" gives 18, while "", "18 " or a value beyond int gives
// nullopt.
std::optional<int> ToInt(std::string_view digits) {
  int value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The largest length a character type may declare: 8000 bytes, 4000 for Unicode.
int LengthLimit(TypeKind kind) { return IsUnicode(kind) ? 4000 : 8000; }

// SQL Server's words for a precision outside what the type takes (message 2750 when it
// is too large).
std::string PrecisionMessage(const std::string& written, int maximum) {
  // Example with a maximum of 53: "60" gives ... precision 60 is greater than the maximum
  // precision of 53., while "0" or "x" gives ... precision 0 is invalid.
  std::optional<int> value = ToInt(written);
  if (value && *value > maximum)
    return "Specified column precision " + written + " is greater than the maximum precision of " +
           std::to_string(maximum) + ".";
  return "Specified column precision " + written + " is invalid.";
}

}  // namespace

// A decimal carries no length, and a character type made by Text no precision or scale; the unused
// fields stay 0.
SqlType Decimal(int precision, int scale) {
  return SqlType{TypeKind::kDecimal, precision, scale, 0};
}

SqlType Text(TypeKind kind, int length) { return SqlType{kind, 0, 0, length}; }

// These ranges rely on TypeKind's order: kBit through kBigInt are the integers, kDecimal ends the
// exact numbers, kFloat ends the numbers, kChar through kNVarChar are the characters, and every
// kind from kDate on is a date.
bool IsCharacter(TypeKind kind) { return kind >= TypeKind::kChar && kind <= TypeKind::kNVarChar; }
bool IsUnicode(TypeKind kind) { return kind == TypeKind::kNChar || kind == TypeKind::kNVarChar; }
bool IsExactNumber(TypeKind kind) { return kind >= TypeKind::kBit && kind <= TypeKind::kDecimal; }
bool IsInteger(TypeKind kind) { return kind >= TypeKind::kBit && kind <= TypeKind::kBigInt; }
bool IsNumber(TypeKind kind) { return kind >= TypeKind::kBit && kind <= TypeKind::kFloat; }
bool IsDateTime(TypeKind kind) { return kind >= TypeKind::kDate; }

// Each exact kind becomes the decimal that holds all its values: int's largest value has 10
// digits, giving decimal(10, 0), and money's four fixed decimals give decimal(19, 4).
SqlType AsDecimal(const SqlType& type) {
  switch (type.kind) {
    case TypeKind::kBit:
      return Decimal(1, 0);
    case TypeKind::kTinyInt:
      return Decimal(3, 0);
    case TypeKind::kSmallInt:
      return Decimal(5, 0);
    case TypeKind::kInt:
      return Decimal(10, 0);
    case TypeKind::kBigInt:
      return Decimal(19, 0);
    case TypeKind::kSmallMoney:
      return Decimal(10, 4);
    case TypeKind::kMoney:
      return Decimal(19, 4);
    case TypeKind::kDecimal:
      return type;
    default:
      return Decimal(kMaxPrecision, 0);  // not an exact number: no digits to keep
  }
}

SqlType HigherPrecedence(const SqlType& a, const SqlType& b) {
  // Two character types take the later kind and the longer length, max beating any number:
  // varchar(10) with nchar(5) gives nchar(10).
  if (IsCharacter(a.kind) && IsCharacter(b.kind)) {
    TypeKind kind = std::max(a.kind, b.kind);
    if (a.length == kMaxLength || b.length == kMaxLength) return Text(kind, kMaxLength);
    return Text(kind, std::max(a.length, b.length));
  }
  // Otherwise the later kind wins whole, so int against float gives float; two equal kinds other
  // than decimal give a.
  if (a.kind != b.kind) return a.kind > b.kind ? a : b;
  if (a.kind == TypeKind::kDecimal) {
    // Two decimals keep the most integer digits and the largest scale: decimal(5, 2) with
    // decimal(10, 0) keeps 10 and 2, giving decimal(12, 2), the precision capped at kMaxPrecision.
    int integral = std::max(a.precision - a.scale, b.precision - b.scale);
    int scale = std::max(a.scale, b.scale);
    return Decimal(std::min(integral + scale, kMaxPrecision), scale);
  }
  return a;
}

// The name SQL Server reports for a type, with its arguments: decimal(12,2), nvarchar(max),
// varchar(20).
std::string TypeCode(const SqlType& type) {
  switch (type.kind) {
    case TypeKind::kNull:
      return "int";  // an untyped NULL is an int, as SQL Server types it
    case TypeKind::kBoolean:
    case TypeKind::kBit:
      return "bit";
    case TypeKind::kTinyInt:
      return "tinyint";
    case TypeKind::kSmallInt:
      return "smallint";
    case TypeKind::kInt:
      return "int";
    case TypeKind::kBigInt:
      return "bigint";
    case TypeKind::kSmallMoney:
      return "smallmoney";
    case TypeKind::kMoney:
      return "money";
    case TypeKind::kDecimal:
      return "decimal(" + std::to_string(type.precision) + "," + std::to_string(type.scale) + ")";
    case TypeKind::kReal:
      return "real";
    case TypeKind::kFloat:
      return "float";
    case TypeKind::kDate:
      return "date";
    case TypeKind::kSmallDateTime:
      return "smalldatetime";
    case TypeKind::kDateTime:
      return "datetime";
    case TypeKind::kChar:
    case TypeKind::kVarChar:
    case TypeKind::kNChar:
    case TypeKind::kNVarChar: {
      static constexpr std::string_view kNames[] = {"char", "varchar", "nchar", "nvarchar"};
      // kNames is indexed by the kind's distance from kChar, which needs the four character kinds
      // to stay contiguous in this order.
      std::string name(kNames[static_cast<int>(type.kind) - static_cast<int>(TypeKind::kChar)]);
      return name + "(" +
             (type.length == kMaxLength ? std::string("max") : std::to_string(type.length)) + ")";
    }
  }
  // A kind the switch does not list also reports as int.
  return "int";
}

// Drops TypeCode's arguments, so decimal(12,2) gives decimal; a large object reports text or ntext
// instead of its varchar or nvarchar kind.
std::string TypeName(const SqlType& type) {
  if (type.large_object) return IsUnicode(type.kind) ? "ntext" : "text";
  std::string code = TypeCode(type);
  return code.substr(0, code.find('('));
}

// Resolves a kDataType node whose text names the type and whose children are its arguments, a
// kIdentifier child standing for max. On failure it returns nullopt and writes the words and
// number through error and number when those are not null.
std::optional<SqlType> TypeOfDataType(const Node& data_type, int default_length, std::string* error,
                                      int* number) {
  // SQL Server's message number goes with its words; 0 with words of the front-end's own.
  auto fail = [&](std::string why, int sql_server_number = 0) -> std::optional<SqlType> {
    if (error) *error = std::move(why);
    if (number) *number = sql_server_number;
    return std::nullopt;
  };
  std::optional<TypeKind> kind = KindNamed(data_type.text);
  if (!kind)
    return fail("Column, parameter, or variable : Cannot find data type " + data_type.text + ".",
                2715);
  const std::vector<Node>& args = data_type.children;
  bool is_max = !args.empty() && args[0].kind == NodeKind::kIdentifier;
  if (IsCharacter(*kind)) {
    // When the name reads text or ntext as written, any arguments are ignored and the type is a
    // max-length large object.
    if (data_type.text == "text" || data_type.text == "ntext") {
      SqlType large = Text(*kind, kMaxLength);
      large.large_object = true;
      return large;
    }
    if (args.size() > 1) return fail("the type " + data_type.text + " takes one length");
    if (is_max) {
      // max is taken only by varchar and nvarchar; char(max) and nchar(max) are refused.
      if (*kind == TypeKind::kChar || *kind == TypeKind::kNChar)
        return fail("the type " + data_type.text + "(max) is not a type SQL Server knows");
      return Text(*kind, kMaxLength);
    }
    // No length takes the caller's default_length, which TypeOfDeclaredColumn sets to 1.
    if (args.empty()) return Text(*kind, default_length);
    std::optional<int> length = ToInt(args[0].text);
    // SQL Server's message 1001 for a length of 0 (in words of our own).
    if (length && *length == 0)
      return fail("Length 0 is invalid: a column's length or precision is 1 or more.", 1001);
    // A length that is no number, negative or past the limit gives message 131: nvarchar(4001)
    // fails while varchar(8000) passes.
    if (!length || *length < 1 || *length > LengthLimit(*kind))
      return fail("The size (" + args[0].text + ") given to the type '" + data_type.text +
                      "' exceeds the maximum allowed (" + std::to_string(LengthLimit(*kind)) + ").",
                  131);
    return Text(*kind, *length);
  }
  if (*kind == TypeKind::kDecimal) {
    if (is_max) return fail("the type " + data_type.text + "(max) is not a type SQL Server knows");
    // Bare decimal is decimal(18, 0), and decimal(10) is decimal(10, 0).
    std::optional<int> precision = args.empty() ? 18 : ToInt(args[0].text);
    std::optional<int> scale = args.size() < 2 ? 0 : ToInt(args[1].text);
    if (!precision || *precision < 1 || *precision > kMaxPrecision)
      return fail(PrecisionMessage(args[0].text, kMaxPrecision), 2750);
    // A scale above the precision, as in decimal(4, 5), gives message 183.
    if (!scale || *scale > *precision)
      return fail("The scale must be less than or equal to the precision.", 183);
    return Decimal(*precision, *scale);
  }
  // float(n) chooses by bits: 1 to 24 give real and 25 to 53 give float; float with no argument
  // stays float.
  if (*kind == TypeKind::kFloat && !args.empty() && !is_max) {
    std::optional<int> bits = ToInt(args[0].text);
    if (!bits || *bits < 1 || *bits > 53) return fail(PrecisionMessage(args[0].text, 53), 2750);
    return Simple(*bits <= 24 ? TypeKind::kReal : TypeKind::kFloat);
  }
  // Every other type takes no arguments, so int(4) is refused.
  if (!args.empty()) return fail("the type " + data_type.text + " takes no length");
  return Simple(*kind);
}

// Always returns a type: whatever cannot be read as one falls back to nvarchar(max).
SqlType TypeOfDeclaredColumn(std::string_view declared) {
  std::string lower = text::AsciiLower(text::TrimSpaces(declared));
  if (lower.empty()) return Text(TypeKind::kNVarChar, kMaxLength);
  // A text or ntext column a caller created (table_definitions.h): "NTEXT LOB".
  if (lower == "text lob" || lower == "ntext lob") {
    SqlType large = Text(lower[0] == 'n' ? TypeKind::kNVarChar : TypeKind::kVarChar, kMaxLength);
    large.large_object = true;
    return large;
  }
  // The driver declares exact decimals and dates "MONEY TEXT", "DECIMAL TEXT(18,4)",
  // "DATETIME TEXT": the word TEXT says how the value is stored, not what it is.
  size_t marker = lower.find(" text");
  // Example: "decimal text(18,4)" loses " text" at offset 7 and becomes "decimal(18,4)".
  if (marker != std::string::npos && marker > 0) lower.erase(marker, 5);
  size_t open = lower.find('(');
  // The name is what comes before '(' or the whole text when there is none: decimal here, with 18
  // and 4 read from inside the parentheses below.
  std::string name(text::TrimSpaces(lower.substr(0, open)));
  std::optional<TypeKind> kind = KindNamed(name);
  if (!kind) return Text(TypeKind::kNVarChar, kMaxLength);
  Node data_type{NodeKind::kDataType, 0, name, false, {}};
  if (open != std::string::npos) {
    size_t close = lower.find(')', open);
    std::string inside =
        lower.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    size_t comma = inside.find(',');
    // At most two arguments are kept, the parts before and after the first comma; empty parts are
    // skipped, and max becomes the kIdentifier that TypeOfDataType reads as max.
    for (std::string part :
         {inside.substr(0, comma),
          comma == std::string::npos ? std::string() : inside.substr(comma + 1)}) {
      part = text::TrimSpaces(part);
      if (part.empty()) continue;
      data_type.children.push_back(
          Node{part == "max" ? NodeKind::kIdentifier : NodeKind::kNumber, 0, part, false, {}});
    }
  }
  // A character type with no length gets length 1, so varchar gives varchar(1); a declaration
  // TypeOfDataType refuses, such as varchar(9000), falls back to nvarchar(max).
  SqlType type =
      TypeOfDataType(data_type, 1, nullptr).value_or(Text(TypeKind::kNVarChar, kMaxLength));
  // A column declared TEXT or NTEXT without LOB is the payroll tables' own: nvarchar(max)
  // in the SQL Server schema, compared and sorted as such.
  type.large_object = false;
  return type;
}

}  // namespace impexp::ado::tsql
