#pragma once
// SQL Server's typing rules as plain functions over types: the type of a literal, of an
// operator's result, of CASE / COALESCE / UNION, of the built-in functions the embedded
// database runs. Each returns the result type or a TypeError with SQL Server's message.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ado/tsql/sql_type.h"
#include "platform/ado/tsql/syntax_tree.h"

namespace impexp::ado::tsql {

struct TypeError {
  int number = 0;  // SQL Server's message number
  std::string message;
};

using TypeResult = std::variant<SqlType, TypeError>;

// A literal (kNumber, kString, kMoney, kNull): 12 is int, 2147483648 decimal(10,0),
// 1.5 decimal(2,1), 1e3 float, $1.5 money, 'ab' varchar(2), N'ab' nvarchar(2).
SqlType TypeOfLiteral(const Node& literal);

// The result of `left op right` for op one of + - * / % (string + string concatenates).
TypeResult TypeOfArithmetic(std::string_view op, const SqlType& left, const SqlType& right);

// The type two values are compared in (=, <, IN, BETWEEN ...): the one of higher
// precedence; an error when SQL Server has no implicit conversion between them.
TypeResult TypeOfComparison(const SqlType& left, const SqlType& right);

// The result of values that meet in one column: CASE's results, COALESCE's arguments,
// the columns of a UNION. Decimals keep every integral digit and the largest scale.
TypeResult TypeOfCombination(const std::vector<SqlType>& types);

// The result of the built-in function `name` (any letter case) on arguments of `args`;
// TypeError 195 for a name that is no function the embedded database runs, and one
// numbered 0 ("not supported by the embedded database: POWER") for SQL Server's
// mathematical functions that it does not compute yet.
TypeResult TypeOfFunction(std::string_view name, const std::vector<SqlType>& args);

// True for the built-in functions the embedded database runs (any letter case); CAST
// and CONVERT are syntax of their own and not among them.
bool IsBuiltInFunction(std::string_view name);

// True when SQL Server converts `from` to `to` without a CAST.
bool ConvertsImplicitly(const SqlType& from, const SqlType& to);

}  // namespace impexp::ado::tsql
