#include "transfer/import_plan.h"

#include <algorithm>
#include <functional>
#include <map>

#include "platform/ado/recordset.h"

namespace impexp::transfer {

namespace {

using com::Variant;

std::shared_ptr<ado::Recordset> Section(const tovan::Dictionary& list, std::string_view key) {
  return list.GetValue(key).AsObjectOf<ado::Recordset>();
}

// Copies row `r` of `rs` into `dict`; existing keys are kept unless `overwrite`.
void CopyRow(const ado::Recordset& rs, int64_t r, tovan::Dictionary& dict, bool overwrite = true) {
  for (size_t c = 0; c < rs.Fields().size(); ++c)
    if (overwrite || !dict.Exists(rs.Fields()[c].name))
      dict.SetValue(rs.Fields()[c].name, rs.Value(r, c));
}

std::string Text(const tovan::Dictionary& d, std::string_view key) {
  const Variant& v = d.GetValue(key);
  if (v.IsNull() || v.IsEmpty()) return {};
  return v.type() == com::VarType::kObject ? std::string() : v.ToText();
}

int64_t Id(const tovan::Dictionary& d, std::string_view key) {
  try {
    return d.GetValue(key).ToInt32();
  } catch (const std::exception&) {
    return 0;
  }
}

// The name an id of the row stands for: NULL when the id is NULL, so the import writes
// NULL; empty text when it stands for nothing known.
Variant NameOrNull(const tovan::Dictionary& d, std::string_view id_key, const std::string* name) {
  if (d.GetValue(id_key).IsNull()) return Variant::Null();
  return Variant(name ? *name : std::string());
}

// Each row of `key` as its own dictionary.
template <class Fn>
void ForEachRow(const tovan::Dictionary& list, std::string_view key, Fn fn) {
  auto rs = Section(list, key);
  if (!rs) return;
  for (int64_t r = 0; r < rs->RecordCount(); ++r) {
    auto dict = std::make_shared<tovan::Dictionary>();
    CopyRow(*rs, r, *dict);
    fn(dict);
  }
}

// Looks `id` up in `names`; empty text with a reason when it is unknown.
template <class Map>
const typename Map::mapped_type* Resolve(const Map& names, int64_t id) {
  auto it = names.find(id);
  return it == names.end() ? nullptr : &it->second;
}

std::string ParentOf(const std::string& number) {
  size_t dot = number.rfind('.');
  return dot == std::string::npos ? std::string() : number.substr(0, dot);
}

// Tree rows: each node merged with its detail row, sorted so that a parent number
// (a prefix) always comes before its children.
void AddTree(const tovan::Dictionary& list, std::string_view item_key, std::string_view detail_key,
             RowKind kind, int32_t item_class, int32_t target_class, std::vector<ImportRow>& out,
             const std::function<void(ImportRow&)>& finish = {}) {
  std::map<int64_t, int64_t> detail_rows;
  auto detail = Section(list, detail_key);
  if (detail)
    if (auto col = detail->FindField("FItemID"))
      for (int64_t r = 0; r < detail->RecordCount(); ++r)
        detail_rows.emplace(detail->Value(r, *col).IsNull() ? 0 : detail->Value(r, *col).ToInt32(),
                            r);
  std::vector<ImportRow> rows;
  ForEachRow(list, item_key, [&](std::shared_ptr<tovan::Dictionary> dict) {
    ImportRow row(kind);
    row.source_id = Id(*dict, "FItemID");
    row.key = Text(*dict, "FNumber");
    row.parent_key = ParentOf(row.key);
    row.item_class = item_class;
    auto it = detail_rows.find(row.source_id);
    if (it != detail_rows.end()) CopyRow(*detail, it->second, *dict, /*overwrite=*/false);
    dict->SetValue("FClsID", Variant(target_class));
    row.dict = std::move(dict);
    if (finish) finish(row);
    rows.push_back(std::move(row));
  });
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ImportRow& a, const ImportRow& b) { return a.key < b.key; });
  for (auto& r : rows) out.push_back(std::move(r));
}

}  // namespace

const char* RowKindName(RowKind kind) {
  switch (kind) {
    case RowKind::kProperty:
      return "property";
    case RowKind::kReferenceType:
      return "reference type";
    case RowKind::kReferenceCode:
      return "reference code";
    case RowKind::kBank:
      return "bank";
    case RowKind::kDepartment:
      return "department";
    case RowKind::kEmployee:
      return "employee";
    case RowKind::kPayrollItem:
      return "payroll item";
    case RowKind::kFormula:
      return "formula";
    case RowKind::kZeroSet:
      return "zero-setting rule";
    case RowKind::kTaxTable:
      return "tax rate table";
    case RowKind::kTaxBracket:
      return "tax bracket";
    case RowKind::kTaxItem:
      return "tax item";
    case RowKind::kTaxItemMember:
      return "tax item member";
    case RowKind::kTaxInit:
      return "tax initialisation";
  }
  return "?";
}

