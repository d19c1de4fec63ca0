#include "platform/ado/odbc/odbc_result.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "impexp/tovan_dictionary.h"
#include "platform/ado/sqlite/tsql_semantics.h"
#include "platform/text/utf8.h"

namespace impexp::ado::odbc {

namespace {

using sqlite::ColumnKind;

// How a column's values are read.
enum class Reader {
  kText,       // SQL_C_WCHAR, converted to UTF-8
  kInteger,    // SQL_C_SBIGINT
  kDouble,     // SQL_C_DOUBLE
  kBit,        // SQL_C_SBIGINT, non-zero is true
  kDecimal,    // text, exactly, at the column's scale
  kTimestamp,  // SQL_C_TYPE_TIMESTAMP
  kBinary,     // SQL_C_BINARY, the bytes as they are
  kLoose,      // an SQLite expression: text, then a number where the driver says number
};

struct Column {
  FieldInfo field;
  Reader reader = Reader::kText;
  int scale = 0;                 // kDecimal
  SQLSMALLINT sql_type = 0;      // kLoose
  bool typed_by_values = false;  // the field type comes from the values read
};

constexpr size_t kChunkChars = 2048;
// Column::scale of a decimal column whose scale the driver does not report.
constexpr int kScaleAsStored = -1;

bool IsIntegerType(SQLSMALLINT t) {
  return t == SQL_INTEGER || t == SQL_BIGINT || t == SQL_SMALLINT || t == SQL_TINYINT ||
         t == SQL_BIT;
}
bool IsFloatingType(SQLSMALLINT t) {
  return t == SQL_DOUBLE || t == SQL_FLOAT || t == SQL_REAL || t == SQL_NUMERIC || t == SQL_DECIMAL;
}

void PlanSqlServer(Column& c, SQLSMALLINT sql_type, SQLSMALLINT digits,
                   const std::string& type_name) {
  // The type's first word: "money" on SQL Server ("MONEY TEXT" where tests stand a
  // SQLite file in for one).
  std::string folded = tovan::FoldCase(type_name.substr(0, type_name.find(' ')));
  if (folded == "MONEY" || folded == "SMALLMONEY") {
    c.reader = Reader::kDecimal;
    c.scale = 4;
    c.field.type = DataType::kCurrency;
    return;
  }
  switch (sql_type) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      c.reader = Reader::kDecimal;
      c.scale = digits;
      c.field.type = DataType::kNumeric;
      break;
    case SQL_BIT:
      c.reader = Reader::kBit;
      c.field.type = DataType::kBoolean;
      break;
    case SQL_TINYINT:
    case SQL_SMALLINT:
      c.reader = Reader::kInteger;
      c.field.type = DataType::kSmallInt;
      break;
    case SQL_INTEGER:
      c.reader = Reader::kInteger;
      c.field.type = DataType::kInteger;
      break;
    case SQL_BIGINT:
      c.reader = Reader::kInteger;
      c.field.type = DataType::kBigInt;
      break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      c.reader = Reader::kDouble;
      c.field.type = DataType::kDouble;
      break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_DATETIME:
    case SQL_TIMESTAMP:
      c.reader = Reader::kTimestamp;
      c.field.type = DataType::kDBTimeStamp;
      break;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
      c.reader = Reader::kText;
      c.field.type = DataType::kVarChar;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      c.reader = Reader::kBinary;
      c.field.type = DataType::kVarChar;
      break;
    default:  // nchar, nvarchar, ntext, and whatever reads best as text
      c.reader = Reader::kText;
      c.field.type = DataType::kVarWChar;
      break;
  }
}

// A column of an SQLite table reads as the embedded driver reads its declared type.
void PlanSqlite(Column& c, SQLSMALLINT sql_type, SQLSMALLINT digits, const std::string& type_name,
                bool table_column) {
  sqlite::ColumnType declared =
      table_column ? sqlite::ClassifyDeclaredType(type_name) : sqlite::ColumnType{};
  switch (declared.kind) {
    case ColumnKind::kInteger:
      c.reader = Reader::kInteger;
      c.field.type = DataType::kInteger;
      return;
    case ColumnKind::kBigInt:
      c.reader = Reader::kInteger;
      c.field.type = DataType::kBigInt;
      return;
    case ColumnKind::kBit:
      c.reader = Reader::kBit;
      c.field.type = DataType::kBoolean;
      return;
    case ColumnKind::kFloat:
      c.reader = Reader::kDouble;
      c.field.type = DataType::kDouble;
      return;
    case ColumnKind::kMoney:
      c.reader = Reader::kDecimal;
      c.scale = 4;
      c.field.type = DataType::kCurrency;
      return;
    case ColumnKind::kDecimal:
      c.reader = Reader::kDecimal;
      // The SQLite3 driver names the type without its "(p,s)": then the stored text,
      // which has the column's scale, keeps its own.
      c.scale = type_name.find('(') != std::string::npos ? declared.scale
                : digits > 0                             ? digits
                                                         : kScaleAsStored;
      c.field.type = DataType::kNumeric;
      return;
    case ColumnKind::kDateTime:
      c.reader = Reader::kTimestamp;
      c.field.type = DataType::kDBTimeStamp;
      return;
    case ColumnKind::kText:
      c.reader = Reader::kText;
      c.field.type = DataType::kVarWChar;
      return;
    default:
      c.reader = Reader::kLoose;
      c.sql_type = sql_type;
      c.typed_by_values = true;
      return;
  }
}

// The UTF-16 text of one value, read in chunks until the driver has no more.
std::optional<std::string> ReadText(const TextApi& api, SQLHSTMT stmt, SQLUSMALLINT column,
                                    std::string_view statement) {
  std::u16string text;
  SQLWCHAR buffer[kChunkChars];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc =
        api.Check(SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator),
                  SQL_HANDLE_STMT, stmt, "Cannot read a value", statement);
    if (rc == SQL_NO_DATA) break;
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    bool truncated = rc == SQL_SUCCESS_WITH_INFO &&
                     (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer));
    // A full chunk ends with the terminator; the last one holds `indicator` bytes.
    size_t chars = truncated ? kChunkChars - 1 : static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
    text.append(reinterpret_cast<const char16_t*>(buffer), std::min(chars, kChunkChars - 1));
    if (!truncated) break;
  }
  return text::Utf16ToUtf8(text);
}

