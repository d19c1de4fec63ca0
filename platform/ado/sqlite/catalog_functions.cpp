/*
 * Implements two SQL functions and registers them on a connection. tsql_column_type parses a
 * column's declared type text into an SqlType, takes that kind's fixed facts from FactsOf, then
 * picks the one fact its second argument names; decimal and character types replace the fixed
 * length, precision and scale with their own. The result is an int, a text or SQL NULL, following
 * which alternative of the Fact variant is set. tsql_database_name reads the connection's main
 * file path. RegisterCatalogFunctions must run on a connection before the catalog views can call
 * either function.
 */
#include "platform/ado/sqlite/catalog_functions.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/ado/sqlite/sqlite_api.h"
#include "platform/ado/tsql/sql_type.h"

namespace impexp::ado::sqlite {

namespace {

using tsql::SqlType;
using tsql::TypeKind;

// What SQL Server's catalog views say of a type that does not depend on its length,
// precision or scale.
struct TypeFacts {
  int system_type_id;
  int max_length;  // bytes
  int precision;   // sys.columns: 0 for a type that is no number
  int scale;
  std::optional<int> numeric_precision;  // INFORMATION_SCHEMA.COLUMNS
  std::optional<int> radix;
  std::optional<int> numeric_scale;
  std::optional<int> datetime_precision;
};

// The zeros for decimal and the character kinds are placeholders: FactOf takes those values from
// the column's own type instead.
TypeFacts FactsOf(TypeKind kind) {
  switch (kind) {
    case TypeKind::kBit:
      return {104, 1, 1, 0, {}, {}, {}, {}};
    case TypeKind::kTinyInt:
      return {48, 1, 3, 0, 3, 10, 0, {}};
    case TypeKind::kSmallInt:
      return {52, 2, 5, 0, 5, 10, 0, {}};
    case TypeKind::kInt:
      return {56, 4, 10, 0, 10, 10, 0, {}};
    case TypeKind::kBigInt:
      return {127, 8, 19, 0, 19, 10, 0, {}};
    case TypeKind::kSmallMoney:
      return {122, 4, 10, 4, 10, 10, 4, {}};
    case TypeKind::kMoney:
      return {60, 8, 19, 4, 19, 10, 4, {}};
    case TypeKind::kDecimal:
      return {106, 0, 0, 0, 0, 10, 0, {}};  // length, precision and scale: the column's
    case TypeKind::kReal:
      return {59, 4, 24, 0, 24, 2, {}, {}};
    case TypeKind::kFloat:
      return {62, 8, 53, 0, 53, 2, {}, {}};
    case TypeKind::kDate:
      return {40, 3, 10, 0, {}, {}, {}, 0};
    case TypeKind::kSmallDateTime:
      return {58, 4, 16, 0, {}, {}, {}, 0};
    case TypeKind::kDateTime:
      return {61, 8, 23, 3, {}, {}, {}, 3};
    case TypeKind::kChar:
      return {175, 0, 0, 0, {}, {}, {}, {}};
    case TypeKind::kVarChar:
      return {167, 0, 0, 0, {}, {}, {}, {}};
    case TypeKind::kNChar:
      return {239, 0, 0, 0, {}, {}, {}, {}};
    default:
      return {231, 0, 0, 0, {}, {}, {}, {}};  // nvarchar, and whatever is read as it
  }
}

// Bytes a decimal of `precision` digits takes.
int DecimalBytes(int precision) {
  // The byte count grows in steps of precision: 1-9 digits give 5, 10-19 give 9, 20-28 give 13,
  // and anything above gives 17; decimal(12,2), for instance, gives 9.
  return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

// The length in bytes of a character type; -1 for (max).
int OctetLength(const SqlType& type) {
  // (max) is tested before the Unicode doubling, so it stays -1 for both kinds; nvarchar(80) gives
  // 160 and varchar(80) gives 80.
  if (type.length == tsql::kMaxLength) return -1;
  return tsql::IsUnicode(type.kind) ? 2 * type.length : type.length;
}

using Fact = std::variant<std::monostate, int, std::string>;

// The fact names are compared one after another; a name that matches none of them returns the
// empty variant, which the SQL function turns into NULL.
Fact FactOf(const SqlType& type, std::string_view fact) {
  TypeFacts facts = FactsOf(type.kind);
  const bool decimal = type.kind == TypeKind::kDecimal;
  const bool character = tsql::IsCharacter(type.kind);
  auto maybe = [](std::optional<int> value) -> Fact {
    return value ? Fact(*value) : Fact(std::monostate{});
  };
  if (fact == "data_type") return tsql::TypeName(type);
  if (fact == "system_type_id") return facts.system_type_id;
  // For a character type this is the octet length, so nvarchar(50) gives 100 and (max) gives -1; a
  // decimal gives its storage bytes; any other kind gives the fixed table value.
  if (fact == "max_length")
    return character ? OctetLength(type)
           : decimal ? DecimalBytes(type.precision)
                     : facts.max_length;
  if (fact == "precision") return decimal ? type.precision : facts.precision;
  if (fact == "scale") return decimal ? type.scale : facts.scale;
  if (fact == "char_length") return character ? Fact(type.length) : Fact();
  if (fact == "octet_length") return character ? Fact(OctetLength(type)) : Fact();
  // A decimal reports its own precision and scale; other kinds use the optional table value, so
  // int gives 10 and date gives NULL.
  if (fact == "numeric_precision") return decimal ? type.precision : maybe(facts.numeric_precision);
  if (fact == "numeric_radix") return maybe(facts.radix);
  if (fact == "numeric_scale") return decimal ? type.scale : maybe(facts.numeric_scale);
  if (fact == "datetime_precision") return maybe(facts.datetime_precision);
  if (fact == "character_set")
    return character ? Fact(tsql::IsUnicode(type.kind) ? "UNICODE" : "cp936") : Fact();
  if (fact == "collation") return character ? Fact("Chinese_PRC_CI_AS") : Fact();
  return {};
}

// A NULL argument gives an empty view rather than a null pointer. The byte count is read after the
// text, so it measures the UTF-8 form that was just produced.
std::string_view TextOf(sqlite3_value* value) {
  const unsigned char* text = sqlite3_value_text(value);
  return text ? std::string_view(reinterpret_cast<const char*>(text),
                                 static_cast<size_t>(sqlite3_value_bytes(value)))
              : std::string_view();
}

// The registration fixes the argument count at 2, so argv[0] and argv[1] always exist.
// SQLITE_TRANSIENT makes SQLite copy the text, because `fact` is destroyed when the function
// returns.
void ColumnTypeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Fact fact = FactOf(tsql::TypeOfDeclaredColumn(TextOf(argv[0])), TextOf(argv[1]));
  if (const int* number = std::get_if<int>(&fact))
    sqlite3_result_int(ctx, *number);
  else if (const std::string* text = std::get_if<std::string>(&fact))
    sqlite3_result_text(ctx, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
  else
    sqlite3_result_null(ctx);
}

void DatabaseNameFunction(sqlite3_context* ctx, int, sqlite3_value**) {
  // An empty or null file name, as for an in-memory database, falls back to the name "main".
  const char* file = sqlite3_db_filename(sqlite3_context_db_handle(ctx), "main");
  std::string_view name = file && *file ? file : "main";
  // When there is no separator, npos + 1 wraps around to 0 and the whole name is kept;
  // "C:\data\pay.db" becomes "pay".
  name = name.substr(name.find_last_of("/\\") + 1);
  size_t dot = name.rfind('.');
  // dot > 0 keeps a name that starts with its only dot, such as ".db", whole instead of emptying
  // it.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  sqlite3_result_text(ctx, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
}

}  // namespace

// tsql_column_type is deterministic because its result depends only on its arguments.
// tsql_database_name gets no such flag, because its result depends on the connection.
int RegisterCatalogFunctions(sqlite3* db) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  int rc = sqlite3_create_function_v2(db, "tsql_column_type", 2, kFlags, nullptr,
                                      ColumnTypeFunction, nullptr, nullptr, nullptr);
  // The second registration runs only if the first succeeded, so rc carries the first failure.
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function_v2(db, "tsql_database_name", 0, SQLITE_UTF8, nullptr,
                                    DatabaseNameFunction, nullptr, nullptr, nullptr);
  return rc;
}

}  // namespace impexp::ado::sqlite
