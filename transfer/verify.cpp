#include "impexp/verify.h"

#include <fmt/format.h>

#include <exception>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "component/frame/c_parse.h"
#include "component/import/sql_text.h"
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
  for (int64_t r = 0; r < rs->RecordCount(); ++r) {
    auto row = std::make_shared<tovan::Dictionary>();
    for (size_t c = 0; c < rs->Fields().size(); ++c)
      row->SetValue(rs->Fields()[c].name, rs->Value(r, c));
    std::string key = MatchKeyOf(kind.kind, kind.item_class,
                                 [&](const char* column) { return row->GetValue(column); });
    if (!key.empty()) rows.emplace(std::move(key), std::move(row));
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
                      const VerifyOptions& options, bool is_target) {
  const Sections& sections = options.sections;
  host::Runtime runtime;
  ExportedSide side;
  // The source's rows are those the transfer carries; the target's, all of its class,
  // with the departments above them that are not part of the class: the import finds a
  // parent or a linked department anywhere in the tree.
  side.exported = is_target
                      ? ExportClass(runtime, dsn, payroll_class, sections, {}, {}, true)
                      : ExportClass(runtime, dsn, payroll_class, sections, options.dep_filter,
                                    options.emp_filter);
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

// What verify says of the source row at place `place`, without column values.
VerifyDifference Finding(const ImportRow& row, std::string what, size_t place) {
  VerifyDifference found;
  found.kind = row.kind;
  found.key = row.key;
  found.what = std::move(what);
  found.row = place;
  return found;
}

// Match keys of the target's rows, per kind: of the row itself (the first of a key
// counts, as in the import's lookups) and of the names its links point at.
class TargetIndex {
 public:
  explicit TargetIndex(const ImportPlan& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
      const ImportRow row = rows.Row(i);
      std::string key = MatchKeyOf(row);
      if (row.parent_brought_along)
        nodes_.insert({row.kind, std::move(key)});
      else if (!key.empty())
        rows_.emplace(std::pair{row.kind, std::move(key)}, i);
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
  // A row of the class, or a node above them outside it.
  bool HasNode(RowKind kind, const std::string& key) const {
    return rows_.count({kind, key}) > 0 || nodes_.count({kind, key}) > 0;
  }
  bool Holds(const RowLink& link, std::string_view name) const {
    return names_.count({link.points_at, MatchKey(name)}) > 0;
  }

 private:
  std::map<std::pair<RowKind, std::string>, size_t> rows_;
  std::set<std::pair<RowKind, std::string>> nodes_;  // outside the class
  std::set<std::pair<RowKind, std::string>> names_;
};

}  // namespace

VerifyResult Verify(const std::string& source_dsn, int32_t source_class,
                    const std::string& target_dsn, int32_t target_class, const Sections& sections) {
  VerifyOptions options;
  options.sections = sections;
  return Verify(source_dsn, source_class, target_dsn, target_class, options);
}

VerifyResult Verify(const std::string& source_dsn, int32_t source_class,
                    const std::string& target_dsn, int32_t target_class,
                    const VerifyOptions& options) {
  if (options.step) options.step("reading");
  // The two sides read different databases, so the source is read on a thread of its
  // own while the target is read here (object contexts are per thread, hence a runtime
  // each). When both fail, the source's error is the one reported, as when they were
  // read one after the other.
  std::future<ExportedSide> reading_source = std::async(std::launch::async, [&] {
    return ReadSide(source_dsn, source_class, target_class, options, false);
  });
  std::optional<ExportedSide> target;
  std::exception_ptr target_error;
  try {
    target = ReadSide(target_dsn, target_class, target_class, options, true);
  } catch (...) {
    target_error = std::current_exception();
  }
  ExportedSide source = reading_source.get();
  if (target_error) std::rethrow_exception(target_error);
  if (options.step) options.step("comparing");
  const ImportPlan& source_rows = source.rows;
  const ImportPlan& target_rows = target->rows;
  PropertyFields source_props(source.properties), target_props(target->properties);
  RowLayouts layouts;  // of both sides' sections
  const TargetIndex index(target_rows);
  // Whether the target lacks the row a copied link names: as the import looks it up,
  // among all the target's rows (the sections compared may leave the kind out); a link
  // to a kind the import finds otherwise, among the rows read.
  host::Runtime runtime;
  frame::CParse parse;
  parse.ParseString(target_dsn);
  TargetProbe probe(runtime, parse.ConStr());
  auto target_lacks = [&](const RowLink& link, const std::string& name) {
    if (text::TrimSpaces(name).empty() || index.Holds(link, name)) return false;
    const char* id_by_name = KindOf(link.points_at).lookup.id_by_name;
    return !id_by_name || !probe.Exists(id_by_name + importing::Quoted(name) + "'");
  };

  const Variant absent;  // what a dictionary gives for a name it does not hold
  VerifyResult result;
  std::map<std::pair<RowKind, std::string>, std::string> first_of_key;
  // Tree rows that cannot be in the target: their children cannot either.
  std::set<std::pair<RowKind, std::string>> unreachable;
  for (size_t i = 0; i < source_rows.size(); ++i) {
    if (options.comparing && i % 1000 == 0)
      options.comparing(static_cast<int64_t>(i), static_cast<int64_t>(source_rows.size()));
    const ImportRow row = source_rows.Row(i);
    ++result.rows_compared;
    const RowKindInfo& kind = KindOf(row.kind);
    auto unmatched = [&](const std::string& why) {
      result.unmatched.push_back(Finding(row, why, i));
      if (kind.tree()) unreachable.insert({row.kind, MatchKey(row.key) + '\x1f'});
    };
    if (kind.tree() && !row.parent_key.empty()) {
      std::pair parent{row.kind, MatchKey(row.parent_key) + '\x1f'};
      if (unreachable.count(parent) ||
          (!first_of_key.count(parent) && !index.HasNode(row.kind, parent.second))) {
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
    // A difference: the column, both values as shown, and the whole in words.
    auto note = [&](std::string_view column, std::string source_value, std::string target_value,
                    std::string what) {
      VerifyDifference d = Finding(row, std::move(what), i);
      d.column = column;
      d.source = std::move(source_value);
      d.target = std::move(target_value);
      result.differences.push_back(std::move(d));
    };
    auto differ = [&](std::string_view column, const Variant& a, const Variant& b,
                      const std::string& why = {}) {
      note(column, Show(a), Show(b),
           fmt::format("{}: {} in the source, {} in the target{}", column, Show(a), Show(b),
                       why.empty() ? why : " (" + why + ")"));
    };
    // The target's counterpart: among all the target's rows for a kind the import looks
    // for there (the first of a key, as the import's lookup finds it), otherwise among
    // the rows of the target's class.
    const RowView s(row, layouts.Of(row));
    std::function<const Variant*(const char*)> target_value;
    std::optional<ImportRow> target_row;
    if (auto every = target->every_row.find(row.kind); every != target->every_row.end()) {
      if (auto outside = every->second.find(key); outside != every->second.end()) {
        const tovan::Dictionary& item = *outside->second;
        target_value = [&item](const char* column) {
          return item.Exists(column) ? &item.GetValue(column) : nullptr;
        };
      }
    }
    std::optional<RowView> t;
    if (!target_value) {
      auto found = index.Find(row.kind, key);
      if (found) {
        target_row.emplace(target_rows.Row(*found));
        t.emplace(*target_row, layouts.Of(*target_row));
        target_value = [&t](const char* column) { return t->Find(column); };
      }
    }
    if (!target_value) {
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
      if (deleted) {
        note(kMembershipDeleted, "0", Show(*deleted),
             fmt::format("{}: 0 in the source, {} in the target", kMembershipDeleted,
                         Show(*deleted)));
      } else {
        result.missing.push_back(Finding(row, "missing in the target", i));
      }
      continue;
    }
    for (const char* column : kind.copied_columns) {
      const Variant* a = s.Find(column);
      if (!a) continue;
      const Variant* b = target_value(column);
      if (!SameColumnValue(row.kind, column, *a, b ? *b : absent))
        differ(column, *a, b ? *b : absent);
    }
    // Links compare by the row they point at. A link to a row the target lacks cannot be
    // made: the transfer links a row it writes as none and says so, which is no
    // counterpart of the link; a target row that links elsewhere differs in the link.
    for (const RowLink& link : kind.links) {
      if (!link.compared) continue;
      const Variant* a = s.Find(link.name_column);
      if (!a) continue;
      const Variant* b = target_value(link.name_column);
      if (SameLink(*a, b ? *b : absent)) continue;
      std::string name = TextOf(a);
      bool lacking = target_lacks(link, name);
      std::string why =
          lacking ? fmt::format("{} {} is not in the target", RowKindName(link.points_at), name)
                  : std::string();
      bool linked_as_none = b && !b->IsNull() && TextOf(b).empty();
      if (lacking && linked_as_none)
        unmatched(fmt::format("{}: {}", link.name_column, why));
      else
        differ(link.name_column, *a, b ? *b : absent, why);
    }
    if (kind.tree() && t) {
      auto target_values = target_props.ValuesOf(*t);
      for (const auto& [name, value] : source_props.ValuesOf(s)) {
        auto tv = target_values.find(name);
        if (tv == target_values.end()) {
          if (!value.IsNull() && !value.IsEmpty())
            note("property " + name, Show(value), "no column",
                 "property " + name + " has no column in the target");
        } else if (!SameValue(value, tv->second)) {
          differ("property " + name, value, tv->second);
        }
      }
    }
  }
  return result;
}

}  // namespace impexp::transfer
