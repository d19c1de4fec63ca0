/*
 * Finds the rows that exported rows point at by id and reads, from the source, the number or name
 * each id stands for. It also converts the resulting References to and from a dictionary of
 * recordsets. ReferenceCollector is fed one section at a time: Begin picks the id columns of that
 * section, Row adds each non-zero id to the matching set, and Read runs one query per non-empty
 * set and keeps the rows whose id was collected. CollectReferences drives a collector over every
 * recordset of a list. ReferencesToList and ReferencesFromList both walk kNameSets, so the same
 * keys are written and read back.
 */
#include "transfer/references.h"

#include <set>

#include "impexp/recordset.h"
#include "impexp/tovan_dictionary.h"

namespace impexp::transfer {

namespace {

using IdSet = std::set<int64_t>;

// A value of an id column that names something: non-zero, a whole number.
void KeepId(const com::Variant& v, IdSet& ids) {
  // Null and empty cells are skipped without trying a conversion.
  if (v.IsNull() || v.IsEmpty()) return;
  try {
    // A value ToInt32 cannot convert throws and is caught below, and zero is treated as no link at
    // all.
    int64_t id = v.ToInt32();
    if (id != 0) ids.insert(id);
  } catch (const std::exception&) {
    // A value that is no id refers to nothing.
  }
}

// Runs `sql` (id in column 0, keys after it) and keeps the rows whose id is wanted.
template <class Store>
void Lookup(ado::Connection& source, const IdSet& wanted, const std::string& sql, Store store) {
  // An empty set runs no query against the source.
  if (wanted.empty()) return;
  // The whole table is read and filtered here by the wanted set, rather than by an IN list in the
  // SQL.
  auto rs = source.Execute(sql);
  for (int64_t r = 0; r < rs->RecordCount(); ++r) {
    const com::Variant& id_value = rs->Value(r, 0);
    if (id_value.IsNull()) continue;
    int64_t id = id_value.ToInt32();
    // The store receives the recordset and the row, so it can read as many key columns as its
    // query returns.
    if (wanted.count(id)) store(id, *rs, r);
  }
}

std::string TextAt(const ado::Recordset& rs, int64_t row, size_t col) {
  const com::Variant& v = rs.Value(row, col);
  // A null key cell becomes an empty string rather than failing.
  return v.IsNull() ? std::string() : v.ToText();
}

using Names = std::map<int64_t, std::string>;

std::shared_ptr<ado::Recordset> NamesRecordset(const Names& names, const char* id_column,
                                               const char* key_column) {
  std::vector<com::Variant> values;
  // Names is a std::map, so the rows come out in ascending id order, two cells per row in field
  // order.
  for (const auto& [id, key] : names) {
    values.emplace_back(id);
    values.emplace_back(key);
  }
  return std::make_shared<ado::Recordset>(
      std::vector<ado::FieldInfo>{{id_column, ado::DataType::kInteger},
                                  {key_column, ado::DataType::kVarWChar}},
      std::move(values));
}

// Calls `fn(id, row)` for every row of recordset `key` whose first column is an id.
template <class Fn>
void ForEachIdRow(const tovan::Dictionary& list, std::string_view key, size_t min_columns, Fn fn) {
  auto rs = list.GetValue(key).AsObjectOf<ado::Recordset>();
  // A missing key, a value that is not a recordset, or fewer columns than the caller reads all
  // yield no rows.
  if (!rs || rs->Fields().size() < min_columns) return;
  for (int64_t r = 0; r < rs->RecordCount(); ++r) {
    try {
      fn(rs->Value(r, 0).ToInt32(), *rs, r);
    } catch (const std::exception&) {
      // A row without a usable id names nothing.
    }
  }
}

// Pairs each list key with the References member it fills, so both conversions stay in step.
// Employee groups are handled apart because they carry two texts, a number and a name.
const std::pair<const char*, Names References::*> kNameSets[] = {
    {"department", &References::department_numbers},
    {"bank", &References::bank_numbers},
    {"payroll_item", &References::payroll_items},
    {"tax_table", &References::tax_tables},
    {"tax_item", &References::tax_items},
    {"reference_type", &References::reference_types},
};

}  // namespace

std::shared_ptr<tovan::Dictionary> ReferencesToList(const References& references) {
  auto list = std::make_shared<tovan::Dictionary>();
  for (const auto& [key, member] : kNameSets)
    list->SetValue(key,
                   com::Variant(com::ObjectPtr(NamesRecordset(references.*member, "FID", "FKey"))));
  // Three cells per group, matching the FID, FNumber and FName fields below.
  std::vector<com::Variant> groups;
  for (const auto& [id, group] : references.employee_groups) {
    groups.emplace_back(id);
    groups.emplace_back(group.number);
    groups.emplace_back(group.name);
  }
  list->SetValue("employee_group",
                 com::Variant(com::ObjectPtr(std::make_shared<ado::Recordset>(
                     std::vector<ado::FieldInfo>{{"FID", ado::DataType::kInteger},
                                                 {"FNumber", ado::DataType::kVarWChar},
                                                 {"FName", ado::DataType::kVarWChar}},
                     std::move(groups)))));
  return list;
}

References ReferencesFromList(const tovan::Dictionary& list) {
  References references;
  for (const auto& name_set : kNameSets) {
    auto member = name_set.second;  // a plain variable: lambdas may not capture a binding
    ForEachIdRow(list, name_set.first, 2, [&](int64_t id, const ado::Recordset& rs, int64_t r) {
      (references.*member).emplace(id, TextAt(rs, r, 1));
    });
  }
  ForEachIdRow(list, "employee_group", 3, [&](int64_t id, const ado::Recordset& rs, int64_t r) {
    references.employee_groups.emplace(id, GroupKey{TextAt(rs, r, 1), TextAt(rs, r, 2)});
  });
  return references;
}

struct ReferenceCollector::IdSets {
  IdSet departments, banks, groups, payroll_items, tax_tables, tax_items, types;
};

ReferenceCollector::ReferenceCollector() : ids_(std::make_unique<IdSets>()) {}
ReferenceCollector::~ReferenceCollector() = default;

void ReferenceCollector::Begin(std::string_view section,
                               const std::vector<ado::FieldInfo>& fields) {
  IdSets& s = *ids_;
  // The columns of each section that hold ids of rows elsewhere.
  const struct {
    const char* section;
    const char* column;
    IdSet* ids;
  } kIdColumns[] = {
      {"Emp", "FItemDepID", &s.departments},     {"Emp", "FBankID", &s.banks},
      {"Emp", "FEmpGroupID", &s.groups},         {"Zero", "FZeroItemID", &s.payroll_items},
      {"Zero", "FLastItemID", &s.payroll_items}, {"TaxPaItemRef", "FItemID", &s.payroll_items},
      {"TaxPamaRef", "FTaxID", &s.tax_tables},   {"TaxInit", "FTaxID", &s.tax_tables},
      {"TaxPaItemRef", "FID", &s.tax_items},     {"TaxInit", "FIncomItemID", &s.tax_items},
      {"TaxInit", "FItemID", &s.tax_items},      {"ItemRef", "FType", &s.types},
  };
  // Columns of the previous section are dropped, so Row only ever feeds the sets of the current
  // section.
  columns_.clear();
  const std::string folded_section = tovan::FoldCase(section);
  // Section and column names match case-insensitively. A section not in the table gets no columns,
  // and a listed column missing from fields is skipped. Several columns can feed one set, for
  // example Zero's FZeroItemID and FLastItemID both feed payroll_items.
  for (const auto& c : kIdColumns) {
    if (tovan::FoldCase(c.section) != folded_section) continue;
    const std::string folded_column = tovan::FoldCase(c.column);
    for (size_t i = 0; i < fields.size(); ++i)
      if (tovan::FoldCase(fields[i].name) == folded_column) {
        // The stored pointer aims into *ids_, which the collector owns for its whole life, so it
        // stays valid across sections.
        columns_.emplace_back(i, c.ids);
        break;
      }
  }
}

void ReferenceCollector::Row(const com::Variant* values) {
  // values must be laid out like the fields given to the latest Begin, since the indexes recorded
  // there are used directly.
  for (const auto& [column, ids] : columns_) KeepId(values[column], *ids);
}

References ReferenceCollector::Read(ado::Connection& source) const {
  const IdSets& s = *ids_;
  References refs;
  // Builds a store that writes column 1 of each kept row into the given map.
  auto keep_text = [](std::map<int64_t, std::string>& into) {
    return [&into](int64_t id, const ado::Recordset& rs, int64_t r) {
      into.emplace(id, TextAt(rs, r, 1));
    };
  };
  Lookup(source, s.departments, "select FItemID, FNumber from t_PA_Item where FItemClassID=2",
         keep_text(refs.department_numbers));
  Lookup(source, s.banks, "select FItemID, FNumber from t_PA_Item where FItemClassID=81",
         keep_text(refs.bank_numbers));
  Lookup(source, s.groups, "select FItemRefID, FNumber, FName from t_PA_ItemRef where FType=90",
         [&](int64_t id, const ado::Recordset& rs, int64_t r) {
           refs.employee_groups.emplace(id, GroupKey{TextAt(rs, r, 1), TextAt(rs, r, 2)});
         });
  Lookup(source, s.payroll_items, "select FItemID, FItemName from t_PAItem",
         keep_text(refs.payroll_items));
  Lookup(source, s.tax_tables, "select FTaxID, FName from t_pa_TaxPama",
         keep_text(refs.tax_tables));
  Lookup(source, s.tax_items, "select FID, FName from t_pa_TaxPaItem", keep_text(refs.tax_items));
  Lookup(source, s.types, "select FTypeID, FName from t_Pa_ItemRefType",
         keep_text(refs.reference_types));
  return refs;
}

References CollectReferences(ado::Connection& source, const tovan::Dictionary& list) {
  ReferenceCollector collector;
  // Each recordset entry of the list is treated as a section named by its key, and other entries
  // are skipped.
  for (const auto& [key, value] : list.Entries()) {
    auto rs = value.AsObjectOf<ado::Recordset>();
    if (!rs) continue;
    collector.Begin(key, rs->Fields());
    std::vector<com::Variant> row;
    for (int64_t r = 0; r < rs->RecordCount(); ++r) {
      rs->ReadRow(r, row);
      collector.Row(row.data());
    }
  }
  // The source is queried only once, after every section has added its ids.
  return collector.Read(source);
}

}  // namespace impexp::transfer
