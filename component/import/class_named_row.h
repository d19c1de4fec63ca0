#pragma once
// The work shared by the twin imports of a named row of a payroll class: tax rate
// tables (t_pa_TaxPama) and tax items (t_pa_TaxPaItem).
#include <string_view>

#include "component/import/import_frame.h"
#include "impexp/tovan_dictionary.h"

namespace impexp::importing {

// Reads "FClsID" (a whole number) and "FName"; a blank name leaves by the guard.
// Otherwise sends one conditional insert into `table` and sets the result to True,
// whether or not the row was there already.
Exit SaveClassNamedRow(ImportWork<bool>& w, const tovan::Dictionary& Dict, std::string_view table);

}  // namespace impexp::importing
