#pragma once
// The per-kind functions that the table of row kinds (row_kinds.cpp) names: how a
// planned row of each kind is finished, and how its target row is read.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "transfer/row_kinds.h"

namespace impexp::transfer::kinds {

// A value of a planned row as text (empty for none) and as an id (0 for none).
std::string RowText(const ImportRow& row, std::string_view key);
int64_t RowId(const ImportRow& row, std::string_view key);

// Finishing planned rows (row_kind_rows.cpp).
void FinishTree(ImportRow& row, const RowKindInfo& kind, const com::Variant& target_class);
void FinishProperty(ImportRow& row, const References&, const com::Variant&);
bool KeepProperty(const ImportRow& row);
void FinishReferenceType(ImportRow& row, const References&, const com::Variant&);
void FinishReferenceCode(ImportRow& row, const References& refs, const com::Variant&);
void FinishEmployee(ImportRow& row, const References& refs, const com::Variant&);
void FinishPayrollItem(ImportRow& row, const References&, const com::Variant& cls);
void FinishFormula(ImportRow& row, const References&, const com::Variant& cls);
void FinishZeroSet(ImportRow& row, const References& refs, const com::Variant& cls);
void FinishTaxTable(ImportRow& row, const References&, const com::Variant& cls);
void FinishTaxBracket(ImportRow& row, const References& refs, const com::Variant& cls);
void FinishTaxItem(ImportRow& row, const References&, const com::Variant& cls);
void FinishTaxItemMember(ImportRow& row, const References& refs, const com::Variant& cls);
void FinishTaxInit(ImportRow& row, const References& refs, const com::Variant& cls);

// Reading the target's row of a row already there (row_kind_targets.cpp).
using Row = std::shared_ptr<tovan::Dictionary>;
Row TreeTargetRow(TargetProbe& probe, const RowKindInfo& kind, const tovan::Dictionary& values,
                  int64_t target_id);
Row PayrollItemTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                         int64_t);
Row FormulaTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                     int64_t);
Row ReferenceTypeTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                           int64_t);
Row ReferenceCodeTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                           int64_t);
Row ZeroSetTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                     int64_t);
Row TaxBracketTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                        int64_t);
Row TaxItemMemberTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                           int64_t target_id);
Row TaxInitTargetRow(TargetProbe& probe, const RowKindInfo&, const tovan::Dictionary& values,
                     int64_t);

}  // namespace impexp::transfer::kinds
