#pragma once
// The request that GetList reads from its DictInfo: the payroll class, the sections
// wanted and their filters.
#include <cstdint>
#include <string>
#include <vector>

#include "impexp/exporting_sections.h"
#include "impexp/tovan_dictionary.h"

namespace impexp::exporting {

// The sections wanted, by the request keys of kSections.
struct ListRequest : SectionFlags {
  int32_t cls = 0;         // "ClsID"
  std::string dep_filter;  // "DepFilter", as read (untrimmed); read only when `dep`
  std::string emp_filter;  // "EmpFilter", as read (untrimmed); read only when `emp`

  // The keys of the sections asked for, in kSections order.
  std::vector<std::string> Sections() const;
};

// A section flag counts only when it holds the automation Boolean true (-1); the number
// 1 or a text does not. Throws what the conversions throw: a "ClsID" that is no whole
// number (13, 6), a filter that is Null (94).
ListRequest ReadListRequest(const tovan::Dictionary& DictInfo);

}  // namespace impexp::exporting