std::optional<std::string> ReadBinary(const TextApi& api, SQLHSTMT stmt, SQLUSMALLINT column,
                                      std::string_view statement) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc =
        api.Check(SQLGetData(stmt, column, SQL_C_BINARY, buffer, sizeof buffer, &indicator),
                  SQL_HANDLE_STMT, stmt, "Cannot read a value", statement);
    if (rc == SQL_NO_DATA) break;
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    bool truncated = rc == SQL_SUCCESS_WITH_INFO &&
                     (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer));
    bytes.append(buffer, truncated ? sizeof buffer : static_cast<size_t>(indicator));
    if (!truncated) break;
  }
  return bytes;
}

std::optional<double> ParseDouble(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

com::Variant ReadValue(const TextApi& api, SQLHSTMT stmt, SQLUSMALLINT index, const Column& c,
                       std::string_view statement) {
  SQLLEN indicator = 0;
  switch (c.reader) {
    case Reader::kInteger:
    case Reader::kBit: {
      SQLBIGINT value = 0;
      api.Check(SQLGetData(stmt, index, SQL_C_SBIGINT, &value, 0, &indicator), SQL_HANDLE_STMT,
                stmt, "Cannot read a value", statement);
      if (indicator == SQL_NULL_DATA) return com::Variant::Null();
      if (c.reader == Reader::kBit) return com::Variant(value != 0);
      return com::Variant(static_cast<int64_t>(value));
    }
    case Reader::kDouble: {
      double value = 0;
      api.Check(SQLGetData(stmt, index, SQL_C_DOUBLE, &value, 0, &indicator), SQL_HANDLE_STMT, stmt,
                "Cannot read a value", statement);
      if (indicator == SQL_NULL_DATA) return com::Variant::Null();
      return com::Variant(value);
    }
    case Reader::kTimestamp: {
      SQL_TIMESTAMP_STRUCT ts{};
      api.Check(SQLGetData(stmt, index, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator),
                SQL_HANDLE_STMT, stmt, "Cannot read a value", statement);
      if (indicator == SQL_NULL_DATA) return com::Variant::Null();
      return com::Variant(com::DateTime{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                                        static_cast<int>(ts.fraction / 1000000)});
    }
    case Reader::kBinary: {
      auto bytes = ReadBinary(api, stmt, index, statement);
      return bytes ? com::Variant(std::move(*bytes)) : com::Variant::Null();
    }
    case Reader::kDecimal: {
      auto text = ReadText(api, stmt, index, statement);
      if (!text) return com::Variant::Null();
      // Money and decimals come as text so that no digit goes through a double; exactly
      // also when a driver writes them in exponent form ("4.9e-05"), rounded once to the
      // column's scale (half away from zero).
      if (auto exact = com::Decimal::ParseNumber(*text)) {
        if (c.scale == kScaleAsStored) return com::Variant(*exact);
        if (auto scaled = exact->Rescaled(c.scale)) return com::Variant(*scaled);
      }
      // More than 38 digits: a floating number is the nearest there is.
      if (auto approximate = ParseDouble(*text)) return com::Variant(*approximate);
      return com::Variant(std::move(*text));
    }
    case Reader::kLoose: {
      auto text = ReadText(api, stmt, index, statement);
      if (!text) return com::Variant::Null();
      if (IsIntegerType(c.sql_type)) {
        int64_t value = 0;
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (ec == std::errc() && end == text->data() + text->size() && !text->empty())
          return com::Variant(value);
      } else if (IsFloatingType(c.sql_type)) {
        if (auto value = ParseDouble(*text)) return com::Variant(*value);
      }
      return com::Variant(std::move(*text));
    }
    case Reader::kText:
      break;
  }
  auto text = ReadText(api, stmt, index, statement);
  return text ? com::Variant(std::move(*text)) : com::Variant::Null();
}

}  // namespace

