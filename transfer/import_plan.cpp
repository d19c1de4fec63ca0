#include "impexp/import_plan.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>

#include "impexp/recordset.h"
#include "platform/text/strings.h"
#include "transfer/known_columns.h"
#include "transfer/row_kind_functions.h"
#include "transfer/row_kinds.h"

namespace impexp::transfer {

namespace {

using com::Variant;
using kinds::RowId;
using kinds::RowText;

bool SameKey(std::string_view a, std::string_view b) { return text::EqualsIgnoringAsciiCase(a, b); }

}  // namespace

// Adds the sections of a list to a plan, in sending order.
class PlanBuilder {
 public:
  using Finish = std::function<void(ImportRow&)>;

  PlanBuilder(const tovan::Dictionary& list, ImportPlan& plan, bool warn_unknown_columns)
      : list_(list), plan_(plan) {
    if (warn_unknown_columns) known_.emplace(list);
  }

  // Every row of section `key`, in its order; `keep`, when given, reads the bare row
  // (values only) and says whether it takes part.
  void Rows(std::string_view key, RowKind kind, Finish finish,
            const std::function<bool(const ImportRow&)>& keep = {}) {
    auto rs = Section(key);
    if (!rs) return;
    uint32_t section = AddSection(kind, rs, nullptr, std::move(finish));
    WarnOfUnknownColumns(section, key, *rs);
    ImportRow bare(kind);
    bare.source = rs.get();
    for (int64_t r = 0; r < rs->RecordCount(); ++r) {
      bare.source_row = r;
      if (!keep || keep(bare)) plan_.entries_.push_back({section, r, -1});
    }
  }

  // Tree rows: each node merged with its detail row, sorted so that a parent number
  // (a prefix) always comes before its children; the nodes above the class that the
  // export brought along are sorted in among them.
  void Tree(const RowKindInfo& kind, const Variant& target_class, RowFinisher more,
            const References& refs) {
    std::vector<Node> nodes;
    TreeSection(kind, kind.list, kind.detail_list, false, target_class, more, refs, nodes);
    if (kind.ancestors_list)
      TreeSection(kind, kind.ancestors_list, kind.ancestors_detail_list, true, target_class, more,
                  refs, nodes);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const Node& a, const Node& b) { return a.number < b.number; });
    plan_.entries_.reserve(plan_.entries_.size() + nodes.size());
    for (const Node& n : nodes) plan_.entries_.push_back({n.section, n.row, n.detail_row});
  }

  // The rows are finished when they are sent, after the caller's references may be
  // gone: the plan keeps its own copy.
  const References& Keep(const References& references) {
    plan_.references_ = std::make_shared<const References>(references);
    return *plan_.references_;
  }

 private:
  // Only the numbers are held while sorting.
  struct Node {
    std::string number;
    uint32_t section;
    int64_t row, detail_row;
  };

  // The nodes of list `key`, each with its row of `detail_key`, added to `nodes`.
  void TreeSection(const RowKindInfo& kind, const char* key, const char* detail_key, bool ancestors,
                   const Variant& target_class, RowFinisher more, const References& refs,
                   std::vector<Node>& nodes) {
    auto items = Section(key);
    if (!items) return;
    auto detail = Section(detail_key);
    std::unordered_map<int64_t, int64_t> detail_rows;
    if (detail)
      if (auto col = detail->FindField("FItemID")) {
        detail_rows.reserve(static_cast<size_t>(detail->RecordCount()));
        for (int64_t r = 0; r < detail->RecordCount(); ++r) {
          Variant id = detail->Value(r, *col);
          detail_rows.emplace(id.IsNull() ? 0 : id.ToInt32(), r);
        }
      }
    uint32_t section = AddSection(kind.kind, items, detail,
                                  [&kind, target_class, more, &refs, ancestors](ImportRow& row) {
                                    kinds::FinishTree(row, kind, target_class);
                                    if (more) more(row, refs, target_class);
                                    row.parent_brought_along = ancestors;
                                  });
    WarnOfUnknownColumns(section, key, *items);
    if (detail) WarnOfUnknownColumns(section, detail_key, *detail);
    nodes.reserve(nodes.size() + static_cast<size_t>(items->RecordCount()));
    ImportRow bare(kind.kind);
    bare.source = items.get();
    for (int64_t r = 0; r < items->RecordCount(); ++r) {
      bare.source_row = r;
      auto it = detail_rows.find(RowId(bare, "FItemID"));
      nodes.push_back(
          {RowText(bare, "FNumber"), section, r, it == detail_rows.end() ? -1 : it->second});
    }
  }

  std::shared_ptr<const ado::Recordset> Section(std::string_view key) const {
    return list_.GetValue(key).AsObjectOf<ado::Recordset>();
  }

  uint32_t AddSection(RowKind kind, std::shared_ptr<const ado::Recordset> source,
                      std::shared_ptr<const ado::Recordset> detail, Finish finish) {
    plan_.sections_.push_back({kind, std::move(source), std::move(detail), std::move(finish), {}});
    return static_cast<uint32_t>(plan_.sections_.size() - 1);
  }

  void WarnOfUnknownColumns(uint32_t section, std::string_view key, const ado::Recordset& rs) {
    if (!known_) return;
    auto& warnings = plan_.sections_[section].warnings;
    for (std::string& warning : known_->Warnings(key, rs)) warnings.push_back(std::move(warning));
  }

  const tovan::Dictionary& list_;
  ImportPlan& plan_;
  std::optional<KnownColumns> known_;  // set when unknown columns are warned about
};

