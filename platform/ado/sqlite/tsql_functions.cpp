#include "platform/ado/sqlite/tsql_functions.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "impexp/decimal.h"
#include "platform/ado/sqlite/catalog_functions.h"
#include "platform/ado/sqlite/sqlite_api.h"
#include "platform/ado/sqlite/tsql_semantics.h"
#include "platform/ado/sqlite/tsql_value_functions.h"
#include "platform/ado/sqlite/tsql_values/tsql_convert.h"
#include "platform/ado/sqlite/tsql_values/tsql_dates.h"
#include "platform/ado/sqlite/tsql_values/tsql_strings.h"
#include "platform/text/strings.h"
#include "platform/text/utf8.h"

namespace impexp::ado::sqlite {

namespace {

constexpr char kDateError[] =
    "Conversion failed when converting date and/or time from character string.";
constexpr char kTruncationError[] = "String or binary data would be truncated.";
// The whole part of the largest money amount, 922,337,203,685,477.5807.
constexpr int64_t kMoneyWholeLimit = 922'337'203'685'477;

std::string_view TextOf(sqlite3_value* value) {
  const unsigned char* text = sqlite3_value_text(value);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(value))};
}

int CompareText(void*, int na, const void* a, int nb, const void* b) {
  return CompareTsqlText({static_cast<const char*>(a), static_cast<size_t>(na)},
                         {static_cast<const char*>(b), static_cast<size_t>(nb)});
}

int CompareNumber(void*, int na, const void* a, int nb, const void* b) {
  return CompareTsqlNumber({static_cast<const char*>(a), static_cast<size_t>(na)},
                           {static_cast<const char*>(b), static_cast<size_t>(nb)});
}

int CompareDate(void*, int na, const void* a, int nb, const void* b) {
  return CompareTsqlDate({static_cast<const char*>(a), static_cast<size_t>(na)},
                         {static_cast<const char*>(b), static_cast<size_t>(nb)});
}

// like(pattern, value) and like(pattern, value, escape): `value LIKE pattern [ESCAPE e]`.
void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::optional<char32_t> escape;
  if (argc == 3) {
    std::string_view e = TextOf(argv[2]);
    // One character, however many bytes its UTF-8 form takes.
    if (text::CodePointCount(e) != 1) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
    escape = text::DecodeUtf8(e, 0).code_point;
  }
  std::string pattern(TextOf(argv[0]));
  sqlite3_result_int(ctx, TsqlLike(pattern, TextOf(argv[1]), escape) ? 1 : 0);
}

struct Rule {
  char kind = 0;
  int arg = 0;
  int arg2 = 0;      // R: the scale (arg is the precision)
  std::string name;  // the column, for the messages that name it
};

// "<kind><digits>[,<digits>][=<name>]"; the name has every byte outside [A-Za-z0-9_]
// written as %XX, so that it holds no blank and no quote.
std::optional<Rule> ParseRule(std::string_view word) {
  if (word.empty() || !std::strchr("dilbfmrtMNR", word[0])) return std::nullopt;
  Rule rule{word[0], 0, 0, {}};
  size_t i = 1;
  for (int* arg : {&rule.arg, &rule.arg2}) {
    if (arg == &rule.arg2) {
      if (i >= word.size() || word[i] != ',') break;
      ++i;
    }
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i)
      *arg = *arg * 10 + (word[i] - '0');
  }
  if (i < word.size()) {
    if (word[i] != '=') return std::nullopt;
    for (++i; i < word.size(); ++i) {
      if (word[i] == '%' && i + 2 < word.size()) {
        int byte = 0;
        std::from_chars(word.data() + i + 1, word.data() + i + 3, byte, 16);
        rule.name += static_cast<char>(byte);
        i += 2;
      } else {
        rule.name += word[i];
      }
    }
  }
  if (rule.kind == 'm') rule.arg = 4;
  return rule;
}

// A value in the form a column stores it, or the error SQL Server gives for it.
struct Stored {
  int type = SQLITE_NULL;  // SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT or SQLITE_TEXT
  int64_t integer = 0;
  double real = 0;
  std::string text;
  std::string error;     // SQL Server's message, "" when the value converted
  int error_number = 0;  // and its number
};

