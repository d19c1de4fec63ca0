#pragma once
// SUM and AVG as SQL Server computes them over whole numbers, decimal and money: the
// total is exact (no binary floating point between the rows), the result has the type
// SQL Server gives it (SUM of decimal(p,s) is decimal(38,s), of money money, of int int;
// AVG of decimal(p,s) decimal(38,max(s,6)), of money money, of int int), and a total
// beyond that type is SQL Server's overflow error.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ado/sqlite/tsql_values/tsql_convert.h"

namespace impexp::ado::sqlite {

// The running total of one group. A zero-filled object is an empty total, so that it
// may live in memory the database zeroes for it.
class ExactTotal {
 public:
  // Adds a value of `type` (a whole number type, decimal, money or smallmoney); NULL
  // is left out, as the aggregates leave it out.
  void Add(const SqlValue& value, const TsqlType& type);
  // The same for a text value (as the database hands it over, not copied).
  void AddText(std::string_view text, const TsqlType& type);

  // The total in `result`, NULL when no value was added. Throws TsqlError 8115 when the
  // total does not fit `result`.
  SqlValue Sum(const TsqlType& result) const;
  // The total divided by the count of values in `result`: a decimal quotient rounded to
  // its scale, a money one cut at four places, a whole number one cut toward zero.
  SqlValue Average(const TsqlType& result) const;

 private:
  __extension__ using Int128 = __int128;

  void Start(const TsqlType& type);
  std::optional<Int128> Converted(const SqlValue& value, const TsqlType& type) const;
  void Accumulate(std::optional<Int128> units);
  ExactNumber Total() const;
  void Overflowed(const TsqlType& result) const;

  Int128 units_ = 0;       // the total in units of 10^-scale_
  int64_t count_ = 0;      // values added
  int scale_ = 0;          // of the values' type
  bool overflow_ = false;  // the total left the range of 38 digits
};

}  // namespace impexp::ado::sqlite