std::shared_ptr<tovan::Dictionary> ImportRow::Values() const {
  auto dict = std::make_shared<tovan::Dictionary>();
  dict->Reserve((source ? source->Fields().size() : 0) + (detail ? detail->Fields().size() : 0) +
                added.size());
  // Whole rows are decoded at once: a packed value is found by reading past the ones
  // before it, so value by value would read a row once per column.
  std::vector<Variant> values;
  if (source) {
    source->ReadRow(source_row, values);
    for (size_t c = 0; c < values.size(); ++c)
      dict->SetValue(source->Fields()[c].name, std::move(values[c]));
  }
  if (detail && detail_row >= 0) {
    detail->ReadRow(detail_row, values);
    for (size_t c = 0; c < values.size(); ++c)
      if (!dict->Exists(detail->Fields()[c].name))
        dict->SetValue(detail->Fields()[c].name, std::move(values[c]));
  }
  for (const auto& [name, value] : added) dict->SetValue(name, value);
  return dict;
}

com::Variant ImportRow::Value(std::string_view name) const {
  for (auto it = added.rbegin(); it != added.rend(); ++it)
    if (SameKey(it->first, name)) return it->second;
  if (source)
    if (auto c = source->FindField(name)) return source->Value(source_row, *c);
  if (detail && detail_row >= 0)
    if (auto c = detail->FindField(name)) return detail->Value(detail_row, *c);
  return Variant();
}

void ImportRow::Add(std::string_view name, com::Variant value) {
  for (auto& [k, v] : added)
    if (SameKey(k, name)) {
      v = std::move(value);
      return;
    }
  added.emplace_back(name, std::move(value));
}

std::string ImportRow::Name() const {
  com::Variant value = Value("FName");
  if (value.IsNull() || value.IsEmpty() || value.type() == com::VarType::kObject) return {};
  std::string name = value.ToText();
  return key.find(name) == std::string::npos ? name : std::string();
}

ImportRow ImportPlan::Row(size_t i) const {
  const Entry& entry = entries_[i];
  const Section& section = sections_[entry.section];
  ImportRow row(section.kind);
  row.source = section.source.get();
  row.source_row = entry.source_row;
  if (section.detail && entry.detail_row >= 0) {
    row.detail = section.detail.get();
    row.detail_row = entry.detail_row;
  }
  section.finish(row);
  row.warnings.insert(row.warnings.end(), section.warnings.begin(), section.warnings.end());
  return row;
}

size_t ImportPlan::CountOf(RowKind kind) const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return sections_[e.section].kind == kind;
  }));
}

ImportPlan BuildImportPlan(const tovan::Dictionary& list, const References& references,
                           int32_t target_class, bool warn_unknown_columns) {
  ImportPlan plan;
  PlanBuilder add(list, plan, warn_unknown_columns);
  const References& refs = add.Keep(references);  // the rows bind to the plan's copy
  const Variant cls(target_class);
  for (const RowKindInfo& kind : RowKinds()) {
    if (kind.tree()) {
      add.Tree(kind, cls, kind.finish, refs);
      continue;
    }
    RowFinisher finish = kind.finish;
    add.Rows(
        kind.list, kind.kind, [finish, &refs, cls](ImportRow& row) { finish(row, refs, cls); },
        kind.keep);
  }
  return plan;
}

}  // namespace impexp::transfer
