#pragma once
// Row construction: from a list dictionary (a GetList result or a transfer file) to
// the import rows of a target payroll class, in the order in which the import methods
// can find what each row refers to.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impexp/recordset.h"
#include "impexp/references.h"
#include "impexp/tovan_dictionary.h"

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

// One row to send. Its values are not copied out of the exported recordsets: they are
// read from the source row (for tree rows merged with its detail row) when the row is
// sent. A row is valid while the plan it came from lives.
struct ImportRow {
  explicit ImportRow(RowKind row_kind) : kind(row_kind) {}

  RowKind kind;
  int64_t source_id = 0;    // the row's id in the source (0 when it has none)
  std::string key;          // natural key for people: number, name, or "table / grade"
  std::string parent_key;   // tree rows: the parent's number, empty at the top level
  int32_t item_class = 0;   // tree rows and properties: 2, 3 or 81
  std::string skip_reason;  // set: the row is not sent (e.g. an unresolved reference)
  std::vector<std::string> warnings;
  // An ancestor department that is not part of the class, sent as a tree node only: it
  // joins no payroll class in the target.
  bool parent_brought_along = false;

  // The row dictionary the import method is given: the source row's fields in their
  // order, then the detail row's fields the source row lacks, then the added values
  // (which replace a field of the same name).
  std::shared_ptr<tovan::Dictionary> Values() const;
  // One value of that dictionary without building it; Empty when the row has no such key.
  com::Variant Value(std::string_view name) const;
  // Adds (or replaces) a value that the source rows do not carry, such as the name of
  // what an id points at. The name is copied.
  void Add(std::string_view name, com::Variant value);
  // The row's name (FName) for people beside its key; empty when it has none or the key
  // already shows it (properties, reference codes).
  std::string Name() const;

  const ado::Recordset* source = nullptr;  // owned by the plan
  int64_t source_row = 0;
  const ado::Recordset* detail = nullptr;  // tree rows: the detail recordset, if any
  int64_t detail_row = -1;                 // -1: no detail row
  std::vector<std::pair<std::string, com::Variant>> added;
};

// The rows of a transfer, in sending order. A plan keeps, per row, only where the row's
// values are (its section and row numbers); the ImportRow itself is built each time it
// is asked for, so a plan stays small however many rows it holds and a caller holds one
// row at a time.
// Threads: a plan is not changed once built, and Row reads the source's recordsets by
// row number, never through their cursor, so any number of threads may read one plan at
// once (a rollout sends the same plan into several targets).
class ImportPlan {
 public:
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  RowKind KindAt(size_t i) const { return sections_[entries_[i].section].kind; }
  // Row `i` of the sending order, built from its source rows.
  ImportRow Row(size_t i) const;
  size_t CountOf(RowKind kind) const;

 private:
  friend class PlanBuilder;
  struct Section {
    RowKind kind;
    std::shared_ptr<const ado::Recordset> source, detail;
    std::function<void(ImportRow&)> finish;  // fills the key, ids and added values
    std::vector<std::string> warnings;       // every row of the section carries them
  };
  struct Entry {
    uint32_t section;
    int64_t source_row;
    int64_t detail_row;  // -1: none
  };
  std::vector<Section> sections_;
  std::vector<Entry> entries_;
  std::shared_ptr<const References> references_;  // what the sections' finish functions read
};

// Builds the rows for `target_class`. Only user-defined property descriptions ("F_"
// columns) of item classes 2, 3 and 81 take part. With `warn_unknown_columns` (a list
// read from a transfer file, which anyone may have edited), every row of a recordset
// with a column that is neither its table's nor a described property's carries a
// warning naming that column, whose values no import method writes.
ImportPlan BuildImportPlan(const tovan::Dictionary& list, const References& references,
                           int32_t target_class, bool warn_unknown_columns = false);

}  // namespace impexp::transfer
