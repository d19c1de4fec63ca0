#include "impexp/verify.h"

#include <fmt/format.h>

#include <exception>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "component/frame/c_parse.h"
#include "impexp/class_export.h"
#include "impexp/host_runtime.h"
#include "impexp/recordset.h"
#include "impexp/tovan_dictionary.h"
#include "platform/ado/connection.h"
#include "platform/text/strings.h"
#include "transfer/row_columns.h"
#include "transfer/row_kinds.h"
#include "transfer/row_view.h"
#include "transfer/target_probe.h"

namespace impexp::transfer {

namespace {

using com::Variant;

std::string Show(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return "NULL";
  if (v.type() == com::VarType::kDate) return v.AsDate().ToDisplayText();
  return "'" + v.TextForm() + "'";
}

std::string TextOf(const Variant* v) {
  return !v || v->IsNull() || v->IsEmpty() ? std::string() : v->TextForm();
}
std::string TextOf(const Variant& v) { return TextOf(&v); }

// Item class -> user-defined column (letter case aside) -> property name, from the
// property descriptions.
using PropertyNames = std::map<int64_t, std::map<std::string, std::string>>;

PropertyNames PropertyNamesOf(const tovan::Dictionary& list) {
  PropertyNames names;
  auto rs = list.GetValue("ItemPropDesc").AsObjectOf<ado::Recordset>();
  if (!rs) return names;
  auto cls = rs->FindField("FItemClassID"), col = rs->FindField("FSQLColumnName"),
       name = rs->FindField("FName");
  if (!cls || !col || !name) return names;
  for (int64_t r = 0; r < rs->RecordCount(); ++r) {
    const Variant& c = rs->Value(r, *col);
    if (c.IsNull() || rs->Value(r, *cls).IsNull()) continue;
    std::string column = c.ToText();
    if (!column.starts_with("F_")) continue;
    names[rs->Value(r, *cls).ToInt32()][text::AsciiLower(column)] =
        PropertyName(rs->Value(r, *name));
  }
  return names;
}

// The properties of tree rows. Which fields of a row hold which property depends only
// on the row's recordsets and item class, so it is worked out once per section.
class PropertyFields {
 public:
  explicit PropertyFields(const PropertyNames& names) : names_(names) {}

  // Property name -> value of that property in `row`.
  std::map<std::string, Variant> ValuesOf(const RowView& row) {
    std::map<std::string, Variant> values;
    for (const auto& [field, property] : FieldsOf(row)) values[*property] = *row.Find(field);
    return values;
  }

 private:
  // Each user-defined field of the row, in the dictionary's order, with its property.
  using Fields = std::vector<std::pair<std::string_view, const std::string*>>;

  const Fields& FieldsOf(const RowView& row) {
    auto key = std::pair{&row.layout(), row.row().item_class};
    auto known = fields_.find(key);
    if (known != fields_.end()) return known->second;
    Fields& fields = fields_[key];
    auto names = names_.find(row.row().item_class);
    if (names == names_.end()) return fields;
    for (std::string_view field : row.layout().names()) {
      auto property = names->second.find(text::AsciiLower(field));
      if (property != names->second.end()) fields.emplace_back(field, &property->second);
    }
    return fields;
  }

