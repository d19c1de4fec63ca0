#include "transfer/row_kinds.h"

#include <cstdlib>

#include "component/frame/payroll_names.h"
#include "transfer/parent_departments.h"
#include "transfer/row_kind_functions.h"

namespace impexp::transfer {

namespace kinds {
namespace {

using importing::PaImpExpUpdate;
using K = RowKind;

constexpr bool kCompared = true, kInKey = true, kWarned = true;

// Nodes of the coded item tree, found by number.
constexpr const char* kNodeNumberById = "select FNumber as N from t_PA_Item where FItemID=";
constexpr const char* kTreeColumns[] = {"FName", "FLevel", "FDetail", "FIsDelete", "FIsEdit"};

std::vector<const char*> TreeColumns(std::initializer_list<const char*> more) {
  std::vector<const char*> columns(std::begin(kTreeColumns), std::end(kTreeColumns));
  columns.insert(columns.end(), more);
  return columns;
}

std::vector<RowKindInfo> Table() {
  return {
      {.kind = K::kProperty,
       .name = "property",
       .request = nullptr,
       .list = "ItemPropDesc",
       .import = {.adds_column = &PaImpExpUpdate::SaveImpTableStruct},
       .key_columns = {"FName"},
       .key_match = KeyMatch::kTrimmedPerClass,
       .guard_reason = "blank name",
       .finish = FinishProperty,
       .keep = KeepProperty},
      {.kind = K::kReferenceType,
       .name = "reference type",
       .request = "Ref",
       .list = "ItemRefType",
       .import = {.plain = &PaImpExpUpdate::SaveImpItemRefTypeData},
       .key_columns = {"FName"},
       .copied_columns = {"FName", "FUnFisplay"},
       .lookup = {.name_column = "FName",
                  .name_by_id = "select FName as N from t_Pa_ItemRefType where FTypeID="},
       .guard_reason = "blank name",
       .finish = FinishReferenceType,
       .target_row = ReferenceTypeTargetRow},
      {.kind = K::kReferenceCode,
       .name = "reference code",
       .request = "Ref",
       .list = "ItemRef",
       .import = {.plain = &PaImpExpUpdate::SaveImpItemRefData},
       // The import finds a code by its number and name, whatever its type: a code found
       // under another type is there, and its type is its difference.
       .key_columns = {"FNumber", "FName"},
       .copied_columns = {"FName"},
       .links = {{"FTypeName", "FType", K::kReferenceType, kCompared, !kInKey, !kWarned}},
       .lookup = {.name_column = "FName",
                  .name_by_id = "select FName as N from t_PA_ItemRef where FItemRefID="},
       .guard_reason = "blank name",
       .blank_for_null = {"FName"},
       .every_row_sql = "select r.*, t.FName as FTypeName from t_Pa_ItemRef r left join "
                        "t_Pa_ItemRefType t on t.FTypeID=r.FType",
       .finish = FinishReferenceCode,
       .target_row = ReferenceCodeTargetRow},
      {.kind = K::kBank,
       .name = "bank",
       .request = "Bank",
       .list = "BankItem",
       .detail_list = "Bank",
       .detail_table = "t_pa_BankName",
       .item_class = frame::kItemClassBank,
       .import = {.with_columns = &PaImpExpUpdate::SaveImpBankData},
       .key_columns = {"FNumber"},
       .copied_columns = TreeColumns({"FLong"}),
       .lookup = {.name_column = "FNumber",
                  .name_by_id = kNodeNumberById,
                  .id_by_name =
                      "select FItemID from t_PA_Item where FItemClassID=81 and FNumber=N'"},
       .guard_reason = "blank number",
       .target_row = TreeTargetRow},
      {.kind = K::kDepartment,
       .name = "department",
       .request = "Dep",
       .list = "DepItem",
       .detail_list = "Dep",
       .detail_table = "t_pa_Department",
       .item_class = frame::kItemClassDepartment,
       .ancestors_list = kParentDepartmentItems,
       .ancestors_detail_list = kParentDepartments,
       .import = {.with_columns = &PaImpExpUpdate::SaveImpDepData},
       .key_columns = {"FNumber"},
       .copied_columns = TreeColumns({"FNote"}),
       .lookup = {.name_column = "FNumber",
                  .name_by_id = kNodeNumberById,
                  .id_by_name =
                      "select FItemID from t_PA_Item where FItemClassID=2 and FNumber=N'"},
       .guard_reason = "blank number",
       .target_row = TreeTargetRow},
      {.kind = K::kEmployee,
       .name = "employee",
       .request = "Emp",
       .list = "EmpItem",
       .detail_list = "Emp",
       .detail_table = "t_pa_Personal",
       .item_class = frame::kItemClassEmployee,
       .import = {.with_columns = &PaImpExpUpdate::SaveImpEmpData},
       .key_columns = {"FNumber"},
       .copied_columns = TreeColumns({"FGender", "FBirthday", "FHireDate", "FLeaveDate", "FEmail",
                                      "FAddress", "FPhone", "FID", "FDuty", "FDegree",
                                      "FBankAccount", "FNote", "FPositionName", "FPositionIndex"}),
       .links = {{"FDepNumber", "FItemDepID", K::kDepartment, kCompared, !kInKey, kWarned},
                 {"FBankNumber", "FBankID", K::kBank, kCompared, !kInKey, kWarned},
                 {"FGroupName", "FEmpGroupID", K::kReferenceCode, kCompared, !kInKey, !kWarned}},
       .guard_reason = "blank number",
       .unset_dates = {"FBirthday", "FHireDate", "FLeaveDate"},
       .membership_checked = true,
       .finish = FinishEmployee,
       .target_row = TreeTargetRow},
      {.kind = K::kPayrollItem,
       .name = "payroll item",
       .request = "PaItem",
       .list = "PaItem",
       .import = {.plain = &PaImpExpUpdate::SaveImpPaItemData},
       .key_columns = {"FItemName"},
       .copied_columns = {"Fattrib", "FSno", "FCurrencyID", "FIsPayRollData", "Fweisu", "FDataType",
                          "FFieldType", "FFieldSize", "FIsEDit"},
       .lookup = {.name_column = "FItemName",
                  .name_by_id = "select FItemName as N from t_PAItem where FItemID=",
                  .id_by_name = "select FItemID from t_PAItem where FItemName=N'"},
       .guard_reason = "blank name",
       .every_row_sql = "select * from t_PAItem",
       .finish = FinishPayrollItem,
       .target_row = PayrollItemTargetRow},
      {.kind = K::kFormula,
       .name = "formula",
       .request = "Formula",
       .list = "Formula",
       .import = {.plain = &PaImpExpUpdate::SaveImpFormulaData},
       .key_columns = {"FForName"},
       .copied_columns = {"FFormula", "FIsEdit"},
       .guard_reason = "blank name",
       .finish = FinishFormula,
       .target_row = FormulaTargetRow},
      {.kind = K::kZeroSet,
       .name = "zero-setting rule",
       .request = "Zero",
       .list = "Zero",
       .import = {.plain = &PaImpExpUpdate::SaveImpZeroSetData},
       .key_columns = {"FClsID"},  // one rule per class
       .copied_columns = {"FZeroLevel"},
       .links = {{"FZeroName", "FZeroItemID", K::kPayrollItem, kCompared, kInKey, kWarned},
                 {"FLastName", "FLastItemID", K::kPayrollItem, kCompared, kInKey, kWarned}},
       .guard_reason = "neither payroll item of the rule is in the target",
       .finish = FinishZeroSet,
       .target_row = ZeroSetTargetRow},
      {.kind = K::kTaxTable,
       .name = "tax rate table",
       .request = "Tax",
       .list = "TaxPama",
       .import = {.plain = &PaImpExpUpdate::SaveImpTaxPamaData},
       .key_columns = {"FName"},
       .lookup = {.name_column = "FName",
                  .name_by_id = "select FName as N from t_pa_TaxPama where FTaxID=",
                  .id_by_name = "select FTaxID from t_pa_TaxPama where FName=N'"},
       .guard_reason = "blank name",
       .finish = FinishTaxTable},
      {.kind = K::kTaxBracket,
       .name = "tax bracket",
       .request = "Tax",
       .list = "TaxPamaRef",
       .import = {.plain = &PaImpExpUpdate::SaveImpTaxPamaRefData},
       .key_columns = {"FTaxName", "FDegree"},
       .copied_columns = {"Fmindeg", "Fmaxdeg", "FtaxRate", "Faddition"},
       .links = {{"FTaxName", "FTaxID", K::kTaxTable, !kCompared, kInKey, !kWarned}},
       .guard_reason = "tax rate table {} is not in the target",
       .guard_column = "FTaxName",
       .finish = FinishTaxBracket,
       .target_row = TaxBracketTargetRow},
      {.kind = K::kTaxItem,
       .name = "tax item",
       .request = "Tax",
       .list = "TaxPaItem",
       .import = {.plain = &PaImpExpUpdate::SaveImpTaxPaItemData},
       .key_columns = {"FName"},
       .lookup = {.name_column = "FName",
                  .name_by_id = "select FName as N from t_pa_TaxPaItem where FID=",
                  .id_by_name = "select FID from t_pa_TaxPaItem where FName=N'"},
       .guard_reason = "blank name",
       .finish = FinishTaxItem},
      {.kind = K::kTaxItemMember,
       .name = "tax item member",
       .request = "Tax",
       .list = "TaxPaItemRef",
       .import = {.plain = &PaImpExpUpdate::SaveImpTaxPaItemRefData},
       .key_columns = {"FName", "FItemName"},
       .copied_columns = {"Fattrib"},
       .links = {{"FName", "FID", K::kTaxItem, !kCompared, kInKey, kWarned},
                 {"FItemName", "FItemID", K::kPayrollItem, !kCompared, kInKey, kWarned}},
       .guard_reason = "neither the tax item nor the payroll item is in the target",
       .finish = FinishTaxItemMember,
       .target_row = TaxItemMemberTargetRow},
      {.kind = K::kTaxInit,
       .name = "tax initialisation",
       .request = "Tax",
       .list = "TaxInit",
       .import = {.plain = &PaImpExpUpdate::SaveImpTaxInitData},
       .key_columns = {"FName"},
       .copied_columns = {"FTaxPeriod", "FCurrencyID", "FExchangeR", "Fbasic", "Fotherexp"},
       .links = {{"FTaxName", "FTaxID", K::kTaxTable, kCompared, !kInKey, kWarned},
                 {"FIncomName", "FIncomItemID", K::kTaxItem, kCompared, !kInKey, kWarned},
                 {"FItemName", "FItemID", K::kTaxItem, kCompared, !kInKey, kWarned}},
       .guard_reason = "blank name",
       .finish = FinishTaxInit,
       .target_row = TaxInitTargetRow},
  };
}

}  // namespace
}  // namespace kinds

const std::vector<RowKindInfo>& RowKinds() {
  static const std::vector<RowKindInfo> kTable = [] {
    std::vector<RowKindInfo> table = kinds::Table();
    // The table is indexed by kind: each row stands at its kind's place.
    for (size_t i = 0; i < table.size(); ++i)
      if (static_cast<size_t>(table[i].kind) != i) std::abort();
    if (table.size() != static_cast<size_t>(kRowKindCount)) std::abort();
    return table;
  }();
  return kTable;
}

const RowKindInfo& KindOf(RowKind kind) { return RowKinds()[static_cast<size_t>(kind)]; }

std::string GuardReason(const RowKindInfo& kind, const tovan::Dictionary& values) {
  std::string reason = kind.guard_reason;
  size_t at = reason.find("{}");
  if (at == std::string::npos || !kind.guard_column) return reason;
  const com::Variant& v = values.GetValue(kind.guard_column);
  return reason.replace(at, 2, v.IsNull() || v.IsEmpty() ? std::string() : v.ToText());
}

const char* RowKindName(RowKind kind) {
  size_t i = static_cast<size_t>(kind);
  return i < RowKinds().size() ? RowKinds()[i].name : "?";
}

}  // namespace impexp::transfer
