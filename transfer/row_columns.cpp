#include "transfer/row_columns.h"

#include <map>

#include "transfer/target_probe.h"

namespace impexp::transfer {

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

const std::vector<const char*>& LinkColumns(RowKind kind) {
  static const std::map<RowKind, std::vector<const char*>> kColumns = {
      {RowKind::kEmployee, {"FGroupName", "FDepNumber", "FBankNumber"}},
      {RowKind::kZeroSet, {"FZeroName", "FLastName"}},
      {RowKind::kTaxBracket, {"FTaxName"}},
      {RowKind::kTaxItemMember, {"FName", "FItemName"}},
      {RowKind::kTaxInit, {"FTaxName", "FIncomName", "FItemName"}},
      {RowKind::kReferenceCode, {"FTypeName"}},
  };
  static const std::vector<const char*> kNone;
  auto it = kColumns.find(kind);
  return it == kColumns.end() ? kNone : it->second;
}

bool SameColumnValue(RowKind kind, std::string_view column, const com::Variant& source,
                     const com::Variant& target) {
  bool date_column = column == "FBirthday" || column == "FHireDate" || column == "FLeaveDate";
  if (kind == RowKind::kEmployee && date_column) {
    auto unset = [](const com::Variant& v) {
      return v.IsNull() || v.IsEmpty() ||
             (v.type() == com::VarType::kDate && v.AsDate() == com::DateTime{});
    };
    if (unset(source) && unset(target)) return true;
  }
  return SameValue(source, target);
}

}  // namespace impexp::transfer