  const PropertyNames& names_;
  std::map<std::pair<const RowLayout*, int32_t>, Fields> fields_;
};

// The rows of the target found by a row's first key column, keyed by match key.
using RowsByKey = std::unordered_map<std::string, std::shared_ptr<tovan::Dictionary>>;

// One side of the comparison: its export, the rows it would send to `target_class` and
// its property names.
struct ExportedSide {
  ClassExport exported;
  ImportPlan rows;
  PropertyNames properties;
  // Rows of a checked membership whose membership of the class is deleted, per kind:
  // match key -> FIsDelete.
  std::map<RowKind, std::unordered_map<std::string, Variant>> deleted_members;
  // Rows of kinds that the import finds among every class's rows, per kind (the first
  // of a key, as the import's lookup finds it): the class's export holds only some.
  std::map<RowKind, RowsByKey> every_row;
};

RowsByKey EveryRow(TargetProbe& probe, const RowKindInfo& kind) {
  auto rs = probe.Query(kind.every_row_sql);
  RowsByKey rows;
  auto name = rs->FindField(kind.key_columns.front());
  if (!name) return rows;
  for (int64_t r = 0; r < rs->RecordCount(); ++r) {
    auto row = std::make_shared<tovan::Dictionary>();
    for (size_t c = 0; c < rs->Fields().size(); ++c)
      row->SetValue(rs->Fields()[c].name, rs->Value(r, c));
    rows.emplace(MatchKey(TextOf(rs->Value(r, *name))) + '\x1f', std::move(row));
  }
  return rows;
}

std::unordered_map<std::string, Variant> DeletedMembers(TargetProbe& probe, const RowKindInfo& kind,
                                                        int32_t cls) {
  std::string item_class = std::to_string(kind.item_class);
  auto rs = probe.Query(
      "select i.FNumber, v.FIsDelete from t_PA_Item i join t_PA_ItemClsV v on "
      "v.FItemID=i.FItemID where v.FClsID=" +
      std::to_string(cls) + " and v.FItemClassID=" + item_class +
      " and i.FItemClassID=" + item_class + " and v.FIsDelete<>0");
  std::unordered_map<std::string, Variant> members;
  for (int64_t r = 0; r < rs->RecordCount(); ++r)
    members.emplace(MatchKey(rs->Value(r, 0).TextForm()) + '\x1f', rs->Value(r, 1));
  return members;
}

ExportedSide ReadSide(const std::string& dsn, int32_t payroll_class, int32_t target_class,
                      const Sections& sections, bool is_target) {
  host::Runtime runtime;
  ExportedSide side;
  side.exported = ExportClass(runtime, dsn, payroll_class, sections);
  side.rows = BuildImportPlan(*side.exported.list, side.exported.references, target_class);
  side.properties = PropertyNamesOf(*side.exported.list);
  if (!is_target) return side;
  frame::CParse parse;
  parse.ParseString(dsn);
  for (const RowKindInfo& kind : RowKinds()) {
    if (!kind.request || !sections.Has(kind.request)) continue;
    if (kind.membership_checked) {
      TargetProbe probe(runtime, parse.ConStr());
      side.deleted_members[kind.kind] = DeletedMembers(probe, kind, payroll_class);
    }
    if (kind.every_row_sql) {
      TargetProbe probe(runtime, parse.ConStr());
      side.every_row[kind.kind] = EveryRow(probe, kind);
    }
  }
  return side;
}

// Match keys of the target's rows, per kind: of the row itself (the first of a key
// counts, as in the import's lookups) and of the names its links point at.
class TargetIndex {
 public:
  explicit TargetIndex(const ImportPlan& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
      const ImportRow row = rows.Row(i);
      std::string key = MatchKeyOf(row);
      if (!key.empty()) rows_.emplace(std::pair{row.kind, std::move(key)}, i);
      // The names that links match, of the kinds that links point at.
      if (const char* column = KindOf(row.kind).lookup.name_column) {
        Variant name = row.Value(column);
        if (!name.IsNull() && !name.IsEmpty()) names_.insert({row.kind, MatchKey(name.TextForm())});
      }
    }
  }

  std::optional<size_t> Find(RowKind kind, const std::string& key) const {
    auto found = rows_.find({kind, key});
    if (found == rows_.end()) return std::nullopt;
    return found->second;
  }
  bool Holds(const RowLink& link, std::string_view name) const {
    return names_.count({link.points_at, MatchKey(name)}) > 0;
  }

 private:
  std::map<std::pair<RowKind, std::string>, size_t> rows_;
  std::set<std::pair<RowKind, std::string>> names_;
};

}  // namespace

