/*
 * Works out the SQL Server result type of literals, comparisons, arithmetic, CASE/COALESCE-style
 * combinations and built-in function calls, or the SQL Server error (message number and text) that
 * the same operands would raise. Each public TypeOf* function takes already-typed operands and
 * returns a TypeResult holding either a SqlType or a TypeError. Two-operand rules pick the side of
 * higher precedence (HigherPrecedence) and then check that the other side converts to it
 * (ConvertsImplicitly). Decimal widths are derived by DecimalArithmetic and capped at
 * kMaxPrecision by FitDecimal. Function calls are first matched by name and argument count against
 * kFunctions, then typed by name.
 */
#include "platform/ado/tsql/typer.h"

#include <algorithm>
#include <cstdint>

#include "platform/ado/tsql/sql_server_messages.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"

namespace impexp::ado::tsql {

namespace {

// An int literal has at most this many digits; longer digit strings never reach std::stoll in
// TypeOfLiteral, so they cannot overflow it and are typed as decimal.
constexpr int kIntDigits = 10;
constexpr int64_t kIntMax = 2147483647;

// Msg 8117: an operand that an operator does not take.
TypeError InvalidOperand(const SqlType& type, std::string_view op) {
  // Arithmetic operators are worded as verbs in Msg 8117; any other `op` (such as "CASE" or a
  // function name) is written into the message as given.
  std::string_view verb = op == "+"   ? "add"
                          : op == "-" ? "subtract"
                          : op == "*" ? "multiply"
                          : op == "/" ? "divide"
                          : op == "%" ? "modulo"
                                      : op;
  return {NumberOf(SqlServerMessage::kInvalidOperand),
          FormatMessage(SqlServerMessage::kInvalidOperand, {TypeName(type), verb})};
}

// Msg 206: two types with no implicit conversion between them.
TypeError Clash(const SqlType& a, const SqlType& b) {
  return {NumberOf(SqlServerMessage::kOperandTypeClash),
          FormatMessage(SqlServerMessage::kOperandTypeClash, {TypeName(a), TypeName(b)})};
}

// Reduces a decimal result wider than 38 digits as SQL Server does: + - and % keep the
// integral digits and give up scale; * and / keep at least 6 decimals (or the scale, if
// smaller) and give up integral digits beyond that. `carry`: the digit + and - add for a
// carry, which the reduced scale does not make room for (38 - max(p1 - s1, p2 - s2)).
SqlType FitDecimal(int precision, int scale, bool keeps_six, int carry = 0) {
  // Example: precision 40, scale 10 with keeps_six gives integral 30 and reduced max(min(10, 8),
  // min(10, 6)) = 8, so decimal(kMaxPrecision, 8); with integral 35 the result would keep 6, not
  // 3.
  if (precision <= kMaxPrecision) return Decimal(precision, scale);
  // Example for +: decimal(38,10) + decimal(38,20) arrives as precision 49, scale 20, carry 1, so
  // integral is 28 and the scale is reduced to 10; without the carry it would be 9.
  int integral = precision - scale - carry;
  int reduced = keeps_six ? std::max(std::min(scale, kMaxPrecision - integral), std::min(scale, 6))
                          : std::max(0, std::min(scale, kMaxPrecision - integral));
  return Decimal(kMaxPrecision, reduced);
}

SqlType DecimalArithmetic(std::string_view op, const SqlType& a, const SqlType& b) {
  SqlType l = AsDecimal(a), r = AsDecimal(b);
  int p1 = l.precision, s1 = l.scale, p2 = r.precision, s2 = r.scale;
  // Example: decimal(5,2) * decimal(4,1) gives precision 10, scale 3.
  if (op == "*") return FitDecimal(p1 + p2 + 1, s1 + s2, true);
  if (op == "/") {
    // Example: decimal(5,2) / decimal(4,1) gives scale max(6, 2 + 4 + 1) = 7 and precision 3 + 1 +
    // 7 = 11.
    int scale = std::max(6, s1 + p2 + 1);
    return FitDecimal(p1 - s1 + s2 + scale, scale, true);
  }
  if (op == "%") {
    int scale = std::max(s1, s2);
    // Modulo keeps only the smaller integral part, since the remainder is never wider than either
    // operand.
    return FitDecimal(std::min(p1 - s1, p2 - s2) + scale, scale, false);
  }
  // + and -: the larger integral part, the larger scale and one digit for a carry; decimal(5,2) +
  // decimal(4,1) gives decimal(6,2).
  int scale = std::max(s1, s2);
  return FitDecimal(std::max(p1 - s1, p2 - s2) + scale + 1, scale, false, 1);
}

// The length of a character result made of pieces of `lengths`: their sum, up to 8000
// bytes (4000 Unicode characters); beyond that, or with a max piece, max.
int JoinedLength(TypeKind kind, const std::vector<int>& lengths) {
  // The limit is in the type's own units, so varchar(5000) joined with varchar(5000) is capped at
  // 8000 rather than becoming max; a max piece makes the result max wherever it appears.
  int limit = IsUnicode(kind) ? 4000 : 8000, sum = 0;
  for (int length : lengths) {
    if (length == kMaxLength) return kMaxLength;
    sum += length;
  }
  return std::min(sum, limit);
}

// How many characters a value of `type` takes as text (CONCAT's pieces).
int TextLength(const SqlType& type) {
  if (IsCharacter(type.kind)) return type.length;
  // Example: decimal(10,2) counts 12 characters; every non-character, non-decimal type counts 30.
  if (type.kind == TypeKind::kDecimal) return type.precision + 2;
  return 30;
}

SqlType Concatenation(const SqlType& a, const SqlType& b) {
  // The result takes the later of the two kinds in TypeKind's order, then fixed-length kinds
  // become their variable forms; a non-character side (such as NULL) adds no length.
  TypeKind kind = std::max(a.kind, b.kind);
  if (kind == TypeKind::kNChar) kind = TypeKind::kNVarChar;
  if (kind == TypeKind::kChar) kind = TypeKind::kVarChar;
  return Text(kind, JoinedLength(kind, {IsCharacter(a.kind) ? a.length : 0,
                                        IsCharacter(b.kind) ? b.length : 0}));
}

}  // namespace

SqlType TypeOfLiteral(const Node& literal) {
  switch (literal.kind) {
    case NodeKind::kMoney:
      return Simple(TypeKind::kMoney);
    case NodeKind::kString: {
      // Its length in UTF-16 units, as nvarchar counts.
      int units = static_cast<int>(text::Utf16Length(literal.text));
      // A set flag types the string as nvarchar; the length is at least 1, so '' is varchar(1).
      return Text(literal.flag ? TypeKind::kNVarChar : TypeKind::kVarChar, std::max(units, 1));
    }
    case NodeKind::kNumber: {
      const std::string& digits = literal.text;
      // Any exponent makes the literal float, whatever its digits.
      if (digits.find_first_of("eE") != std::string::npos) return Simple(TypeKind::kFloat);
      size_t point = digits.find('.');
      std::string integral = digits.substr(0, point);
      // Leading zeros are dropped; an all-zero integral part becomes empty. Example: "007.50" has
      // integral "7", scale 2, precision 3; "0.5" has an empty integral, scale 1, precision 1.
      integral.erase(0, std::min(integral.find_first_not_of('0'), integral.size()));
      int scale = point == std::string::npos ? 0 : static_cast<int>(digits.size() - point - 1);
      int precision = std::max(1, static_cast<int>(integral.size()) + scale);
      // "2147483647" is int, "2147483648" exceeds kIntMax and becomes decimal(10,0); an empty
      // integral (as "0") is read as 0.
      if (point == std::string::npos && static_cast<int>(integral.size()) <= kIntDigits &&
          std::stoll(integral.empty() ? "0" : integral) <= kIntMax)
        return Simple(TypeKind::kInt);
      return Decimal(std::min(precision, kMaxPrecision), scale);
    }
    default:
      // Literal kinds other than money, string and number are typed as NULL.
      return Simple(TypeKind::kNull);
  }
}

bool ConvertsImplicitly(const SqlType& from, const SqlType& to) {
  // NULL converts to every type and a kind always converts to itself, boolean included.
  if (from.kind == TypeKind::kNull || from.kind == to.kind) return true;
  if (from.kind == TypeKind::kBoolean || to.kind == TypeKind::kBoolean) return false;
  // A date has no number behind it: SQL Server converts neither way.
  if (from.kind == TypeKind::kDate) return !IsNumber(to.kind);
  if (to.kind == TypeKind::kDate) return !IsNumber(from.kind);
  return true;
}

TypeResult TypeOfComparison(const SqlType& left, const SqlType& right) {
  // When both sides are of equal precedence, `lower` is the right side.
  SqlType higher = HigherPrecedence(left, right);
  const SqlType& lower = higher == left ? right : left;
  // A boolean on either side is a clash even when both sides are boolean, which ConvertsImplicitly
  // alone would allow.
  if (left.kind == TypeKind::kBoolean || right.kind == TypeKind::kBoolean ||
      !ConvertsImplicitly(lower, higher))
    return Clash(left, right);
  return higher;
}

TypeResult TypeOfArithmetic(std::string_view op, const SqlType& left, const SqlType& right) {
  for (const SqlType* side : {&left, &right})
    if (side->kind == TypeKind::kBoolean) return InvalidOperand(*side, op);
  // NULL counts as text here, so NULL + 'a' is a concatenation typed from the text side, while
  // NULL + NULL is int.
  bool left_text = IsCharacter(left.kind) || left.kind == TypeKind::kNull;
  bool right_text = IsCharacter(right.kind) || right.kind == TypeKind::kNull;
  if (left_text && right_text) {
    if (left.kind == TypeKind::kNull && right.kind == TypeKind::kNull)
      return Simple(TypeKind::kInt);
    if (op == "+") return Concatenation(left, right);
    // Only + joins texts; the error for any other operator names the side that is character, or
    // the right side if only NULLs are involved on the left.
    return InvalidOperand(IsCharacter(left.kind) ? left : right, op);
  }
  SqlType higher = HigherPrecedence(left, right);
  const SqlType& lower = higher == left ? right : left;
  if (!ConvertsImplicitly(lower, higher)) return Clash(left, right);
  if (IsDateTime(higher.kind)) {
    // A date takes no arithmetic; datetime takes days added or subtracted.
    if (higher.kind == TypeKind::kDate || (op != "+" && op != "-"))
      return InvalidOperand(higher, op);
    // datetime plus or minus a number keeps the datetime type.
    return higher;
  }
  if (left.kind == TypeKind::kBit && right.kind == TypeKind::kBit) return InvalidOperand(left, op);
  if (op == "%" && (higher.kind == TypeKind::kFloat || higher.kind == TypeKind::kReal))
    return InvalidOperand(higher, op);
  // The original sides, not `higher`, go to DecimalArithmetic so an integer side takes part with
  // its own width.
  if (higher.kind == TypeKind::kDecimal) return DecimalArithmetic(op, left, right);
  // A bit side is promoted to int.
  if (higher.kind == TypeKind::kBit) return Simple(TypeKind::kInt);
  return Simple(higher.kind);
}

TypeResult TypeOfCombination(const std::vector<SqlType>& types) {
  // Starting from NULL makes the first type the result as it stands; an empty list yields NULL.
  SqlType result = Simple(TypeKind::kNull);
  for (const SqlType& type : types) {
    if (type.kind == TypeKind::kBoolean) return InvalidOperand(type, "CASE");
    SqlType higher = HigherPrecedence(result, type);
    const SqlType& lower = higher == result ? type : result;
    if (!ConvertsImplicitly(lower, higher)) return Clash(lower, higher);
    // Only when both the running result and the new type are non-NULL is the decimal widened:
    // decimal(5,2) with decimal(6,4) gives scale 4 and integral 3, so decimal(7,4).
    if (higher.kind == TypeKind::kDecimal && result.kind != TypeKind::kNull &&
        type.kind != TypeKind::kNull) {
      SqlType a = AsDecimal(result), b = AsDecimal(type);
      int scale = std::max(a.scale, b.scale);
      int integral = std::max(a.precision - a.scale, b.precision - b.scale);
      higher = FitDecimal(integral + scale, scale, false);
    }
    result = higher;
  }
  return result;
}

namespace {

// The accepted argument counts, both bounds inclusive.
struct FunctionRule {
  std::string_view name;
  int min_args;
  int max_args;
};

// Names are lower-case and matched ignoring ASCII case; coalesce and concat take up to 255 and 254
// arguments.
constexpr FunctionRule kFunctions[] = {
    {"isnull", 2, 2},        {"coalesce", 2, 255}, {"nullif", 2, 2},    {"len", 1, 1},
    {"datalength", 1, 1},    {"left", 2, 2},       {"right", 2, 2},     {"substring", 3, 3},
    {"charindex", 2, 3},     {"replace", 3, 3},    {"replicate", 2, 2}, {"stuff", 4, 4},
    {"ltrim", 1, 1},         {"rtrim", 1, 1},      {"upper", 1, 1},     {"lower", 1, 1},
    {"concat", 2, 254},      {"space", 1, 1},      {"reverse", 1, 1},   {"str", 1, 3},
    {"round", 2, 3},         {"abs", 1, 1},        {"ceiling", 1, 1},   {"floor", 1, 1},
    {"getdate", 0, 0},       {"dateadd", 3, 3},    {"datediff", 3, 3},  {"datepart", 2, 2},
    {"datename", 2, 2},      {"year", 1, 1},       {"month", 1, 1},     {"day", 1, 1},
    {"isdate", 1, 1},        {"isnumeric", 1, 1},  {"count", 1, 1},     {"sum", 1, 1},
    {"avg", 1, 1},           {"min", 1, 1},        {"max", 1, 1},       {"scope_identity", 0, 0},
    {"ident_current", 1, 1},
};

// The character type a string function returns for an argument of `type`: its own kind
// (char as varchar) and length; anything else as varchar(30), as SQL Server converts it.
SqlType StringResult(const SqlType& type) {
  if (type.kind == TypeKind::kNChar || type.kind == TypeKind::kNVarChar)
    return Text(TypeKind::kNVarChar, type.length);
  if (type.kind == TypeKind::kChar || type.kind == TypeKind::kVarChar)
    return Text(TypeKind::kVarChar, type.length);
  return Text(TypeKind::kVarChar, 30);
}

// The whole width of a string function's result that may grow: 8000 bytes, 4000 Unicode
// characters, or max with a max argument.
SqlType WideStringResult(const std::vector<SqlType>& args) {
  bool unicode = false, max = false;
  for (const SqlType& a : args) {
    unicode = unicode || IsUnicode(a.kind);
    max = max || (IsCharacter(a.kind) && a.length == kMaxLength);
  }
  TypeKind kind = unicode ? TypeKind::kNVarChar : TypeKind::kVarChar;
  return Text(kind, max ? kMaxLength : (unicode ? 4000 : 8000));
}

// The length-like result of LEN, CHARINDEX, DATALENGTH: bigint over a max text.
SqlType CountResult(const std::vector<SqlType>& args) {
  for (const SqlType& a : args)
    if (IsCharacter(a.kind) && a.length == kMaxLength) return Simple(TypeKind::kBigInt);
  return Simple(TypeKind::kInt);
}

TypeResult NumericResult(std::string_view name, const SqlType& arg) {
  // A character or NULL argument gives float.
  if (IsCharacter(arg.kind) || arg.kind == TypeKind::kNull) return Simple(TypeKind::kFloat);
  if (!IsNumber(arg.kind)) return InvalidOperand(arg, name);
  if (arg.kind == TypeKind::kBit) return Simple(TypeKind::kInt);
  // CEILING and FLOOR of a decimal keep its precision with scale 0; ROUND and ABS keep the
  // argument's type.
  if (arg.kind == TypeKind::kDecimal && (name == "ceiling" || name == "floor"))
    return Decimal(arg.precision, 0);
  return arg;
}

TypeResult AggregateResult(std::string_view name, const SqlType& arg) {
  // COUNT is int whatever it counts, and MIN/MAX keep the argument's type, so neither checks that
  // the argument is a number.
  if (name == "count") return Simple(TypeKind::kInt);
  if (name == "min" || name == "max") return arg;
  if (!IsNumber(arg.kind) && arg.kind != TypeKind::kNull) return InvalidOperand(arg, name);
  switch (arg.kind) {
    case TypeKind::kBigInt:
    case TypeKind::kFloat:
    case TypeKind::kMoney:
      return arg;
    case TypeKind::kReal:
      return Simple(TypeKind::kFloat);
    case TypeKind::kSmallMoney:
      return Simple(TypeKind::kMoney);
    case TypeKind::kDecimal:
      // SUM and AVG of a decimal widen to kMaxPrecision; AVG keeps at least 6 decimals.
      return Decimal(kMaxPrecision, name == "avg" ? std::max(arg.scale, 6) : arg.scale);
    case TypeKind::kBit:
      return InvalidOperand(arg, name);
    default:
      // Every remaining kind, NULL included, gives int.
      return Simple(TypeKind::kInt);
  }
}

// SQL Server's mathematical functions, which the embedded database does not compute
// yet: refused by name, not as functions SQL Server does not have.
bool IsUncarriedMathFunction(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "acos", "asin",  "atan",    "atn2", "cos",  "cot", "degrees", "exp",    "log", "log10",
      "pi",   "power", "radians", "rand", "sign", "sin", "sqrt",    "square", "tan"};
  // A linear, ASCII case-insensitive scan over the names.
  for (std::string_view n : kNames)
    if (text::EqualsIgnoringAsciiCase(n, name)) return true;
  return false;
}

// Returns the first entry matching `name` ignoring ASCII case, or nullptr.
const FunctionRule* FindFunction(std::string_view name) {
  for (const FunctionRule& f : kFunctions)
    if (text::EqualsIgnoringAsciiCase(f.name, name)) return &f;
  return nullptr;
}

}  // namespace

