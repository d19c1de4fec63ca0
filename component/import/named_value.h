#pragma once
// Conversions of one named value: a row's value under its key, or a lookup result's
// value under its field name. A value that does not convert fails the call with the
// conversion's own error number and source; only the description gains the name and
// the value, so that a failed row says which value it was: "Type mismatch: FClsID = 'abc'".
// Row values are payroll data, never connection secrets, so the value is shown.
#include <cstdint>
#include <string>
#include <string_view>

#include "impexp/tovan_dictionary.h"
#include "impexp/variant.h"

namespace impexp::importing {

// `value` as Variant::ToInt32, ToInt16 and ToText convert it.
int32_t WholeValue(std::string_view key, const com::Variant& value);
int16_t SmallWholeValue(std::string_view key, const com::Variant& value);
std::string TextValue(std::string_view key, const com::Variant& value);

// The row's value under `key` (`fallback` when absent, Empty unless given), converted.
int32_t RowWhole(const tovan::Dictionary& row, std::string_view key,
                 const com::Variant& fallback = com::Variant());
std::string RowText(const tovan::Dictionary& row, std::string_view key,
                    const com::Variant& fallback);

// How a value is shown in a message: texts between apostrophes (cut after 60 bytes),
// numbers and dates as written, Null, Empty and objects by name.
std::string ValueForMessage(const com::Variant& value);

}  // namespace impexp::importing