Stored Failed(int number, std::string message) {
  Stored s;
  s.error = std::move(message);
  s.error_number = number;
  return s;
}

// Fails the SQL function call with SQL Server's error, its number carried along.
void ResultError(sqlite3_context* ctx, const Stored& s) {
  sqlite3_result_error(ctx, NumberedMessage(s.error_number, s.error).c_str(), -1);
}

const char* TypeName(const Rule& rule) {
  switch (rule.kind) {
    case 'i':
      return "int";
    case 'l':
      return "bigint";
    case 'b':
      return "bit";
    case 'f':
      return "float";
    case 'm':
    case 'M':
      return "money";
    case 'N':
      return "smallmoney";
    default:
      return "numeric";
  }
}

Stored ConversionError(const Rule& rule, sqlite3_value* value) {
  if (sqlite3_value_type(value) == SQLITE_BLOB)
    return Failed(
        206, std::string("Operand type clash: varbinary is incompatible with ") + TypeName(rule));
  if (rule.kind == 'f') return Failed(8114, "Error converting data type varchar to float.");
  if (rule.kind == 'm' || rule.kind == 'M' || rule.kind == 'N')
    return Failed(235, std::string("Cannot convert a char value to ") + TypeName(rule) +
                           ". The char value has incorrect syntax.");
  if (rule.kind == 'r' || rule.kind == 'R')
    return Failed(8114, "Error converting data type varchar to numeric.");
  return Failed(245, "Conversion failed when converting the varchar value '" +
                         std::string(TextOf(value)) + "' to data type " + TypeName(rule) + ".");
}

// SQL Server's message names no column; the rule's name says which one overflowed.
Stored Overflow(const Rule& rule) {
  std::string message =
      std::string("Arithmetic overflow error converting expression to data type ") + TypeName(rule);
  if (!rule.name.empty()) message += ", column '" + rule.name + "'";
  return Failed(8115, message + ".");
}

Stored Integer(int64_t v) {
  Stored s;
  s.type = SQLITE_INTEGER;
  s.integer = v;
  return s;
}

Stored Real(double v) {
  Stored s;
  s.type = SQLITE_FLOAT;
  s.real = v;
  return s;
}

Stored WholeNumber(const Rule& rule, sqlite3_value* value) {
  int64_t lo =
      rule.kind == 'i' ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int64_t>::min();
  int64_t hi =
      rule.kind == 'i' ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int64_t>::max();
  int64_t v = 0;
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      v = sqlite3_value_int64(value);
      break;
    case SQLITE_FLOAT: {
      double d = std::trunc(sqlite3_value_double(value));
      if (!(d >= -9.2e18 && d <= 9.2e18)) return Overflow(rule);
      v = static_cast<int64_t>(d);
      break;
    }
    case SQLITE_TEXT: {
      auto parsed = ParseTsqlInteger(TextOf(value));
      if (!parsed) return ConversionError(rule, value);
      v = *parsed;
      break;
    }
    default:
      return ConversionError(rule, value);
  }
  if (v < lo || v > hi) return Overflow(rule);
  return Integer(v);
}

Stored Bit(const Rule& rule, sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      return Integer(sqlite3_value_int64(value) != 0);
    case SQLITE_FLOAT:
      return Integer(sqlite3_value_double(value) != 0);
    case SQLITE_TEXT: {
      std::string t;
      for (char c : TextOf(value))
        if (c != ' ') t += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (t == "true") return Integer(1);
      if (t == "false") return Integer(0);
      auto parsed = ParseTsqlInteger(TextOf(value));
      if (!parsed) return ConversionError(rule, value);
      return Integer(*parsed != 0);
    }
    default:
      return ConversionError(rule, value);
  }
}

