#include "platform/ado/sqlite/tsql_value_functions.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ado/sqlite/sqlite_api.h"
#include "platform/ado/sqlite/tsql_values/tsql_aggregates.h"
#include "platform/ado/sqlite/tsql_values/tsql_arith.h"
#include "platform/ado/sqlite/tsql_values/tsql_convert.h"
#include "platform/ado/sqlite/tsql_values/tsql_date_functions.h"
#include "platform/ado/sqlite/tsql_values/tsql_strings.h"
#include "platform/text/utf8.h"

namespace impexp::ado::sqlite {

namespace {

SqlValue ValueOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
      return sqlite3_value_double(v);
    default: {
      const unsigned char* text = sqlite3_value_text(v);
      return std::string(reinterpret_cast<const char*>(text),
                         static_cast<size_t>(sqlite3_value_bytes(v)));
    }
  }
}

// The text of an argument, valid until the function returns.
std::string_view TextView(sqlite3_value* v) {
  const unsigned char* text = sqlite3_value_text(v);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(v))};
}

std::string TextArg(sqlite3_value* v) { return std::string(TextView(v)); }

// A count or position argument: as CAST(... AS bigint) reads it.
int64_t IntArg(sqlite3_value* v) {
  static const TsqlType kBigInt{TsqlKind::kBigInt};
  SqlValue value = ValueOf(v);
  if (auto* i = std::get_if<int64_t>(&value)) return *i;
  TsqlType from{std::holds_alternative<double>(value) ? TsqlKind::kFloat : TsqlKind::kVarChar};
  return std::get<int64_t>(TsqlCast(value, from, kBigInt));
}

void DeleteType(void* type) { delete static_cast<TsqlType*>(type); }

// The type a type code argument names.
TsqlType ParsedTypeArg(sqlite3_value* v) {
  std::string code = TextArg(v);
  auto type = ParseTsqlType(code);
  if (!type) throw TsqlError(243, "Type " + code + " is not a defined system type.");
  return *type;
}

// A type code argument of a scalar function, parsed once per statement (the codes are
// constants).
const TsqlType& TypeArg(sqlite3_context* ctx, sqlite3_value** argv, int i) {
  if (auto* cached = static_cast<TsqlType*>(sqlite3_get_auxdata(ctx, i))) return *cached;
  TsqlType type = ParsedTypeArg(argv[i]);
  sqlite3_set_auxdata(ctx, i, new TsqlType(type), DeleteType);
  // SQLite may have deleted it already when it could not keep it.
  if (auto* kept = static_cast<TsqlType*>(sqlite3_get_auxdata(ctx, i))) return *kept;
  static thread_local TsqlType last;
  last = type;
  return last;
}

void SetResult(sqlite3_context* ctx, const SqlValue& value) {
  if (auto* i = std::get_if<int64_t>(&value)) return sqlite3_result_int64(ctx, *i);
  if (auto* d = std::get_if<double>(&value)) return sqlite3_result_double(ctx, *d);
  if (auto* s = std::get_if<std::string>(&value))
    return sqlite3_result_text(ctx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  sqlite3_result_null(ctx);
}

SqlValue Optional(std::optional<std::string> text) {
  if (!text) return {};
  return std::move(*text);
}

bool AnyNull(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
  return false;
}

// The value of a date argument: any text a datetime takes, or a number of days since
// 1900-01-01 (DATEADD(dd, DATEDIFF(dd, 0, d), 0) is a common way to drop the time).
TsqlDateTime DateArg(sqlite3_value* v) {
  static const TsqlType kDateTime{TsqlKind::kDateTime};
  int type = sqlite3_value_type(v);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    TsqlType from{type == SQLITE_INTEGER ? TsqlKind::kBigInt : TsqlKind::kFloat};
    return DateOf(ValueOf(v), from, kDateTime);
  }
  std::string text = TextArg(v);
  if (auto d = ReadDateValue(text)) return *d;
  ParseTsqlDateTime(text, kDateTime);  // throws 241
  return {};
}

