#pragma once
// One meaning of "the same" for a source value and a target value, and for the keys of
// two rows: used by the transfer's present/different and by verify alike. Which columns
// each kind of row carries is in the table of row kinds (row_kinds.h).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "impexp/import_plan.h"
#include "impexp/variant.h"

namespace impexp::transfer {

// How a difference names the class membership of an employee that the target holds as
// deleted (the import never revives it, so the employee stays outside the class).
inline constexpr const char* kMembershipDeleted = "FIsDelete (membership of the class)";

// Whether a source value and a target value hold the same data, by their types: NULL
// only as NULL; whole numbers, money and decimals exactly (1.5 = 1.50, but .5807 is not
// .5800); a float by value; dates to the millisecond; texts as stored, byte for byte
// (trailing blanks and letter case count). A number stored in a text column (or the
// reverse) is compared as a number when the text reads as one.
bool SameValue(const com::Variant& a, const com::Variant& b);

// SameValue, and for the kind's unset dates (employee dates), an unset date equal to
// 1900-01-01 (the import stores both as NULL); for the kind's texts stored as one blank
// when NULL (a reference code's name), NULL equal to a text of blanks.
bool SameColumnValue(RowKind kind, std::string_view column, const com::Variant& source,
                     const com::Variant& target);

// The key under which the database matches a text: as a text column compares it (see
// ado::TextMatchKey). Two names or numbers that the import takes for one row have the
// same key.
std::string MatchKey(std::string_view text);

// A property's name as the import matches descriptions: blanks at both ends aside,
// otherwise as written.
std::string PropertyName(const com::Variant& name);

// The key under which the import finds a row's counterpart: its key columns matched as
// the database matches texts; a property by its item class and trimmed name, as the
// property import compares names. Empty when every key column is blank: such a row is
// never written. Two rows of one kind with the same key are one row to the import.
std::string MatchKeyOf(const ImportRow& row);
// The same for a row of `kind` whose values `value_of` gives (a target's row read apart).
std::string MatchKeyOf(RowKind kind, int32_t item_class,
                       const std::function<com::Variant(const char* column)>& value_of);

// Whether two links point at the same row: both NULL, both none (empty), or names the
// database takes for the same (MatchKey).
bool SameLink(const com::Variant& source_name, const com::Variant& target_name);

}  // namespace impexp::transfer
