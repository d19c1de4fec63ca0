#pragma once
// Which columns of a row the imports carry into the target, and how two databases'
// values of such a column are compared.
#include <string_view>
#include <vector>

#include "platform/com/variant.h"
#include "transfer/import_plan.h"

namespace impexp::transfer {

// Plain columns that the import copies unchanged from the row of `kind`.
const std::vector<const char*>& CopiedColumns(RowKind kind);
// Columns the row construction adds to name what an id stood for (FDepNumber, FTaxName...).
const std::vector<const char*>& LinkColumns(RowKind kind);

// Whether a source value and a target value of `column` hold the same data:
// numbers by value, texts ignoring trailing blanks as the database compares them,
// and, for employee dates, an unset date equal to 1900-01-01 (the import stores both as NULL).
bool SameColumnValue(RowKind kind, std::string_view column, const com::Variant& source,
                     const com::Variant& target);

}  // namespace impexp::transfer