int64_t DataLength(const SqlValue& value, const TsqlType& type) {
  switch (type.kind) {
    case TsqlKind::kTinyInt:
    case TsqlKind::kBit:
      return 1;
    case TsqlKind::kSmallInt:
      return 2;
    case TsqlKind::kInt:
    case TsqlKind::kReal:
    case TsqlKind::kSmallMoney:
    case TsqlKind::kSmallDateTime:
      return 4;
    case TsqlKind::kBigInt:
    case TsqlKind::kFloat:
    case TsqlKind::kMoney:
    case TsqlKind::kDateTime:
      return 8;
    case TsqlKind::kDate:
      return 3;
    case TsqlKind::kDecimal:
      return type.precision <= 9 ? 5 : type.precision <= 19 ? 9 : type.precision <= 28 ? 13 : 17;
    default:
      break;
  }
  std::string text = std::get<std::string>(TsqlCast(value, type, TsqlType{TsqlKind::kVarChar}));
  return type.IsUnicode() ? 2 * static_cast<int64_t>(text::Utf16Length(text))
                          : static_cast<int64_t>(text.size());
}

// The functions, each computing its value from the arguments; NULL arguments are
// handled by the wrapper unless the function says otherwise.
using Body = SqlValue (*)(sqlite3_context*, int, sqlite3_value**);

struct Function {
  const char* name;
  int args;
  Body body;
  bool null_in_null_out = true;
  bool deterministic = true;
};