// Only names in kFunctions count; the math names refused by IsUncarriedMathFunction do not.
bool IsBuiltInFunction(std::string_view name) { return FindFunction(name) != nullptr; }

TypeResult TypeOfFunction(std::string_view name, const std::vector<SqlType>& args) {
  // The lower-cased name drives the dispatch below and is written into the argument-count
  // messages.
  std::string lower = text::AsciiLower(name);
  const FunctionRule* rule = FindFunction(name);
  if (!rule && IsUncarriedMathFunction(name))
    return TypeError{0, "not supported by the embedded database: " + text::AsciiUpper(name)};
  if (!rule)
    return TypeError{195,
                     "'" + std::string(name) + "' is not a recognized built-in function name."};
  int count = static_cast<int>(args.size());
  // Msg 174 for a fixed count, Msg 189 for a range: LEFT with one argument reads "The left
  // function requires 2 argument(s)."
  if (count < rule->min_args || count > rule->max_args) {
    if (rule->min_args == rule->max_args)
      return TypeError{174, "The " + lower + " function requires " +
                                std::to_string(rule->min_args) + " argument(s)."};
    return TypeError{189, "The " + lower + " function requires " + std::to_string(rule->min_args) +
                              " to " + std::to_string(rule->max_args) + " arguments."};
  }
  // ISNULL is typed by its first argument unless that is NULL; NULLIF always by its first.
  if (lower == "isnull") return args[0].kind == TypeKind::kNull ? args[1] : args[0];
  if (lower == "nullif") return args[0];
  if (lower == "coalesce") return TypeOfCombination(args);
  if (lower == "len" || lower == "datalength" || lower == "charindex") return CountResult(args);
  if (lower == "left" || lower == "right" || lower == "substring" || lower == "ltrim" ||
      lower == "rtrim" || lower == "upper" || lower == "lower" || lower == "reverse")
    return StringResult(args[0]);
  if (lower == "replace" || lower == "stuff") return WideStringResult(args);
  // Only the replicated string decides the width; the count argument does not.
  if (lower == "replicate") return WideStringResult({args[0]});
  if (lower == "space") return Text(TypeKind::kVarChar, 8000);
  // STR with one argument is varchar(10); with a length argument, varchar(8000).
  if (lower == "str") return Text(TypeKind::kVarChar, count == 1 ? 10 : 8000);
  if (lower == "concat") {
    bool unicode =
        std::any_of(args.begin(), args.end(), [](const SqlType& a) { return IsUnicode(a.kind); });
    TypeKind kind = unicode ? TypeKind::kNVarChar : TypeKind::kVarChar;
    std::vector<int> lengths;
    for (const SqlType& a : args) lengths.push_back(TextLength(a));
    int limit = unicode ? 4000 : 8000, sum = 0;
    // Once a piece is max the sum stays max; unlike JoinedLength, a sum over the limit becomes max
    // rather than being capped, so nvarchar(3000) with nvarchar(2000) gives nvarchar(max).
    for (int l : lengths) sum = (l == kMaxLength || sum == kMaxLength) ? kMaxLength : sum + l;
    return Text(kind, sum == kMaxLength || sum > limit ? kMaxLength : sum);
  }
  if (lower == "round" || lower == "abs" || lower == "ceiling" || lower == "floor")
    return NumericResult(lower, args[0]);
  if (lower == "getdate") return Simple(TypeKind::kDateTime);
  // DATEADD keeps the type of its date argument when that is a date/time kind, and is datetime
  // otherwise.
  if (lower == "dateadd") return IsDateTime(args[2].kind) ? args[2] : Simple(TypeKind::kDateTime);
  if (lower == "datename") return Text(TypeKind::kNVarChar, 30);
  if (lower == "scope_identity" || lower == "ident_current") return Decimal(kMaxPrecision, 0);
  if (lower == "count" || lower == "sum" || lower == "avg" || lower == "min" || lower == "max")
    return AggregateResult(lower, args[0]);
  // Each remaining name in kFunctions (datediff, datepart, year, month, day, isdate, isnumeric)
  // returns int.
  return Simple(TypeKind::kInt);  // datediff, datepart, year, month, day, isdate, isnumeric
}

}  // namespace impexp::ado::tsql
