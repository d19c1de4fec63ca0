#pragma once
// What each kind of row is, in one table that the plan, the engine, verify, the report
// and the page read: the sections it comes from, the import method that writes it, its
// key, copied and link columns, how its target row is read, why the import stops it.
// A new kind is one row of the table (row_kinds.cpp) and the functions it names.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "component/frame/c_data_source.h"
#include "component/frame/c_parse.h"
#include "impexp/import_plan.h"
#include "impexp/pa_imp_exp_update.h"
#include "impexp/service_object.h"
#include "impexp/tovan_dictionary.h"
#include "impexp/variant.h"
#include "transfer/references.h"
#include "transfer/target_probe.h"

namespace impexp::transfer {

// A link of a row to another row: the row construction names what the source's id
// pointed at (`name_column`: a number or a name); the import looks that up and writes
// the target's id into `id_column`.
struct RowLink {
  const char* name_column;
  const char* id_column;
  RowKind points_at;
  bool compared;  // a copied link: present/different and verify compare what it points at
  bool in_key;    // the row's key names the row it points at
  bool warned;    // a created row whose link finds nothing in the target is warned about
};

// How rows of a kind are found by what links name them.
struct LinkLookup {
  const char* name_column = nullptr;  // the column that a link's name matches
  const char* name_by_id = nullptr;   // + id: that column, as N, of the row with the id
  const char* id_by_name = nullptr;   // + quoted name + "'": the id of the row of that name
};

// The import method of a kind: exactly one of the three is set.
struct ImportMethod {
  using Plain = bool (importing::PaImpExpUpdate::*)(std::string_view, const tovan::Dictionary&);
  // Tree rows: the method also takes the item class's property column mappings.
  using WithColumns = bool (importing::PaImpExpUpdate::*)(std::string_view,
                                                          const tovan::Dictionary&,
                                                          std::string_view);
  // Property descriptions: answers the mapping of the column it made ("" when none).
  using AddsColumn = std::string (importing::PaImpExpUpdate::*)(std::string_view,
                                                                const tovan::Dictionary&);
  Plain plain = nullptr;
  WithColumns with_columns = nullptr;
  AddsColumn adds_column = nullptr;
};

// How a row's key is matched with its counterpart's.
enum class KeyMatch {
  kCollation,        // the key columns, as the database compares texts
  kTrimmedPerClass,  // the item class and the name trimmed of blanks (property descriptions)
};

// Fills a planned row when it is sent: its key, ids, the names of what its ids point
// at (from `references`), skip reasons and warnings; `target_class` is the class written.
using RowFinisher = void (*)(ImportRow& row, const References& references,
                             const com::Variant& target_class);
// Reads a bare row (values only) and says whether it takes part.
using RowFilter = bool (*)(const ImportRow& row);
// The target's row of a row the import found already there (`values` is the row sent,
// `target_id` the import's outcome id), or nullptr when it cannot be read.
struct RowKindInfo;
using TargetRowReader = std::shared_ptr<tovan::Dictionary> (*)(TargetProbe& probe,
                                                               const RowKindInfo& kind,
                                                               const tovan::Dictionary& values,
                                                               int64_t target_id);

struct RowKindInfo {
  RowKind kind = RowKind::kProperty;
  const char* name = nullptr;     // for reports and the page: "department"
  const char* request = nullptr;  // the request key of the section that exports it ("Dep")
  const char* list = nullptr;     // the key of its rows in the exported list ("DepItem")
  // Tree rows: the list key of the detail rows, merged into each node by FItemID, and
  // the detail table of the target; nullptr for other kinds.
  const char* detail_list = nullptr;
  const char* detail_table = nullptr;
  int32_t item_class = 0;  // tree rows: the item class of their nodes; 0 for other kinds
  // Tree rows: the list keys of the nodes above the class's rows that are not part of the
  // class, when the export brought them (and their detail rows); sent as nodes only.
  const char* ancestors_list = nullptr;
  const char* ancestors_detail_list = nullptr;
  ImportMethod import = {};
  std::vector<const char*> key_columns = {};
  KeyMatch key_match = KeyMatch::kCollation;
  std::vector<const char*> copied_columns = {};
  std::vector<RowLink> links = {};
  LinkLookup lookup = {};  // for kinds that links point at
  // Why the import stopped a row at its guard (blank key, unknown parent row): `{}`
  // stands for the value of `guard_column`.
  const char* guard_reason = nullptr;
  const char* guard_column = nullptr;
  // Employee dates: a date left unset and 1900-01-01 are both stored as NULL.
  std::vector<const char*> unset_dates = {};
  // Texts that the import stores as one blank when they are NULL, and matches as the
  // database compares texts (trailing blanks aside): NULL and blanks are the same there.
  std::vector<const char*> blank_for_null = {};
  // The import finds an existing row among all the rows of the target (of every class,
  // of every type), by its key columns: the statement reading them all; nullptr when it
  // looks within the class's rows.
  const char* every_row_sql = nullptr;
  // Whether the class membership of a row is checked: a membership the target holds
  // as deleted is never revived, so the row stays outside the class.
  bool membership_checked = false;
  RowFinisher finish = nullptr;  // nullptr: nothing more than the tree's common values
  RowFilter keep = nullptr;      // nullptr: every row
  TargetRowReader target_row = nullptr;

  bool tree() const { return detail_table != nullptr; }
};

// Every kind, in the order a transfer sends them (the order of RowKind).
const std::vector<RowKindInfo>& RowKinds();
const RowKindInfo& KindOf(RowKind kind);

// Why a row stopped at the import's guard, for the row `values`.
std::string GuardReason(const RowKindInfo& kind, const tovan::Dictionary& values);

}  // namespace impexp::transfer