constexpr Function kFunctions[] = {
    {"tsql_cast", 3,
     [](sqlite3_context* ctx, int, sqlite3_value** a) {
       return TsqlCast(ValueOf(a[0]), TypeArg(ctx, a, 1), TypeArg(ctx, a, 2));
     }},
    {"tsql_cast", 4,
     [](sqlite3_context* ctx, int, sqlite3_value** a) {
       return TsqlCast(ValueOf(a[0]), TypeArg(ctx, a, 1), TypeArg(ctx, a, 2),
                       static_cast<int>(IntArg(a[3])));
     }},
    // tsql_arith(left, 'left type', 'op', right, 'right type', 'result type'[, 'op',
    // right, 'right type', 'result type']...): left op right, then the result op the next
    // right operand, and so on. A chain a + b + c is one call, which costs SQLite's parser
    // no depth however long it is.
    {"tsql_arith", -1,
     [](sqlite3_context* ctx, int argc, sqlite3_value** a) {
       if (argc < 6 || (argc - 2) % 4 != 0)
         throw TsqlError(174, "The tsql_arith function requires 6 argument(s).");
       SqlValue value = ValueOf(a[0]);
       TsqlType type = TypeArg(ctx, a, 1);
       for (int i = 2; i < argc; i += 4) {
         std::string op = TextArg(a[i]);
         if (op.size() != 1 || std::string_view("+-*/%").find(op[0]) == std::string_view::npos)
           throw TsqlError(102, "Incorrect syntax near '" + op + "'.");
         TsqlType result = TypeArg(ctx, a, i + 3);
         value = TsqlArith(op[0], value, type, ValueOf(a[i + 1]), TypeArg(ctx, a, i + 2), result);
         type = result;
       }
       return value;
     }},
    // tsql_negate(x, 'type'): 0 - x in x's type, which overflows where SQL Server's minus
    // does.
    {"tsql_negate", 2,
     [](sqlite3_context* ctx, int, sqlite3_value** a) {
       const TsqlType& type = TypeArg(ctx, a, 1);
       return TsqlArith('-', SqlValue(int64_t{0}), TsqlType{}, ValueOf(a[0]), type, type);
     }},
    {"tsql_upper", 1,
     [](sqlite3_context*, int, sqlite3_value** a) { return SqlValue(TsqlUpper(TextArg(a[0]))); }},
    {"tsql_lower", 1,
     [](sqlite3_context*, int, sqlite3_value** a) { return SqlValue(TsqlLower(TextArg(a[0]))); }},
    {"tsql_len", 1,
     [](sqlite3_context*, int, sqlite3_value** a) { return SqlValue(TsqlLen(TextArg(a[0]))); }},
    {"tsql_datalength", 2,
     [](sqlite3_context* ctx, int, sqlite3_value** a) {
       return SqlValue(DataLength(ValueOf(a[0]), TypeArg(ctx, a, 1)));
     }},
    {"tsql_left", 2,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return SqlValue(TsqlLeft(TextArg(a[0]), IntArg(a[1])));
     }},
    {"tsql_right", 2,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return SqlValue(TsqlRight(TextArg(a[0]), IntArg(a[1])));
     }},
    {"tsql_substring", 3,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return SqlValue(TsqlSubstring(TextArg(a[0]), IntArg(a[1]), IntArg(a[2])));
     }},
    {"tsql_charindex", 2,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return SqlValue(TsqlCharIndex(TextArg(a[0]), TextArg(a[1])));
     }},
    {"tsql_charindex", 3,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return SqlValue(TsqlCharIndex(TextArg(a[0]), TextArg(a[1]), IntArg(a[2])));
     }},
    {"tsql_replace", 3,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return SqlValue(TsqlReplace(TextArg(a[0]), TextArg(a[1]), TextArg(a[2])));
     }},
    {"tsql_replicate", 2,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return Optional(TsqlReplicate(TextArg(a[0]), IntArg(a[1])));
     }},
    {"tsql_stuff", 4,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return Optional(TsqlStuff(TextArg(a[0]), IntArg(a[1]), IntArg(a[2]), TextArg(a[3])));
     }},
    {"tsql_ltrim", 1,
     [](sqlite3_context*, int, sqlite3_value** a) { return SqlValue(TsqlLtrim(TextArg(a[0]))); }},
    {"tsql_rtrim", 1,
     [](sqlite3_context*, int, sqlite3_value** a) { return SqlValue(TsqlRtrim(TextArg(a[0]))); }},
    {"tsql_space", 1,
     [](sqlite3_context*, int, sqlite3_value** a) { return Optional(TsqlSpace(IntArg(a[0]))); }},
    {"tsql_reverse", 1,
     [](sqlite3_context*, int, sqlite3_value** a) { return SqlValue(TsqlReverse(TextArg(a[0]))); }},
    {"tsql_str", -1,
     [](sqlite3_context*, int argc, sqlite3_value** a) {
       if (argc < 1 || argc > 3)
         throw TsqlError(174, "The str function requires 1 to 3 argument(s).");
       double v = std::get<double>(
           TsqlCast(ValueOf(a[0]), TsqlType{TsqlKind::kFloat}, TsqlType{TsqlKind::kFloat}));
       return Optional(TsqlStr(v, argc > 1 ? IntArg(a[1]) : 10, argc > 2 ? IntArg(a[2]) : 0));
     }},
    {"tsql_round", 3,
     [](sqlite3_context* ctx, int, sqlite3_value** a) {
       return TsqlRound(ValueOf(a[0]), TypeArg(ctx, a, 1), IntArg(a[2]));
     }},
    {"tsql_round", 4,
     [](sqlite3_context* ctx, int, sqlite3_value** a) {
       return TsqlRound(ValueOf(a[0]), TypeArg(ctx, a, 1), IntArg(a[2]), IntArg(a[3]) != 0);
     }},
    {"tsql_abs", 2,
     [](sqlite3_context* ctx, int, sqlite3_value** a) {
       return TsqlAbs(ValueOf(a[0]), TypeArg(ctx, a, 1));
     }},
    {"tsql_ceiling", 2,
     [](sqlite3_context* ctx, int, sqlite3_value** a) {
       return TsqlCeiling(ValueOf(a[0]), TypeArg(ctx, a, 1));
     }},
    {"tsql_floor", 2,
     [](sqlite3_context* ctx, int, sqlite3_value** a) {
       return TsqlFloor(ValueOf(a[0]), TypeArg(ctx, a, 1));
     }},
    {"tsql_getdate", 0,
     [](sqlite3_context*, int, sqlite3_value**) {
       return SqlValue(StoredDateText(CurrentDateTime(), TsqlType{TsqlKind::kDateTime}));
     },
     true, false},
    {"tsql_dateadd", 4,
     [](sqlite3_context* ctx, int, sqlite3_value** a) {
       const TsqlType& type = TypeArg(ctx, a, 3);
       return SqlValue(
           StoredDateText(DateAdd(TextArg(a[0]), IntArg(a[1]), DateArg(a[2]), type), type));
     }},
    {"tsql_datediff", 3,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return SqlValue(DateDiff(TextArg(a[0]), DateArg(a[1]), DateArg(a[2])));
     }},
    {"tsql_datepart", 2,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return SqlValue(DatePart(TextArg(a[0]), DateArg(a[1])));
     }},
    {"tsql_datename", 2,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return SqlValue(DateName(TextArg(a[0]), DateArg(a[1])));
     }},
    {"tsql_isdate", 1,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return SqlValue(static_cast<int64_t>(IsTsqlDate(ValueOf(a[0]))));
     },
     false},
    {"tsql_isnumeric", 1,
     [](sqlite3_context*, int, sqlite3_value** a) {
       return SqlValue(static_cast<int64_t>(IsTsqlNumeric(ValueOf(a[0]))));
     },
     false},
};

