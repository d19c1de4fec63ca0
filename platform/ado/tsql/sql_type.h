#pragma once
// SQL Server's data types as the front-end reasons about them: each expression's static
// type, its precedence when two types meet, and the text code ("decimal(5,2)",
// "nvarchar(10)") by which the driver's value functions name it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/ado/tsql/syntax_tree.h"

namespace impexp::ado::tsql {

// In rising data type precedence, as SQL Server ranks them: where two types meet, the
// value of the lower one is converted to the higher one. kNull (an untyped NULL) ranks
// below all; kBoolean is a condition's value, not a data type a column may have.
enum class TypeKind {
  kNull,
  kBoolean,
  kChar,
  kVarChar,
  kNChar,
  kNVarChar,
  kBit,
  kTinyInt,
  kSmallInt,
  kInt,
  kBigInt,
  kSmallMoney,
  kMoney,
  kDecimal,
  kReal,
  kFloat,
  kDate,
  kSmallDateTime,
  kDateTime,
};

inline constexpr int kMaxLength = -1;  // `length` of varchar(max), nvarchar(max)
inline constexpr int kMaxPrecision = 38;

struct SqlType {
  TypeKind kind = TypeKind::kNull;
  int precision = 0;  // kDecimal: digits
  int scale = 0;      // kDecimal: of them after the point
  int length = 0;     // character types: characters (UTF-16 units), or kMaxLength
  // text, ntext: varchar(max) and nvarchar(max) in what they hold, but SQL Server neither
  // compares nor sorts them (Msg 402, 306).
  bool large_object = false;

  friend bool operator==(const SqlType&, const SqlType&) = default;
};

SqlType Decimal(int precision, int scale);
SqlType Text(TypeKind kind, int length);
inline SqlType Simple(TypeKind kind) { return SqlType{kind}; }

bool IsCharacter(TypeKind kind);
bool IsUnicode(TypeKind kind);      // nchar, nvarchar
bool IsExactNumber(TypeKind kind);  // bit ... decimal
bool IsInteger(TypeKind kind);      // bit, tinyint, smallint, int, bigint
bool IsNumber(TypeKind kind);       // exact or approximate
bool IsDateTime(TypeKind kind);

// The precision and scale an exact number takes where it meets a decimal (int is
// decimal(10,0), money decimal(19,4)).
SqlType AsDecimal(const SqlType& type);

// The type of higher precedence; of two character types, the higher kind with the
// longer length.
SqlType HigherPrecedence(const SqlType& a, const SqlType& b);

// The type code the driver's functions take: "int", "decimal(5,2)", "nvarchar(max)".
std::string TypeCode(const SqlType& type);

// The type's name alone, as messages name it: "decimal", "nvarchar".
std::string TypeName(const SqlType& type);

// The type a kDataType node names ("varchar" alone is varchar(1) in a declaration and
// varchar(30) in CAST/CONVERT: `default_length`); nullopt for a name SQL Server does
// not know or the front-end does not support. `error` receives why, `number` SQL
// Server's message number for it (2715, 1001, 131, 2750, 183; 0 for words of our own).
std::optional<SqlType> TypeOfDataType(const Node& data_type, int default_length, std::string* error,
                                      int* number = nullptr);

// The type of a column as the database declares it ("NVARCHAR(80)", "DATETIME TEXT",
// "MONEY TEXT", "DECIMAL TEXT(18,4)", "INTEGER"); a type it cannot tell is nvarchar(max),
// which lets every value through as text.
SqlType TypeOfDeclaredColumn(std::string_view declared);

}  // namespace impexp::ado::tsql
