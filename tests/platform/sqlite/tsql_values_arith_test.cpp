// Arithmetic and the numeric functions with SQL Server's documented results; each case
// names the documentation page it comes from.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ado/sqlite/tsql_values/tsql_aggregates.h"
#include "platform/ado/sqlite/tsql_values/tsql_arith.h"
#include "tests/platform/sqlite/tsql_values_test_support.h"

namespace impexp::ado::sqlite {
namespace {

using testing::Show;
using testing::Type;

// What an operation gives: its value, or the number of the error it raises.
std::string Outcome(const std::function<SqlValue()>& run) {
  try {
    return Show(run());
  } catch (const TsqlError& e) {
    return "error " + std::to_string(e.number()) + ": " + e.what();
  }
}

TEST(TsqlArithTest, OperatorsGiveSqlServersResults) {
  struct Case {
    const char* page;
    char op;
    SqlValue left;
    const char* left_type;
    SqlValue right;
    const char* right_type;
    const char* result_type;
    std::string expected;
  } cases[] = {
      {"money and smallmoney: money / int keeps four places", '/', std::string("10.0000"), "money",
       int64_t{3}, "int", "money", "text '3.3333'"},
      // Not in the reference pages: money quotients are cut at four places, products
      // rounded (1.00 / 18.4172 is 0.0542, 18.4172 * 1.1562 is 21.2940).
      {"money: quotient cut", '/', std::string("1.0000"), "money", std::string("18.4172"), "money",
       "money", "text '0.0542'"},
      {"money: product rounded", '*', std::string("18.4172"), "money", std::string("1.1562"),
       "money", "money", "text '21.2940'"},
      {"decimal and numeric: exact, not binary floating point", '*', std::string("1.2346"),
       "decimal(18,4)", int64_t{3}, "int", "decimal(29,4)", "text '3.7038'"},
      {"Precision, scale, and length: 1.0/3 has scale 6", '/', std::string("1.0"), "decimal(2,1)",
       int64_t{3}, "decimal(1,0)", "decimal(7,6)", "text '0.333333'"},
      {"Precision, scale, and length: division rounds at the result scale", '/', std::string("2"),
       "decimal(1,0)", int64_t{3}, "decimal(1,0)", "decimal(7,6)", "text '0.666667'"},
      {"+ (Addition): decimal sum keeps the larger scale", '+', std::string("1.25"), "decimal(3,2)",
       std::string("0.5"), "decimal(2,1)", "decimal(4,2)", "text '1.75'"},
      {"int: overflow of int arithmetic", '+', int64_t{2147483647}, "int", int64_t{1}, "int", "int",
       "error 8115: Arithmetic overflow error converting expression to data type int."},
      {"bigint: int plus bigint is bigint", '+', int64_t{2147483647}, "int", int64_t{1}, "bigint",
       "bigint", "int 2147483648"},
      {"/ (Divide): integer division truncates", '/', int64_t{7}, "int", int64_t{2}, "int", "int",
       "int 3"},
      {"/ (Divide): -7 / 2 truncates toward zero", '/', int64_t{-7}, "int", int64_t{2}, "int",
       "int", "int -3"},
      {"% (Modulus): sign of the dividend", '%', int64_t{-7}, "int", int64_t{3}, "int", "int",
       "int -1"},
      {"/ (Divide): division by zero", '/', int64_t{1}, "int", int64_t{0}, "int", "int",
       "error 8134: Divide by zero error encountered."},
      {"% (Modulus): modulo by zero", '%', int64_t{1}, "int", int64_t{0}, "int", "int",
       "error 8134: Divide by zero error encountered."},
      {"/ (Divide): decimal division by zero", '/', std::string("1.5"), "decimal(2,1)",
       std::string("0"), "decimal(1,0)", "decimal(9,6)",
       "error 8134: Divide by zero error encountered."},
      {"Data type conversion: 'abc' + 1 fails", '+', std::string("abc"), "varchar(3)", int64_t{1},
       "int", "int",
       "error 245: Conversion failed when converting the varchar value 'abc' to data type int."},
      {"Data type conversion: '1' + 1 is 2", '+', std::string("1"), "varchar(1)", int64_t{1}, "int",
       "int", "int 2"},
      {"decimal and numeric: result beyond the precision", '*', std::string("99.9"), "decimal(3,1)",
       std::string("99.9"), "decimal(3,1)", "decimal(3,1)",
       "error 8115: Arithmetic overflow error converting expression to data type numeric."},
      {"+ (Add): datetime plus days", '+', std::string("2024-01-31 10:00:00.000"), "datetime",
       int64_t{1}, "int", "datetime", "text '2024-02-01 10:00:00.000'"},
      {"- (Subtract): datetime minus half a day", '-', std::string("2024-01-02 00:00:00.000"),
       "datetime", 0.5, "float", "datetime", "text '2024-01-01 12:00:00.000'"},
      {"float: float division", '/', 1.0, "float", int64_t{4}, "int", "float", "float 0.250000"},
      {"Data type conversion: an int column holding the text '12'", '+', std::string("12"), "int",
       std::string("0.5"), "decimal(2,1)", "decimal(12,1)", "text '12.5'"},
      {"NULL in, NULL out", '+', SqlValue(), "int", int64_t{1}, "int", "int", "NULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(Outcome([&] {
                return TsqlArith(c.op, c.left, Type(c.left_type), c.right, Type(c.right_type),
                                 Type(c.result_type));
              }),
              c.expected);
  }
}

