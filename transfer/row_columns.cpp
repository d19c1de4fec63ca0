#include "transfer/row_columns.h"

#include <algorithm>
#include <optional>

#include "platform/ado/text_key.h"
#include "platform/text/strings.h"
#include "transfer/row_kinds.h"

namespace impexp::transfer {

namespace {

using com::Variant;
using com::VarType;

bool IsNone(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

bool IsNumber(const Variant& v) {
  switch (v.type()) {
    case VarType::kBool:
    case VarType::kInt:
    case VarType::kDouble:
    case VarType::kDecimal:
      return true;
    default:
      return false;
  }
}

// A whole number or decimal (money, numeric) as an exact decimal; nullopt for a float,
// a Boolean and a text that reads as no decimal.
std::optional<com::Decimal> ExactOf(const Variant& v) {
  switch (v.type()) {
    case VarType::kInt:
      return com::Decimal(v.AsInt(), 0);
    case VarType::kDecimal:
      return v.AsDecimal();
    case VarType::kText:
      return com::Decimal::ParseNumber(v.AsText());
    default:
      return std::nullopt;
  }
}

bool SameNumber(const Variant& a, const Variant& b) {
  bool floating = a.type() == VarType::kDouble || b.type() == VarType::kDouble ||
                  a.type() == VarType::kBool || b.type() == VarType::kBool;
  if (!floating) {
    auto x = ExactOf(a), y = ExactOf(b);
    if (x && y) return *x == *y;
  }
  try {
    return a.ToDouble() == b.ToDouble();
  } catch (const std::exception&) {
    return false;  // a text that reads as no number
  }
}

}  // namespace

bool SameValue(const Variant& a, const Variant& b) {
  if (IsNone(a) || IsNone(b)) return IsNone(a) == IsNone(b);
  if (IsNumber(a) || IsNumber(b)) return SameNumber(a, b);
  if (a.type() == VarType::kDate && b.type() == VarType::kDate) return a.AsDate() == b.AsDate();
  return a.TextForm() == b.TextForm();
}

bool SameColumnValue(RowKind kind, std::string_view column, const Variant& source,
                     const Variant& target) {
  auto listed = [&](const std::vector<const char*>& columns) {
    return std::find(columns.begin(), columns.end(), column) != columns.end();
  };
  const RowKindInfo& info = KindOf(kind);
  if (listed(info.unset_dates)) {
    auto unset = [](const Variant& v) {
      return IsNone(v) || (v.type() == VarType::kDate && v.AsDate() == com::DateTime{});
    };
    if (unset(source) && unset(target)) return true;
  }
  if (listed(info.blank_for_null)) {
    auto blank = [](const Variant& v) {
      return IsNone(v) || (v.type() == VarType::kText && text::TrimSpaces(v.AsText()).empty());
    };
    if ((IsNone(source) || IsNone(target)) && blank(source) && blank(target)) return true;
  }
  return SameValue(source, target);
}

std::string MatchKey(std::string_view text) { return ado::TextMatchKey(text); }

bool SameLink(const Variant& source_name, const Variant& target_name) {
  if (source_name.IsNull() || target_name.IsNull())
    return source_name.IsNull() == target_name.IsNull();
  std::string a = IsNone(source_name) ? std::string() : source_name.TextForm();
  std::string b = IsNone(target_name) ? std::string() : target_name.TextForm();
  return a == b || MatchKey(a) == MatchKey(b);
}

std::string PropertyName(const Variant& name) {
  return name.IsNull() ? std::string() : std::string(text::TrimSpaces(name.TextForm()));
}

std::string MatchKeyOf(const ImportRow& row) {
  return MatchKeyOf(row.kind, row.item_class,
                    [&](const char* column) { return row.Value(column); });
}

std::string MatchKeyOf(RowKind row_kind, int32_t item_class,
                       const std::function<com::Variant(const char* column)>& value_of) {
  const RowKindInfo& kind = KindOf(row_kind);
  if (kind.key_match == KeyMatch::kTrimmedPerClass) {
    std::string name = PropertyName(value_of("FName"));
    return name.empty() ? std::string() : std::to_string(item_class) + '\x1f' + name;
  }
  std::string key;
  bool blank = true;
  for (const char* column : kind.key_columns) {
    Variant value = value_of(column);
    std::string part = value.IsNull() || value.IsEmpty() ? std::string() : value.TextForm();
    blank = blank && text::TrimSpaces(part).empty();
    key += MatchKey(part);
    key += '\x1f';
  }
  return blank ? std::string() : key;
}

}  // namespace impexp::transfer
