#include "transfer/verify.h"

#include <fmt/format.h>

#include <exception>
#include <future>
#include <map>
#include <optional>

#include "platform/ado/recordset.h"
#include "platform/host/runtime.h"
#include "platform/text/strings.h"
#include "platform/tovan/dictionary.h"
#include "transfer/class_export.h"
#include "transfer/row_columns.h"
#include "transfer/row_view.h"
#include "transfer/target_probe.h"

namespace impexp::transfer {

namespace {

using com::Variant;

// Keys compare as the database compares them: letter case and trailing blanks aside.
std::string FoldKey(std::string_view key) { return tovan::FoldCase(text::TrimTrailingSpaces(key)); }

std::string Show(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return "NULL";
  if (v.type() == com::VarType::kDate) return v.AsDate().ToDisplayText();
  return "'" + v.TextForm() + "'";
}

// Item class -> user-defined column -> property name, from the property descriptions.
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
    names[rs->Value(r, *cls).ToInt32()][FoldKey(column)] =
        rs->Value(r, *name).IsNull() ? "" : rs->Value(r, *name).ToText();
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
      auto property = names->second.find(FoldKey(field));
      if (property != names->second.end()) fields.emplace_back(field, &property->second);
    }
    return fields;
  }

  const PropertyNames& names_;
  std::map<std::pair<const RowLayout*, int32_t>, Fields> fields_;
};

// One side of the comparison: its export, the rows it would send to `target_class` and
// its property names.
struct ExportedSide {
  ClassExport exported;
  ImportPlan rows;
  PropertyNames properties;
};

ExportedSide ReadSide(const std::string& dsn, int32_t payroll_class, int32_t target_class,
                      const Sections& sections) {
  host::Runtime runtime;
  ExportedSide side;
  side.exported = ExportClass(runtime, dsn, payroll_class, sections);
  side.rows = BuildImportPlan(*side.exported.list, side.exported.references, target_class);
  side.properties = PropertyNamesOf(*side.exported.list);
  return side;
}

}  // namespace

VerifyResult Verify(const std::string& source_dsn, int32_t source_class,
                    const std::string& target_dsn, int32_t target_class, const Sections& sections) {
  // The two sides read different databases, so the source is read on a thread of its
  // own while the target is read here (object contexts are per thread, hence a runtime
  // each). When both fail, the source's error is the one reported, as when they were
  // read one after the other.
  std::future<ExportedSide> reading_source = std::async(std::launch::async, [&] {
    return ReadSide(source_dsn, source_class, target_class, sections);
  });
  std::optional<ExportedSide> target;
  std::exception_ptr target_error;
  try {
    target = ReadSide(target_dsn, target_class, target_class, sections);
  } catch (...) {
    target_error = std::current_exception();
  }
  ExportedSide source = reading_source.get();
  if (target_error) std::rethrow_exception(target_error);
  const ImportPlan& source_rows = source.rows;
  const ImportPlan& target_rows = target->rows;
  PropertyFields source_props(source.properties), target_props(target->properties);
  RowLayouts layouts;  // of both sides' sections

  std::map<std::pair<RowKind, std::string>, size_t> index;
  for (size_t i = 0; i < target_rows.size(); ++i) {
    const ImportRow row = target_rows.Row(i);
    index.emplace(std::pair{row.kind, FoldKey(row.key)}, i);
  }

  const Variant absent;  // what a dictionary gives for a name it does not hold
  VerifyResult result;
  for (size_t i = 0; i < source_rows.size(); ++i) {
    const ImportRow row = source_rows.Row(i);
    ++result.rows_compared;
    auto found = index.find({row.kind, FoldKey(row.key)});
    if (found == index.end()) {
      result.differences.push_back({row.kind, row.key, "missing in the target"});
      continue;
    }
    const ImportRow target_row = target_rows.Row(found->second);
    const RowView s(row, layouts.Of(row)), t(target_row, layouts.Of(target_row));
    auto compare = [&](const char* column) {
      const Variant* a = s.Find(column);
      if (!a) return;
      const Variant* found_b = t.Find(column);
      const Variant& b = found_b ? *found_b : absent;
      if (!SameColumnValue(row.kind, column, *a, b))
        result.differences.push_back(
            {row.kind, row.key,
             fmt::format("{}: {} in the source, {} in the target", column, Show(*a), Show(b))});
    };
    for (const char* column : CopiedColumns(row.kind)) compare(column);
    for (const char* column : LinkColumns(row.kind)) compare(column);
    if (row.kind == RowKind::kDepartment || row.kind == RowKind::kBank ||
        row.kind == RowKind::kEmployee) {
      auto target_values = target_props.ValuesOf(t);
      for (const auto& [name, value] : source_props.ValuesOf(s)) {
        auto tv = target_values.find(name);
        if (tv == target_values.end())
          result.differences.push_back(
              {row.kind, row.key, "property " + name + " has no column in the target"});
        else if (!SameValue(value, tv->second))
          result.differences.push_back(
              {row.kind, row.key,
               fmt::format("property {}: {} in the source, {} in the target", name, Show(value),
                           Show(tv->second))});
      }
    }
  }
  return result;
}

}  // namespace impexp::transfer
