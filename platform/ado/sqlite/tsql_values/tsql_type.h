#pragma once
// The SQL Server data types that values are converted between, named by the text
// codes the statement translator passes to the SQL functions ("int", "decimal(9,2)",
// "nvarchar(20)", "varchar(max)"), and the errors that converting and computing
// raise with SQL Server's numbers and messages.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace impexp::ado::sqlite {

enum class TsqlKind {
  kTinyInt,
  kSmallInt,
  kInt,
  kBigInt,
  kBit,
  kDecimal,
  kMoney,
  kSmallMoney,
  kFloat,
  kReal,
  kDateTime,
  kSmallDateTime,
  kDate,
  kChar,
  kVarChar,
  kNChar,
  kNVarChar,
};

struct TsqlType {
  TsqlKind kind = TsqlKind::kInt;
  int precision = 0;  // decimal: digits; money 19, smallmoney 10
  int scale = 0;      // decimal: decimals; money, smallmoney: 4
  int length = 0;     // character types: the declared length, 0 for max

  bool IsWholeNumber() const;  // tinyint .. bigint (not bit)
  bool IsExact() const;        // decimal, money, smallmoney
  bool IsFloat() const;        // float, real
  bool IsDate() const;         // datetime, smalldatetime, date
  bool IsText() const;         // char, varchar, nchar, nvarchar
  bool IsUnicode() const;      // nchar, nvarchar
  // The name SQL Server's messages use: "int", "numeric", "nvarchar", "datetime".
  std::string_view MessageName() const;
};

// nullopt for a code that names no supported type.
std::optional<TsqlType> ParseTsqlType(std::string_view code);

// An error SQL Server raises, with its number and its message text.
class TsqlError : public std::runtime_error {
 public:
  TsqlError(int number, const std::string& message)
      : std::runtime_error(message), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

// An error SQL Server raises as the driver's SQL functions hand it to SQLite, whose
// function errors are text only: the number in front of the message, "Msg 8134: Divide
// by zero error encountered." (as the sqlite3 shell shows it). The drivers read the
// number back out (ReadNumberedMessage) and show the message alone.
std::string NumberedMessage(int number, std::string_view message);

struct NumberedMessageParts {
  int number = 0;            // 0 when the text carries no number
  std::string_view message;  // the text without the number
};
NumberedMessageParts ReadNumberedMessage(std::string_view text);

// 8115: "Arithmetic overflow error converting <what> to data type <type>."
[[noreturn]] void ThrowOverflow(std::string_view what, const TsqlType& to);

}  // namespace impexp::ado::sqlite
