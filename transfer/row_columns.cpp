#include "transfer/row_columns.h"

#include <map>
#include <optional>

#include "platform/ado/text_key.h"
#include "platform/text/strings.h"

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

const std::vector<const char*>& CopiedColumns(RowKind kind) {
  static const std::map<RowKind, std::vector<const char*>> kColumns = {
      {RowKind::kDepartment, {"FName", "FLevel", "FDetail", "FIsDelete", "FIsEdit", "FNote"}},
      {RowKind::kBank, {"FName", "FLevel", "FDetail", "FIsDelete", "FIsEdit", "FLong"}},
      {RowKind::kEmployee,
       {"FName", "FLevel", "FDetail", "FIsDelete", "FIsEdit", "FGender", "FBirthday", "FHireDate",
        "FLeaveDate", "FEmail", "FAddress", "FPhone", "FID", "FDuty", "FDegree", "FBankAccount",
        "FNote", "FPositionName", "FPositionIndex"}},
      {RowKind::kPayrollItem,
       {"Fattrib", "FSno", "FCurrencyID", "FIsPayRollData", "Fweisu", "FDataType", "FFieldType",
        "FFieldSize", "FIsEDit"}},
      {RowKind::kFormula, {"FFormula", "FIsEdit"}},
      {RowKind::kReferenceType, {"FName", "FUnFisplay"}},
      {RowKind::kReferenceCode, {"FName"}},
      {RowKind::kZeroSet, {"FZeroLevel"}},
      {RowKind::kTaxInit, {"FTaxPeriod", "FCurrencyID", "FExchangeR", "Fbasic", "Fotherexp"}},
      {RowKind::kTaxBracket, {"Fmindeg", "Fmaxdeg", "FtaxRate", "Faddition"}},
      {RowKind::kTaxItemMember, {"Fattrib"}},
  };
  static const std::vector<const char*> kNone;
  auto it = kColumns.find(kind);
  return it == kColumns.end() ? kNone : it->second;
}

const std::vector<const char*>& KeyColumns(RowKind kind) {
  static const std::map<RowKind, std::vector<const char*>> kColumns = {
      {RowKind::kProperty, {"FName"}},
      {RowKind::kReferenceType, {"FName"}},
      {RowKind::kReferenceCode, {"FTypeName", "FNumber"}},
      {RowKind::kBank, {"FNumber"}},
      {RowKind::kDepartment, {"FNumber"}},
      {RowKind::kEmployee, {"FNumber"}},
      {RowKind::kPayrollItem, {"FItemName"}},
      {RowKind::kFormula, {"FForName"}},
      {RowKind::kZeroSet, {"FClsID"}},  // one rule per class
      {RowKind::kTaxTable, {"FName"}},
      {RowKind::kTaxBracket, {"FTaxName", "FDegree"}},
      {RowKind::kTaxItem, {"FName"}},
      {RowKind::kTaxItemMember, {"FName", "FItemName"}},
      {RowKind::kTaxInit, {"FName"}},
  };
  return kColumns.at(kind);
}

const std::vector<RowLink>& LinksOf(RowKind kind) {
  static const char* kNodeNumber = "select FNumber as N from t_PA_Item where FItemID=";
  static const char* kPayrollItem = "select FItemName as N from t_PAItem where FItemID=";
  static const char* kTaxItem = "select FName as N from t_pa_TaxPaItem where FID=";
  static const std::map<RowKind, std::vector<RowLink>> kLinks = {
      {RowKind::kEmployee,
       {{"FDepNumber", "FItemDepID", kNodeNumber, RowKind::kDepartment, "FNumber"},
        {"FBankNumber", "FBankID", kNodeNumber, RowKind::kBank, "FNumber"},
        {"FGroupName", "FEmpGroupID", "select FName as N from t_PA_ItemRef where FItemRefID=",
         RowKind::kReferenceCode, "FName"}}},
      {RowKind::kZeroSet,
       {{"FZeroName", "FZeroItemID", kPayrollItem, RowKind::kPayrollItem, "FItemName"},
        {"FLastName", "FLastItemID", kPayrollItem, RowKind::kPayrollItem, "FItemName"}}},
      {RowKind::kTaxInit,
       {{"FTaxName", "FTaxID",
         "select FName as N from t_pa_TaxPama where FTaxID=", RowKind::kTaxTable, "FName"},
        {"FIncomName", "FIncomItemID", kTaxItem, RowKind::kTaxItem, "FName"},
        {"FItemName", "FItemID", kTaxItem, RowKind::kTaxItem, "FName"}}},
  };
  static const std::vector<RowLink> kNone;
  auto it = kLinks.find(kind);
  return it == kLinks.end() ? kNone : it->second;
}

bool SameValue(const Variant& a, const Variant& b) {
  if (IsNone(a) || IsNone(b)) return IsNone(a) == IsNone(b);
  if (IsNumber(a) || IsNumber(b)) return SameNumber(a, b);
  if (a.type() == VarType::kDate && b.type() == VarType::kDate) return a.AsDate() == b.AsDate();
  return a.TextForm() == b.TextForm();
}

bool SameColumnValue(RowKind kind, std::string_view column, const Variant& source,
                     const Variant& target) {
  bool date_column = column == "FBirthday" || column == "FHireDate" || column == "FLeaveDate";
  if (kind == RowKind::kEmployee && date_column) {
    auto unset = [](const Variant& v) {
      return IsNone(v) || (v.type() == VarType::kDate && v.AsDate() == com::DateTime{});
    };
    if (unset(source) && unset(target)) return true;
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
  if (row.kind == RowKind::kProperty) {
    std::string name = PropertyName(row.Value("FName"));
    return name.empty() ? std::string() : std::to_string(row.item_class) + '\x1f' + name;
  }
  std::string key;
  bool blank = true;
  for (const char* column : KeyColumns(row.kind)) {
    Variant value = row.Value(column);
    std::string part = value.IsNull() || value.IsEmpty() ? std::string() : value.TextForm();
    blank = blank && text::TrimSpaces(part).empty();
    key += MatchKey(part);
    key += '\x1f';
  }
  return blank ? std::string() : key;
}

}  // namespace impexp::transfer