void Call(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const auto* f = static_cast<const Function*>(sqlite3_user_data(ctx));
  if (f->null_in_null_out && AnyNull(argc, argv)) return sqlite3_result_null(ctx);
  try {
    SetResult(ctx, f->body(ctx, argc, argv));
  } catch (const TsqlError& e) {
    sqlite3_result_error(ctx, NumberedMessage(e.number(), e.what()).c_str(), -1);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

// tsql_sum(value, 'type', 'result type') and tsql_avg(...): SUM and AVG of whole
// numbers, decimal and money, exact. The group's total lives in the memory SQLite
// keeps for the group, zeroed when it is made; the types are read at its first row.
struct Group {
  ExactTotal total;
  TsqlType type;
  TsqlType result;
  bool typed;
};

// The group's memory, made (zeroed) at its first row when `make`. SQLite aligns that
// memory for 8 bytes only; the total's 128-bit integer wants 16, so a few bytes more are
// asked for and the group starts at the first aligned address among them.
Group* GroupOf(sqlite3_context* ctx, bool make) {
  void* memory =
      sqlite3_aggregate_context(ctx, make ? static_cast<int>(sizeof(Group) + alignof(Group)) : 0);
  if (!memory) return nullptr;
  auto address = reinterpret_cast<uintptr_t>(memory);
  return reinterpret_cast<Group*>((address + alignof(Group) - 1) &
                                  ~(uintptr_t{alignof(Group)} - 1));
}

void Step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Group* group = GroupOf(ctx, true);
  if (!group) return sqlite3_result_error_nomem(ctx);
  try {
    if (!group->typed) {
      group->type = ParsedTypeArg(argv[1]);
      group->result = ParsedTypeArg(argv[2]);
      group->typed = true;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT)
      group->total.AddText(TextView(argv[0]), group->type);  // the common case, not copied
    else
      group->total.Add(ValueOf(argv[0]), group->type);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

template <SqlValue (ExactTotal::*result)(const TsqlType&) const>
void Final(sqlite3_context* ctx) {
  Group* group = GroupOf(ctx, false);
  if (!group || !group->typed) return sqlite3_result_null(ctx);
  try {
    SetResult(ctx, (group->total.*result)(group->result));
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

struct Aggregate {
  const char* name;
  void (*final)(sqlite3_context*);
};

constexpr Aggregate kAggregates[] = {
    {"tsql_sum", Final<&ExactTotal::Sum>},
    {"tsql_avg", Final<&ExactTotal::Average>},
};

}  // namespace

int RegisterTsqlValueFunctions(sqlite3* db) {
  for (const Function& f : kFunctions) {
    int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    int rc = sqlite3_create_function_v2(db, f.name, f.args, flags, const_cast<Function*>(&f), Call,
                                        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  for (const Aggregate& a : kAggregates) {
    int rc = sqlite3_create_function_v2(db, a.name, 3,
                                        SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC,
                                        nullptr, nullptr, Step, a.final, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace impexp::ado::sqlite