VerifyResult Verify(const std::string& source_dsn, int32_t source_class,
                    const std::string& target_dsn, int32_t target_class, const Sections& sections) {
  // The two sides read different databases, so the source is read on a thread of its
  // own while the target is read here (object contexts are per thread, hence a runtime
  // each). When both fail, the source's error is the one reported, as when they were
  // read one after the other.
  std::future<ExportedSide> reading_source = std::async(std::launch::async, [&] {
    return ReadSide(source_dsn, source_class, target_class, sections, false);
  });
  std::optional<ExportedSide> target;
  std::exception_ptr target_error;
  try {
    target = ReadSide(target_dsn, target_class, target_class, sections, true);
  } catch (...) {
    target_error = std::current_exception();
  }
  ExportedSide source = reading_source.get();
  if (target_error) std::rethrow_exception(target_error);
  const ImportPlan& source_rows = source.rows;
  const ImportPlan& target_rows = target->rows;
  PropertyFields source_props(source.properties), target_props(target->properties);
  RowLayouts layouts;  // of both sides' sections
  const TargetIndex index(target_rows);

  const Variant absent;  // what a dictionary gives for a name it does not hold
  VerifyResult result;
  std::map<std::pair<RowKind, std::string>, std::string> first_of_key;
  // Tree rows that cannot be in the target: their children cannot either.
  std::set<std::pair<RowKind, std::string>> unreachable;
  for (size_t i = 0; i < source_rows.size(); ++i) {
    const ImportRow row = source_rows.Row(i);
    ++result.rows_compared;
    const RowKindInfo& kind = KindOf(row.kind);
    auto unmatched = [&](const std::string& why) {
      result.unmatched.push_back({row.kind, row.key, why, i});
      if (kind.tree()) unreachable.insert({row.kind, MatchKey(row.key) + '\x1f'});
    };
    if (kind.tree() && !row.parent_key.empty()) {
      std::pair parent{row.kind, MatchKey(row.parent_key) + '\x1f'};
      if (unreachable.count(parent) ||
          (!first_of_key.count(parent) && !index.Find(row.kind, parent.second))) {
        unmatched("parent " + row.parent_key + " is not in the target");
        continue;
      }
    }
    if (!row.skip_reason.empty()) {
      unmatched("skipped: " + row.skip_reason);
      continue;
    }
    std::string key = MatchKeyOf(row);
    if (key.empty()) {
      unmatched("skipped: blank key");
      continue;
    }
    auto [first, is_first] = first_of_key.emplace(std::pair{row.kind, key}, row.key);
    if (!is_first) {
      unmatched("the same row as " + first->second + " under the database's collation");
      continue;
    }
    auto differ = [&](std::string_view column, const Variant& a, const Variant& b) {
      result.differences.push_back(
          {row.kind, row.key,
           fmt::format("{}: {} in the source, {} in the target", column, Show(a), Show(b)), i});
    };
    // The copied columns of the source row against the target's, read by `target_value`.
    auto compare_copied = [&](const RowView& s, auto target_value) {
      for (const char* column : kind.copied_columns) {
        const Variant* a = s.Find(column);
        if (!a) continue;
        const Variant* b = target_value(column);
        if (!SameColumnValue(row.kind, column, *a, b ? *b : absent))
          differ(column, *a, b ? *b : absent);
      }
    };
    auto found = index.Find(row.kind, key);
    // A row of such a kind is the first of its key among them all, as the import finds it.
    auto every = target->every_row.find(row.kind);
    if (every != target->every_row.end()) {
      auto outside = every->second.find(key);
      if (outside != every->second.end()) {
        const tovan::Dictionary& item = *outside->second;
        compare_copied(RowView(row, layouts.Of(row)), [&](const char* column) {
          return item.Exists(column) ? &item.GetValue(column) : nullptr;
        });
        continue;
      }
    }
    if (!found) {
      const RowLink* lacking = nullptr;
      for (const RowLink& link : kind.links) {
        if (!link.in_key) continue;
        std::string name = TextOf(row.Value(link.name_column));
        if (!lacking && !text::TrimSpaces(name).empty() && !index.Holds(link, name))
          lacking = &link;
      }
      if (lacking) {
        unmatched(fmt::format("{}: {} {} is not in the target", lacking->name_column,
                              RowKindName(lacking->points_at),
                              TextOf(row.Value(lacking->name_column))));
        continue;
      }
      if (kind.tree()) unreachable.insert({row.kind, key});
      const Variant* deleted = nullptr;
      if (auto members = target->deleted_members.find(row.kind);
          members != target->deleted_members.end())
        if (auto member = members->second.find(key); member != members->second.end())
          deleted = &member->second;
      if (deleted)
        result.differences.push_back({row.kind, row.key,
                                      fmt::format("{}: 0 in the source, {} in the target",
                                                  kMembershipDeleted, Show(*deleted)),
                                      i});
      else
        result.missing.push_back({row.kind, row.key, "missing in the target", i});
      continue;
    }
    const ImportRow target_row = target_rows.Row(*found);
    const RowView s(row, layouts.Of(row)), t(target_row, layouts.Of(target_row));
    compare_copied(s, [&](const char* column) { return t.Find(column); });
    // Links compare by the row they point at; a link to a row the target lacks cannot
    // be made (the transfer links it as none and says so).
    for (const RowLink& link : kind.links) {
      if (!link.compared) continue;
      const Variant* a = s.Find(link.name_column);
      if (!a) continue;
      const Variant* b = t.Find(link.name_column);
      if (SameLink(*a, b ? *b : absent)) continue;
      std::string name = TextOf(a);
      if (!text::TrimSpaces(name).empty() && !index.Holds(link, name))
        unmatched(fmt::format("{}: {} {} is not in the target", link.name_column,
                              RowKindName(link.points_at), name));
      else
        differ(link.name_column, *a, b ? *b : absent);
    }
    if (kind.tree()) {
      auto target_values = target_props.ValuesOf(t);
      for (const auto& [name, value] : source_props.ValuesOf(s)) {
        auto tv = target_values.find(name);
        if (tv == target_values.end()) {
          if (!value.IsNull() && !value.IsEmpty())
            result.differences.push_back(
                {row.kind, row.key, "property " + name + " has no column in the target", i});
        } else if (!SameValue(value, tv->second)) {
          differ("property " + name, value, tv->second);
        }
      }
    }
  }
  return result;
}

}  // namespace impexp::transfer