size_t ImportPlan::CountOf(RowKind kind) const {
  return static_cast<size_t>(std::count_if(rows.begin(), rows.end(),
                                           [kind](const ImportRow& r) { return r.kind == kind; }));
}

ImportPlan BuildImportPlan(const tovan::Dictionary& list, const References& refs,
                           int32_t target_class) {
  ImportPlan plan;
  auto& out = plan.rows;
  const Variant cls(target_class);

  ForEachRow(list, "ItemPropDesc", [&](std::shared_ptr<tovan::Dictionary> d) {
    int64_t item_class = Id(*d, "FItemClassID");
    std::string column = Text(*d, "FSQLColumnName");
    if (item_class != 2 && item_class != 3 && item_class != 81) return;
    if (column.size() < 2 || column[0] != 'F' || column[1] != '_') return;
    ImportRow row(RowKind::kProperty);
    row.source_id = Id(*d, "FPropID");
    row.item_class = static_cast<int32_t>(item_class);
    row.key = std::to_string(item_class) + " / " + Text(*d, "FName");
    row.dict = std::move(d);
    out.push_back(std::move(row));
  });

  ForEachRow(list, "ItemRefType", [&](std::shared_ptr<tovan::Dictionary> d) {
    ImportRow row(RowKind::kReferenceType);
    row.source_id = Id(*d, "FTypeID");
    row.key = Text(*d, "FName");
    row.dict = std::move(d);
    out.push_back(std::move(row));
  });
  ForEachRow(list, "ItemRef", [&](std::shared_ptr<tovan::Dictionary> d) {
    ImportRow row(RowKind::kReferenceCode);
    row.source_id = Id(*d, "FItemRefID");
    int64_t type = Id(*d, "FType");
    const std::string* type_name = Resolve(refs.reference_types, type);
    row.key = (type_name ? *type_name : std::to_string(type)) + " / " + Text(*d, "FNumber");
    if (type_name)
      d->SetValue("FTypeName", Variant(*type_name));
    else
      row.skip_reason = "reference type " + std::to_string(type) + " is unknown in the source";
    row.dict = std::move(d);
    out.push_back(std::move(row));
  });

  AddTree(list, "BankItem", "Bank", RowKind::kBank, 81, target_class, out);
  AddTree(list, "DepItem", "Dep", RowKind::kDepartment, 2, target_class, out);
  AddTree(list, "EmpItem", "Emp", RowKind::kEmployee, 3, target_class, out, [&](ImportRow& row) {
    tovan::Dictionary& d = *row.dict;
    // A link that is NULL in the source travels as a NULL key and is written NULL.
    auto link = [&](const char* id_key, const auto& names, const char* what, auto set) {
      if (d.GetValue(id_key).IsNull()) return set(nullptr, true);
      int64_t id = Id(d, id_key);
      if (id == 0) return set(nullptr, false);
      auto found = Resolve(names, id);
      if (!found)
        row.warnings.push_back(std::string(what) + " id " + std::to_string(id) +
                               " is unknown in the source; written as none");
      set(found, false);
    };
    auto key = [](const std::string* n, bool null) {
      return null ? Variant::Null() : Variant(n ? *n : std::string());
    };
    link("FEmpGroupID", refs.employee_groups, "employee group", [&](const GroupKey* g, bool null) {
      d.SetValue("FGroupName", key(g ? &g->name : nullptr, null));
      d.SetValue("FGroupNumber", key(g ? &g->number : nullptr, null));
    });
    link("FItemDepID", refs.department_numbers, "department",
         [&](const std::string* n, bool null) { d.SetValue("FDepNumber", key(n, null)); });
    link("FBankID", refs.bank_numbers, "bank",
         [&](const std::string* n, bool null) { d.SetValue("FBankNumber", key(n, null)); });
  });

  ForEachRow(list, "PaItem", [&](std::shared_ptr<tovan::Dictionary> d) {
    ImportRow row(RowKind::kPayrollItem);
    row.source_id = Id(*d, "FItemID");
    row.key = Text(*d, "FItemName");
    d->SetValue("FClsID", cls);
    row.dict = std::move(d);
    out.push_back(std::move(row));
  });
  ForEachRow(list, "Formula", [&](std::shared_ptr<tovan::Dictionary> d) {
    ImportRow row(RowKind::kFormula);
    row.key = Text(*d, "FForName");
    d->SetValue("FClsID", cls);
    row.dict = std::move(d);
    out.push_back(std::move(row));
  });
  ForEachRow(list, "Zero", [&](std::shared_ptr<tovan::Dictionary> d) {
    ImportRow row(RowKind::kZeroSet);
    const std::string* zero = Resolve(refs.payroll_items, Id(*d, "FZeroItemID"));
    const std::string* last = Resolve(refs.payroll_items, Id(*d, "FLastItemID"));
    d->SetValue("FZeroName", NameOrNull(*d, "FZeroItemID", zero));
    d->SetValue("FLastName", NameOrNull(*d, "FLastItemID", last));
    if (!zero && !last) row.skip_reason = "neither payroll item of the rule is known in the source";
    row.key = (zero ? *zero : std::string("?")) + " / " + (last ? *last : std::string("?"));
    d->SetValue("FClsID", cls);
    row.dict = std::move(d);
    out.push_back(std::move(row));
  });

  ForEachRow(list, "TaxPama", [&](std::shared_ptr<tovan::Dictionary> d) {
    ImportRow row(RowKind::kTaxTable);
    row.source_id = Id(*d, "FTaxID");
    row.key = Text(*d, "FName");
    d->SetValue("FClsID", cls);
    row.dict = std::move(d);
    out.push_back(std::move(row));
  });
  ForEachRow(list, "TaxPamaRef", [&](std::shared_ptr<tovan::Dictionary> d) {
    ImportRow row(RowKind::kTaxBracket);
    int64_t tax_id = Id(*d, "FTaxID");
    const std::string* table = Resolve(refs.tax_tables, tax_id);
    row.key = (table ? *table : std::to_string(tax_id)) + " / " + Text(*d, "FDegree");
    if (table)
      d->SetValue("FTaxName", Variant(*table));
    else
      row.skip_reason = "tax rate table " + std::to_string(tax_id) + " is unknown in the source";
    d->SetValue("FClsID", cls);
    row.dict = std::move(d);
    out.push_back(std::move(row));
  });
  ForEachRow(list, "TaxPaItem", [&](std::shared_ptr<tovan::Dictionary> d) {
    ImportRow row(RowKind::kTaxItem);
    row.source_id = Id(*d, "FID");
    row.key = Text(*d, "FName");
    d->SetValue("FClsID", cls);
    row.dict = std::move(d);
    out.push_back(std::move(row));
  });
  ForEachRow(list, "TaxPaItemRef", [&](std::shared_ptr<tovan::Dictionary> d) {
    ImportRow row(RowKind::kTaxItemMember);
    const std::string* item = Resolve(refs.tax_items, Id(*d, "FID"));
    const std::string* payroll = Resolve(refs.payroll_items, Id(*d, "FItemID"));
    d->SetValue("FName", Variant(item ? *item : std::string()));
    d->SetValue("FItemName", Variant(payroll ? *payroll : std::string()));
    row.key = (item ? *item : std::string("?")) + " / " + (payroll ? *payroll : std::string("?"));
    if (!item && !payroll) row.skip_reason = "neither the tax item nor the payroll item is known";
    if (!item || !payroll)
      row.warnings.push_back("member refers to an unknown " +
                             std::string(!item ? "tax item" : "payroll item"));
    d->SetValue("FClsID", cls);
    row.dict = std::move(d);
    out.push_back(std::move(row));
  });
  ForEachRow(list, "TaxInit", [&](std::shared_ptr<tovan::Dictionary> d) {
    ImportRow row(RowKind::kTaxInit);
    row.key = Text(*d, "FName");
    auto name_of = [&](const auto& names, const char* id_key, const char* name_key,
                       const char* what) {
      int64_t id = Id(*d, id_key);
      const std::string* name = Resolve(names, id);
      if (!name && id != 0)
        row.warnings.push_back(std::string(what) + " " + std::to_string(id) +
                               " is unknown in the source; written as 0");
      d->SetValue(name_key, NameOrNull(*d, id_key, name));
    };
    name_of(refs.tax_tables, "FTaxID", "FTaxName", "tax rate table");
    name_of(refs.tax_items, "FIncomItemID", "FIncomName", "income tax item");
    name_of(refs.tax_items, "FItemID", "FItemName", "tax item");
    d->SetValue("FClsID", cls);
    row.dict = std::move(d);
    out.push_back(std::move(row));
  });
  return plan;
}

}  // namespace impexp::transfer
