// How the target's row of a row that the import found already there is read, kind by
// kind: by the import's own lookups, so that it is the row the import chose.
#include "component/import/null_values.h"
#include "component/import/sql_text.h"
#include "transfer/row_kind_functions.h"

namespace impexp::transfer::kinds {

namespace {

using importing::Quoted;

std::string ClassOf(const tovan::Dictionary& values) {
  return std::to_string(values.GetValue("FClsID").ToInt32());
}

}  // namespace

Row TreeTargetRow(TargetProbe& probe, const RowKindInfo& kind, const tovan::Dictionary&,
                  int64_t target_id) {
  if (target_id == 0) return nullptr;
  std::string id = std::to_string(target_id);
  auto node = probe.FirstRow("select * from t_PA_Item where FItemID=" + id);
  auto detail =
      probe.FirstRow(std::string("select * from ") + kind.detail_table + " where FItemID=" + id);
  if (node && detail)
    for (const auto& [k, v] : detail->Entries())
      if (!node->Exists(k)) node->SetValue(k, v);
  return node;
}

Row PayrollItemTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                         int64_t) {
  return probe.FirstRow("select * from t_PAItem where FItemName=N'" +
                        Quoted(values.GetValue("FItemName")) + "'");
}

Row FormulaTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                     int64_t) {
  return probe.FirstRow("select * from t_PAFormula where FClsID=" + ClassOf(values) +
                        " and FForName=N'" + Quoted(values.GetValue("FForName")) + "'");
}

Row ReferenceTypeTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                           int64_t) {
  const com::Variant& type = values.GetValue("FTypeID");
  if (!type.IsBareNumber()) return nullptr;
  return probe.FirstRow("select * from t_Pa_ItemRefType where FTypeID=" + type.TextForm());
}

// The first code of the row's number and name, of any type, as the import's test finds
// it (a NULL number only as NULL), with the name of its type.
Row ReferenceCodeTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                           int64_t) {
  const com::Variant& number = values.GetValue("FNumber");
  return probe.FirstRow(
      "select r.*, t.FName as FTypeName from t_Pa_ItemRef r left join t_Pa_ItemRefType t on "
      "t.FTypeID=r.FType where r.FNumber " +
      (number.IsNull() ? std::string("is null") : "=N'" + Quoted(number) + "'") +
      " and r.FName=N'" + Quoted(values.GetValue("FName")) + "'");
}

Row ZeroSetTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                     int64_t) {
  return probe.FirstRow("select * from t_PAZeroset where FClsID=" + ClassOf(values));
}

Row TaxBracketTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                        int64_t) {
  std::string cls = ClassOf(values);
  const com::Variant& degree = values.GetValue("FDegree");
  if (!degree.IsBareNumber()) return nullptr;
  std::string name = Quoted(values.GetValue("FTaxName"));
  auto table = probe.FirstRow("select FTaxID from t_pa_TaxPama where FName=N'" + name +
                              "' and FClsID=" + cls);
  if (!table) table = probe.FirstRow("select FTaxID from t_pa_TaxPama where FName=N'" + name + "'");
  if (!table) return nullptr;
  return probe.FirstRow("select * from t_pa_TaxPamaRef where FTaxID=" +
                        table->GetValue("FTaxID").TextForm() + " and FDegree=" + degree.TextForm());
}

Row TaxItemMemberTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                           int64_t target_id) {
  // The import's own lookups: the tax item is the outcome's id, the payroll item the
  // first of its name (0 when there is none).
  auto item = probe.FirstRow("select FItemID from t_PAItem where FItemName='" +
                             Quoted(values.GetValue("FItemName")) + "'");
  std::string item_id = item ? item->GetValue("FItemID").TextForm() : "0";
  return probe.FirstRow("select * from t_Pa_TaxPaItemRef where FID=" + std::to_string(target_id) +
                        " and FItemID=" + item_id);
}

Row TaxInitTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                     int64_t) {
  return probe.FirstRow("select * from t_pa_Taxinit where FClsID=" + ClassOf(values) +
                        " and FName=N'" + Quoted(importing::NameOf(values.GetValue("FName"))) +
                        "'");
}

}  // namespace impexp::transfer::kinds