// Legacy rules f, m and rN: the stored value is a number (money and decimal columns of
// files made before their values were kept as exact text).
Stored Fraction(const Rule& rule, sqlite3_value* value) {
  double v = 0;
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      if (rule.kind != 'f') {
        int64_t whole = sqlite3_value_int64(value);
        if (rule.kind == 'm' && (whole > kMoneyWholeLimit || whole < -kMoneyWholeLimit))
          return Overflow(rule);
        return Integer(whole);
      }
      return Real(static_cast<double>(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
      v = sqlite3_value_double(value);
      break;
    case SQLITE_TEXT: {
      std::string_view text = TextOf(value);
      bool blank = text::TrimSpaces(text).empty();
      auto parsed = ParseTsqlFloat(text);
      if (!parsed || (blank && rule.kind == 'r')) return ConversionError(rule, value);
      v = *parsed;
      break;
    }
    default:
      return ConversionError(rule, value);
  }
  if (!std::isfinite(v)) return Overflow(rule);
  if (rule.kind == 'm' && std::fabs(v) >= static_cast<double>(kMoneyWholeLimit) + 1)
    return Overflow(rule);
  if (rule.kind != 'f') {
    double scale = std::pow(10.0, rule.arg);
    v = std::round(v * scale) / scale;
    // NUMERIC affinity keeps a whole amount as an integer.
    if (v == std::trunc(v) && std::fabs(v) < 9e15) return Integer(static_cast<int64_t>(v));
  }
  return Real(v);
}

// A text for a money column that is no plain number: money's own forms ('$1,234.56')
// as CAST(text AS money) reads them, or its error.
Stored MoneyText(const Rule& rule, std::string_view text) {
  static const TsqlType kText{TsqlKind::kVarChar};
  static const TsqlType kMoney{TsqlKind::kMoney, 19, 4};
  static const TsqlType kSmallMoney{TsqlKind::kSmallMoney, 10, 4};
  Stored s;
  try {
    s.text = std::get<std::string>(
        TsqlCast(std::string(text), kText, rule.kind == 'N' ? kSmallMoney : kMoney));
    s.type = SQLITE_TEXT;
  } catch (const TsqlError& e) {
    s = Failed(e.number(), e.what());
  }
  return s;
}

// Rules M (money), N (smallmoney) and Rp,s (decimal): the stored value is the exact
// decimal text with at most the column's scale ("12.3400", or "12.34" as it came),
// rounded half away from zero, in range or refused with an overflow error that names
// the column.
Stored ExactDecimal(const Rule& rule, sqlite3_value* value) {
  const int scale = rule.kind == 'R' ? rule.arg2 : 4;
  std::optional<com::Decimal> number;
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      number = com::Decimal(sqlite3_value_int64(value), 0);
      break;
    case SQLITE_FLOAT:
      number = com::Decimal::FromDouble(sqlite3_value_double(value), scale);
      if (!number) return Overflow(rule);
      break;
    case SQLITE_TEXT: {
      std::string_view text = text::TrimSpaces(TextOf(value));
      if (text.empty()) {
        if (rule.kind == 'R') return ConversionError(rule, value);
        number = com::Decimal(0, 0);
        break;
      }
      number = com::Decimal::ParseNumber(text);
      if (!number) {
        // A number of more than 38 digits, or no number at all.
        auto approximate = ParseTsqlFloat(text);
        if (!approximate && rule.kind != 'R') return MoneyText(rule, text);
        if (!approximate) return ConversionError(rule, value);
        number = com::Decimal::FromDouble(*approximate, scale);
        if (!number) return Overflow(rule);
      }
      break;
    }
    default:
      return ConversionError(rule, value);
  }
  std::optional<com::Decimal> stored = number->Rescaled(scale);
  if (!stored) return Overflow(rule);
  bool in_range = true;
  if (rule.kind == 'M') {
    in_range = stored->Compare(com::Decimal::MoneyMin()) >= 0 &&
               stored->Compare(com::Decimal::MoneyMax()) <= 0;
  } else if (rule.kind == 'N') {
    in_range = stored->Compare(com::Decimal(INT32_MIN, 4)) >= 0 &&
               stored->Compare(com::Decimal(INT32_MAX, 4)) <= 0;
  } else {
    in_range = stored->IntegerDigits() <= rule.arg - scale;
  }
  if (!in_range) return Overflow(rule);
  Stored s;
  s.type = SQLITE_TEXT;
  s.text = stored->ToString();
  // A plain text with no more places than the column's ("1234.5" for money, as a
  // double arrives) is the same amount: kept as it came, so that the column rule
  // rewrites the row only when the value really changes.
  if (sqlite3_value_type(value) == SQLITE_TEXT && number->scale() <= scale) {
    std::string_view text = TextOf(value);
    if (number->ToString() == text) s.text = text;
  }
  return s;
}