// SUM and AVG of one group: the rows' values of one type, the results in the types of
// the SUM (Transact-SQL) and AVG (Transact-SQL) pages' return type tables.
TEST(TsqlAggregatesTest, SumAndAverageAreExactInSqlServersTypes) {
  const SqlValue null;
  struct Case {
    const char* page;
    std::vector<SqlValue> values;
    const char* type;
    const char* sum_type;
    std::string sum;
    const char* average_type;
    std::string average;
  } cases[] = {
      {"money: money, exact to four places (a double would give 0.30000000000000004)",
       {std::string("0.1000"), std::string("0.2000")},
       "money",
       "money",
       "text '0.3000'",
       "money",
       "text '0.1500'"},
      {"money: AVG cuts at four places, as money / int does",
       {std::string("1.1000"), std::string("2.2000"), std::string("0.0001")},
       "money",
       "money",
       "text '3.3001'",
       "money",
       "text '1.1000'"},
      {"money: amounts of files written before, integers and doubles",
       {int64_t{800}, 1234.5, std::string("-0.0001")},
       "money",
       "money",
       "text '2034.4999'",
       "money",
       "text '678.1666'"},
      {"decimal(p,s): SUM decimal(38,s), AVG decimal(38,max(s,6))",
       {std::string("1.10"), std::string("2.25"), std::string("0.01")},
       "decimal(10,2)",
       "decimal(38,2)",
       "text '3.36'",
       "decimal(38,6)",
       "text '1.120000'"},
      {"decimal(p,s): a scale above 6 is kept",
       {std::string("0.12345678"), std::string("-0.00000001")},
       "decimal(10,8)",
       "decimal(38,8)",
       "text '0.12345677'",
       "decimal(38,8)",
       "text '0.06172839'"},
      {"int: AVG of int is int, the fraction cut",
       {int64_t{1}, int64_t{2}},
       "int",
       "int",
       "int 3",
       "int",
       "int 1"},
      {"tinyint: SUM and AVG are int",
       {int64_t{255}, int64_t{255}, null},
       "tinyint",
       "int",
       "int 510",
       "int",
       "int 255"},
      {"bigint: SUM and AVG are bigint",
       {int64_t{4000000000}, int64_t{-1}},
       "bigint",
       "bigint",
       "int 3999999999",
       "bigint",
       "int 1999999999"},
      {"NULL values are ignored; none left gives NULL",
       {null, null},
       "money",
       "money",
       "NULL",
       "money",
       "NULL"},
      {"int: a total beyond int overflows, for AVG too",
       {int64_t{2147483647}, int64_t{1}},
       "int",
       "int",
       "error 8115: Arithmetic overflow error converting expression to data type int.",
       "int",
       "error 8115: Arithmetic overflow error converting expression to data type int."},
      {"money: a total beyond money overflows",
       {std::string("922337203685477.5807"), std::string("0.0001")},
       "money",
       "money",
       "error 8115: Arithmetic overflow error converting expression to data type money.",
       "money",
       "error 8115: Arithmetic overflow error converting expression to data type money."},
      {"decimal(p,s): a total beyond 38 digits overflows",
       {std::string(38, '9'), int64_t{1}},
       "decimal(38,0)",
       "decimal(38,0)",
       "error 8115: Arithmetic overflow error converting expression to data type numeric.",
       "decimal(38,6)",
       "error 8115: Arithmetic overflow error converting expression to data type numeric."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    ExactTotal total;
    for (const SqlValue& v : c.values) total.Add(v, Type(c.type));
    EXPECT_EQ(Outcome([&] { return total.Sum(Type(c.sum_type)); }), c.sum);
    EXPECT_EQ(Outcome([&] { return total.Average(Type(c.average_type)); }), c.average);
  }
}

TEST(TsqlArithTest, DecimalResultTypesFollowThePrecisionRules) {
  struct Case {
    const char* page;
    char op;
    const char* a;
    const char* b;
    int precision;
    int scale;
  } cases[] = {
      // Precision, scale, and length (Transact-SQL): the table of operators.
      {"e1 + e2", '+', "decimal(5,2)", "decimal(7,3)", 8, 3},
      {"e1 * e2", '*', "decimal(5,2)", "decimal(7,3)", 13, 5},
      {"e1 / e2", '/', "decimal(5,2)", "decimal(7,3)", 16, 10},
      {"e1 / e2 scale at least 6", '/', "decimal(2,1)", "decimal(1,0)", 7, 6},
      {"e1 % e2", '%', "decimal(5,2)", "decimal(7,3)", 6, 3},
      {"int counts as decimal(10,0)", '+', "int", "decimal(5,2)", 13, 2},
      // Capped at 38: the integral part kept, the scale reduced.
      {"38 cap for +: the scale fits beside the integral part", '+', "decimal(38,10)",
       "decimal(38,10)", 38, 10},
      {"38 cap for +: the scale gives way to the integral part", '+', "decimal(38,2)",
       "decimal(38,20)", 38, 2},
      {"38 cap for *: integral part below 32", '*', "decimal(20,10)", "decimal(20,10)", 38, 17},
      {"38 cap for /: scale 6 when the integral part is 32 or more", '/', "decimal(38,10)",
       "decimal(38,10)", 38, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    TsqlType t = DecimalResultType(c.op, Type(c.a), Type(c.b));
    EXPECT_EQ(t.precision, c.precision);
    EXPECT_EQ(t.scale, c.scale);
  }
}

TEST(TsqlArithTest, NumericFunctionsGiveDocumentedResults) {
  struct Case {
    const char* page;
    std::function<SqlValue()> run;
    std::string expected;
  } cases[] = {
      {"ROUND: 748.58, -1",
       [] { return TsqlRound(std::string("748.58"), Type("decimal(5,2)"), -1); }, "text '750.00'"},
      {"ROUND: 748.58, -2",
       [] { return TsqlRound(std::string("748.58"), Type("decimal(5,2)"), -2); }, "text '700.00'"},
      {"ROUND: 748.58, -3 overflows decimal(5,2)",
       [] { return TsqlRound(std::string("748.58"), Type("decimal(5,2)"), -3); },
       "error 8115: Arithmetic overflow error converting expression to data type numeric."},
      {"ROUND: as decimal(6,2) it is 1000.00",
       [] { return TsqlRound(std::string("748.58"), Type("decimal(6,2)"), -3); }, "text '1000.00'"},
      {"ROUND: 748.58, -4 is 0",
       [] { return TsqlRound(std::string("748.58"), Type("decimal(5,2)"), -4); }, "text '0.00'"},
      {"ROUND: 123.9994, 3",
       [] { return TsqlRound(std::string("123.9994"), Type("decimal(7,4)"), 3); },
       "text '123.9990'"},
      {"ROUND: 123.9995, 3",
       [] { return TsqlRound(std::string("123.9995"), Type("decimal(7,4)"), 3); },
       "text '124.0000'"},
      {"ROUND: 123.4545, 2",
       [] { return TsqlRound(std::string("123.4545"), Type("decimal(7,4)"), 2); },
       "text '123.4500'"},
      {"ROUND: truncation 150.75, 0, 1",
       [] { return TsqlRound(std::string("150.75"), Type("decimal(5,2)"), 0, true); },
       "text '150.00'"},
      {"ROUND: rounding 150.75, 0",
       [] { return TsqlRound(std::string("150.75"), Type("decimal(5,2)"), 0); }, "text '151.00'"},
      {"ROUND: an int rounds in its own type",
       [] { return TsqlRound(int64_t{1234}, Type("int"), -2); }, "int 1200"},
      {"ROUND: beyond bigint overflows",
       [] { return TsqlRound(int64_t{INT64_MAX}, Type("bigint"), -1); },
       "error 8115: Arithmetic overflow error converting expression to data type bigint."},
      {"ABS: -1.0", [] { return TsqlAbs(std::string("-1.0"), Type("decimal(2,1)")); },
       "text '1.0'"},
      {"ABS: the smallest int overflows", [] { return TsqlAbs(int64_t{INT32_MIN}, Type("int")); },
       "error 8115: Arithmetic overflow error converting expression to data type int."},
      {"CEILING: 123.45", [] { return TsqlCeiling(std::string("123.45"), Type("decimal(5,2)")); },
       "text '124'"},
      {"CEILING: -123.45", [] { return TsqlCeiling(std::string("-123.45"), Type("decimal(5,2)")); },
       "text '-123'"},
      {"CEILING: $0.0 money", [] { return TsqlCeiling(std::string("0.0000"), Type("money")); },
       "text '0.0000'"},
      {"FLOOR: -123.45", [] { return TsqlFloor(std::string("-123.45"), Type("decimal(5,2)")); },
       "text '-124'"},
      {"FLOOR: 123.45 float", [] { return TsqlFloor(123.45, Type("float")); }, "float 123.000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(Outcome(c.run), c.expected);
  }
}

}  // namespace
}  // namespace impexp::ado::sqlite
