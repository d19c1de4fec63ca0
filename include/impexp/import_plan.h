#pragma once
// Row construction: from a list dictionary (a GetList result or a transfer file) to
// the import rows of a target payroll class, in the order in which the import methods
// can find what each row refers to.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "impexp/dictionary.h"
#include "impexp/references.h"

namespace impexp::transfer {

// The kinds of rows, in the order a transfer sends them.
enum class RowKind {
  kProperty,
  kReferenceType,
  kReferenceCode,
  kBank,
  kDepartment,
  kEmployee,
  kPayrollItem,
  kFormula,
  kZeroSet,
  kTaxTable,
  kTaxBracket,
  kTaxItem,
  kTaxItemMember,
  kTaxInit,
};
inline constexpr int kRowKindCount = 14;

// "property", "reference type", ... for reports.
const char* RowKindName(RowKind kind);

struct ImportRow {
  explicit ImportRow(RowKind row_kind) : kind(row_kind) {}

  RowKind kind;
  int64_t source_id = 0;   // the row's id in the source (0 when it has none)
  std::string key;         // natural key for people: number, name, or "table / grade"
  std::string parent_key;  // tree rows: the parent's number, empty at the top level
  int32_t item_class = 0;  // tree rows and properties: 2, 3 or 81
  std::shared_ptr<tovan::Dictionary> dict;
  std::string skip_reason;  // set: the row is not sent (e.g. an unresolved reference)
  std::vector<std::string> warnings;
};

struct ImportPlan {
  std::vector<ImportRow> rows;  // already in sending order
  size_t CountOf(RowKind kind) const;
};

// Builds the rows for `target_class`. Only user-defined property descriptions ("F_"
// columns) of item classes 2, 3 and 81 take part.
ImportPlan BuildImportPlan(const tovan::Dictionary& list, const References& references,
                           int32_t target_class);

}  // namespace impexp::transfer