// A datetime column takes what CAST(text AS datetime) takes, and fails as it does.
Stored Date(sqlite3_value* value) {
  Stored s;
  if (sqlite3_value_type(value) == SQLITE_BLOB) return Failed(241, kDateError);
  static const TsqlType kDateTime{TsqlKind::kDateTime};
  if (auto stored = CanonicalDateText(TextOf(value))) {  // the common forms, quickly
    s.text = std::move(*stored);
    s.type = SQLITE_TEXT;
    return s;
  }
  try {
    s.text = StoredDateText(ParseTsqlDateTime(TextOf(value), kDateTime), kDateTime);
    s.type = SQLITE_TEXT;
  } catch (const TsqlError& e) {
    s = Failed(e.number(), e.what());
  }
  return s;
}

// An nvarchar(n) length counts UTF-16 units: a character outside the Basic
// Multilingual Plane takes two.
size_t Utf16UnitsWithoutTrailingBlanks(std::string_view text) {
  return text::Utf16Length(text::TrimTrailingSpaces(text));
}

// The stored form of `value` under `rule`; a text rule only checks the length and
// keeps the value as it is (type SQLITE_NULL with no error).
Stored Convert(const Rule& rule, sqlite3_value* value) {
  if (sqlite3_value_type(value) == SQLITE_NULL) return {};
  switch (rule.kind) {
    case 'd':
      return Date(value);
    case 'i':
    case 'l':
      return WholeNumber(rule, value);
    case 'b':
      return Bit(rule, value);
    case 'f':
    case 'm':
    case 'r':
      return Fraction(rule, value);
    case 'M':
    case 'N':
    case 'R':
      return ExactDecimal(rule, value);
    case 't': {
      Stored s;
      if (rule.arg > 0 && sqlite3_value_type(value) == SQLITE_TEXT &&
          Utf16UnitsWithoutTrailingBlanks(TextOf(value)) > static_cast<size_t>(rule.arg))
        s = Failed(8152, kTruncationError);
      return s;
    }
  }
  return {};
}

// `type` is the value's type as it came, before any conversion to text.
bool IsStoredForm(sqlite3_value* value, int type, const Stored& s) {
  if (type != s.type) return false;
  switch (type) {
    case SQLITE_INTEGER:
      return sqlite3_value_int64(value) == s.integer;
    case SQLITE_FLOAT:
      return sqlite3_value_double(value) == s.real;
    case SQLITE_TEXT:
      return TextOf(value) == s.text;
    default:
      return true;
  }
}

// True when `value` is valid under `rule` and already in its stored form, decided
// without building that form: the values of nearly every row written take this path.
// False means "convert to find out".
bool IsPlainlyStored(const Rule& rule, sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      return true;
    case SQLITE_INTEGER: {
      int64_t v = sqlite3_value_int64(value);
      if (rule.kind == 'i') return v >= INT32_MIN && v <= INT32_MAX;
      if (rule.kind == 'l') return true;
      if (rule.kind == 'b') return v == 0 || v == 1;
      return false;
    }
    case SQLITE_TEXT:
      return rule.kind == 'd' && IsStoredDateText(TextOf(value));
    default:
      return false;
  }
}

// Rules parsed once per connection, by their text: a table's trigger passes the same
// rules on every row it checks. (SQLite's per-statement auxiliary data would not do:
// it is dropped when a trigger's program returns, that is after each row.)
using Rules = std::vector<Rule>;

