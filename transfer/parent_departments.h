#pragma once
// The ancestor departments a class's rows hang under but that are not part of the class:
// read from the source so that a transfer can bring them as tree nodes only.
#include <memory>
#include <string>
#include <vector>

#include "impexp/recordset.h"
#include "impexp/references.h"
#include "impexp/tovan_dictionary.h"
#include "platform/ado/connection.h"

namespace impexp::transfer {

// The list keys the ancestors are kept under, beside "DepItem" and "Dep" (in a transfer
// file as well).
inline constexpr const char* kParentDepartmentItems = "DepParentItem";
inline constexpr const char* kParentDepartments = "DepParent";

// Their t_PA_Item rows and t_pa_Department rows; both null when none is needed.
struct ParentDepartmentRows {
  std::shared_ptr<ado::Recordset> items, details;
};

// The departments of `source` above the class's departments (`class_numbers`, the
// numbers of its "DepItem" rows) in the number path, and those an employee links to
// (`references`) with those above them, that are not among `class_numbers`. Numbers the
// source lacks are left out.
ParentDepartmentRows ReadParentDepartments(ado::Connection& source,
                                           const std::vector<std::string>& class_numbers,
                                           const References& references);

// The same for a GetList result, added to it under the keys above.
void AddParentDepartments(ado::Connection& source, const References& references,
                          tovan::Dictionary& list);

}  // namespace impexp::transfer
