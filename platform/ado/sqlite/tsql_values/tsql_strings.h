#pragma once
// SQL Server's string functions on UTF-8 texts, with lengths and positions counted in
// UTF-16 units as nvarchar counts them (a character outside the Basic Multilingual
// Plane is two), and matching under the database collation (case- and
// width-insensitive, accent-sensitive). Positions are 1-based as in T-SQL.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace impexp::ado::sqlite {

// UPPER and LOWER: Unicode case mapping, one character to one.
std::string TsqlUpper(std::string_view text);
std::string TsqlLower(std::string_view text);
// LEN: UTF-16 units without the trailing blanks.
int64_t TsqlLen(std::string_view text);
// LEFT and RIGHT; a negative count throws 537 / 536 as SQL Server does.
std::string TsqlLeft(std::string_view text, int64_t count);
std::string TsqlRight(std::string_view text, int64_t count);
// SUBSTRING: the units from `start` (may be below 1) for `length`; a negative length
// throws 537.
std::string TsqlSubstring(std::string_view text, int64_t start, int64_t length);
// CHARINDEX: the position of `find` in `text` at or after `start`, 0 when absent.
int64_t TsqlCharIndex(std::string_view find, std::string_view text, int64_t start = 1);
std::string TsqlReplace(std::string_view text, std::string_view find, std::string_view with);
// REPLICATE, SPACE and STUFF return NULL (nullopt) for a negative count or a start
// outside the text, as SQL Server does; REPLICATE and SPACE stop at 8,000 units, as
// a result that is not of a max type stops at 8,000 bytes.
std::optional<std::string> TsqlReplicate(std::string_view text, int64_t count);
std::optional<std::string> TsqlSpace(int64_t count);
std::optional<std::string> TsqlStuff(std::string_view text, int64_t start, int64_t length,
                                     std::string_view insert);
std::string TsqlLtrim(std::string_view text);
std::string TsqlRtrim(std::string_view text);
std::string TsqlReverse(std::string_view text);
// STR: `value` rounded to `decimals` (at most 16) places, right-aligned in `length`
// characters; '*' * length when the whole part does not fit. NULL when length is not
// positive.
std::optional<std::string> TsqlStr(double value, int64_t length = 10, int64_t decimals = 0);

}  // namespace impexp::ado::sqlite