std::shared_ptr<Recordset> FetchResult(const TextApi& api, SQLHSTMT stmt, SQLSMALLINT columns,
                                       ResultDialect dialect, std::string_view statement) {
  std::vector<Column> plan(static_cast<size_t>(columns));
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
    SQLSMALLINT sql_type = 0, digits = 0;
    Column& c = plan[i - 1];
    c.field.name = api.DescribeColumn(stmt, i, sql_type, digits, statement);
    std::string type_name = api.ColumnText(stmt, i, SQL_DESC_TYPE_NAME, statement);
    if (dialect == ResultDialect::kSqlServer) {
      PlanSqlServer(c, sql_type, digits, type_name);
    } else {
      bool table_column = !api.ColumnText(stmt, i, SQL_DESC_TABLE_NAME, statement).empty();
      PlanSqlite(c, sql_type, digits, type_name, table_column);
    }
  }

  std::vector<com::Variant> values;
  for (;;) {
    SQLRETURN rc =
        api.Check(SQLFetch(stmt), SQL_HANDLE_STMT, stmt, "Cannot fetch a row", statement);
    if (rc == SQL_NO_DATA) break;
    for (size_t i = 0; i < plan.size(); ++i)
      values.push_back(ReadValue(api, stmt, static_cast<SQLUSMALLINT>(i + 1), plan[i], statement));
  }

  std::vector<FieldInfo> fields;
  fields.reserve(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].typed_by_values) plan[i].field.type = DataTypeOfValues(values, plan.size(), i);
    fields.push_back(std::move(plan[i].field));
  }
  return std::make_shared<Recordset>(std::move(fields), std::move(values));
}

}  // namespace impexp::ado::odbc