class RuleCache {
 public:
  // The first `count` rules of `words`; nullptr when there are fewer or one is
  // malformed.
  const Rules* Find(std::string_view words, size_t count) {
    auto it = parsed_.find(words);
    if (it != parsed_.end() && it->second.size() == count) return &it->second;
    Rules rules;
    rules.reserve(count);
    std::string_view rest = words;
    while (rules.size() < count) {
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      size_t end = rest.find(' ');
      auto rule = ParseRule(rest.substr(0, end));
      if (!rule) return nullptr;
      rules.push_back(std::move(*rule));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (it != parsed_.end()) return &(it->second = std::move(rules));
    if (parsed_.size() >= kMaxEntries) parsed_.clear();  // statements made at run time
    return &parsed_.emplace(std::string(words), std::move(rules)).first->second;
  }

 private:
  static constexpr size_t kMaxEntries = 1024;
  std::unordered_map<std::string, Rules, text::StringHash, std::equal_to<>> parsed_;
};

void DeleteRuleCache(void* cache) { delete static_cast<RuleCache*>(cache); }

RuleCache& RulesOf(sqlite3_context* ctx) {
  return *static_cast<RuleCache*>(sqlite3_user_data(ctx));
}

void CheckFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 1) return sqlite3_result_error(ctx, "tsql_check: rules expected", -1);
  const Rules* rules = RulesOf(ctx).Find(TextOf(argv[0]), static_cast<size_t>(argc - 1));
  if (!rules) return sqlite3_result_error(ctx, "tsql_check: one rule per value expected", -1);
  int needs_change = 0;
  for (int i = 1; i < argc; ++i) {
    const Rule& rule = (*rules)[static_cast<size_t>(i - 1)];
    if (IsPlainlyStored(rule, argv[i])) continue;
    int type = sqlite3_value_type(argv[i]);
    Stored s = Convert(rule, argv[i]);
    if (!s.error.empty()) return ResultError(ctx, s);
    if (rule.kind != 't' && !IsStoredForm(argv[i], type, s)) needs_change = 1;
  }
  sqlite3_result_int(ctx, needs_change);
}

void ResultConverted(sqlite3_context* ctx, const Rule& rule, sqlite3_value* value) {
  if (rule.kind == 't') return sqlite3_result_value(ctx, value);
  Stored s = Convert(rule, value);
  if (!s.error.empty()) return ResultError(ctx, s);
  switch (s.type) {
    case SQLITE_INTEGER:
      return sqlite3_result_int64(ctx, s.integer);
    case SQLITE_FLOAT:
      return sqlite3_result_double(ctx, s.real);
    case SQLITE_TEXT:
      return sqlite3_result_text(ctx, s.text.data(), static_cast<int>(s.text.size()),
                                 SQLITE_TRANSIENT);
    default:
      return sqlite3_result_null(ctx);
  }
}

void ConvertFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const Rules* rules = RulesOf(ctx).Find(TextOf(argv[0]), 1);
  if (!rules) return sqlite3_result_error(ctx, "tsql_convert: unknown rule", -1);
  ResultConverted(ctx, rules->front(), argv[1]);
}

}  // namespace

int RegisterTsqlFunctions(sqlite3* db) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  int rc =
      sqlite3_create_collation_v2(db, kTextCollation, SQLITE_UTF8, nullptr, CompareText, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_collation_v2(db, kNumberCollation, SQLITE_UTF8, nullptr, CompareNumber,
                                     nullptr);
  if (rc == SQLITE_OK)
    rc =
        sqlite3_create_collation_v2(db, kDateCollation, SQLITE_UTF8, nullptr, CompareDate, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "like", 2, kFlags, nullptr, LikeFunction, nullptr, nullptr,
                                    nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "like", 3, kFlags, nullptr, LikeFunction, nullptr, nullptr,
                                    nullptr);
  // One cache for both functions; SQLite deletes it with the last function that uses
  // it (sqlite3_create_function_v2 calls the destructor also when it fails).
  auto* rules = new RuleCache;
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function_v2(db, "tsql_check", -1, kFlags, rules, CheckFunction, nullptr,
                                    nullptr, nullptr);
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function_v2(db, "tsql_convert", 2, kFlags, rules, ConvertFunction, nullptr,
                                    nullptr, DeleteRuleCache);
  } else {
    delete rules;
  }
  if (rc == SQLITE_OK) rc = RegisterTsqlValueFunctions(db);
  if (rc == SQLITE_OK) rc = RegisterCatalogFunctions(db);
  return rc;
}

}  // namespace impexp::ado::sqlite

#ifdef IMPEXP_SQLITE_EXTENSION_BUILD
// Called by the extension's entry points (sqlite_extension.c).
extern "C" int impexp_register_tsql_functions(sqlite3* db) {
  return impexp::ado::sqlite::RegisterTsqlFunctions(db);
}
#endif
