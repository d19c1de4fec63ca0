#pragma once
// How SQL Server compares, matches and converts values, as plain functions: the
// SQLite collations, LIKE and the column rules are thin wrappers around these.
// Internal to the SQLite driver and its loadable extension; needs no SQLite header.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace impexp::ado::sqlite {

// Text order of a case-insensitive SQL Server collation: ASCII letter case and
// trailing blanks do not count; every other byte compares as it is (so Chinese text
// compares by its UTF-8 bytes). Returns <0, 0 or >0.
int CompareTsqlText(std::string_view a, std::string_view b);

// T-SQL LIKE: % (any run), _ (one character), [abc], [a-f], [^...] (one character in or
// not in the set; [_] is a literal underscore), `escape` (when given) makes the next
// character literal. ASCII letter case does not count; trailing blanks do.
bool TsqlLike(std::string_view pattern, std::string_view value,
              std::optional<char32_t> escape = std::nullopt);

// The stored form "YYYY-MM-DD HH:MM:SS.fff" of a text written into a datetime column:
// an empty (or all-blank) text is 1900-01-01 00:00:00.000, as on SQL Server;
// nullopt when the text is no date.
std::optional<std::string> CanonicalDateText(std::string_view text);

// Order of a datetime column: both sides as dates (CanonicalDateText), so that
// '1900-01-01' equals a stored 1900-01-01 00:00:00.000; texts that are no date sort
// by their bytes.
int CompareTsqlDate(std::string_view a, std::string_view b);

// What a declared column type means for the driver: the stored value's kind and the
// recordset type it reads back as.
enum class ColumnKind {
  kNone,      // no declared type (an expression): read by storage class
  kInteger,   // int, integer, smallint, tinyint
  kBigInt,    // bigint
  kBit,       // bit: 0 or 1, read as a Boolean
  kFloat,     // float, real, double
  kMoney,     // money, smallmoney: four decimals
  kDecimal,   // decimal(p,s), numeric(p,s): `scale` decimals
  kDateTime,  // datetime, smalldatetime, date, stored as text
  kText,      // char, varchar, nchar, nvarchar, text, ntext; `length` 0 when unlimited
  kOther,     // anything else: read by storage class
};

struct ColumnType {
  ColumnKind kind = ColumnKind::kNone;
  int length = 0;  // kText: the declared length, 0 for max/text/ntext
  int scale = 0;   // kDecimal: decimals; kMoney: 4
};

// Classifies a declared type as SQLite reports it ("NVARCHAR(80) COLLATE ..." is not
// part of it; "DATETIME TEXT", "INT", "DECIMAL(18,4)").
ColumnType ClassifyDeclaredType(std::string_view declared_type);

// Whole-number and decimal text as SQL Server converts it from a character string:
// blanks around the number are allowed, an empty text is 0. nullopt when not a number.
std::optional<int64_t> ParseTsqlInteger(std::string_view text);
std::optional<double> ParseTsqlFloat(std::string_view text);

}  // namespace impexp::ado::sqlite
