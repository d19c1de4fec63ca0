#pragma once
// PaImpExpUpdate: the import side. Each method writes one exported row into the
// target database, never overwriting what is there, and answers True (or the mapping
// text) when it wrote the row's main record. Every error after the first vote is
// swallowed; the vote (SetComplete only on success) decides what is committed.
#include <cstdint>
#include <string>
#include <string_view>

#include "impexp/import_outcome.h"
#include "impexp/object.h"
#include "impexp/service_object.h"
#include "impexp/tovan_dictionary.h"

namespace impexp::importing {

// Threads: an object serves one call at a time, inside the Runtime of its thread.
class PaImpExpUpdate : public com::Object, public frame::ServiceObject {
 public:
  static constexpr const char* kProgId = "Quor_ZelPAImpExp.PaImpExpUpdate";

  // Every method runs inside the host (a transaction is required): it votes SetAbort
  // first and SetComplete only when it gets through its work, so the vote decides what
  // is committed. `sDsn` is the property string ("ConnectString", "Language"); `Dict`
  // holds one exported row keyed by its column names and is only read. Errors never
  // reach the caller: they give the failure result and leave the vote at SetAbort.

  // Adds the user-defined property column of a t_PA_ItemPropDesc row ("FItemClassID",
  // "FSQLColumnName", "FName", "FActualType", "FPrecision", ...) to the target. Returns
  // the mapping text "<source column>\t<target column>\t<type code>" for ExtendField, or
  // "" when it failed. Votes SetComplete unless an error occurred.
  std::string SaveImpTableStruct(std::string_view sDsn, const tovan::Dictionary& Dict);
  // Writes a department, bank or employee node (t_pa_item, its detail row and its class
  // membership) found by "FNumber" under the parent its dotted number names; "FClsID"
  // is the payroll class, ExtendField the mapping lines of SaveImpTableStruct for the
  // "F_" property columns. True when a new node was written; False for an existing
  // number (SetComplete), a blank number or a missing parent (no SetComplete) or an error.
  bool SaveImpDepData(std::string_view sDsn, const tovan::Dictionary& Dict,
                      std::string_view ExtendField = "");
  bool SaveImpBankData(std::string_view sDsn, const tovan::Dictionary& Dict,
                       std::string_view ExtendField = "");
  // Employees also resolve "FDepNumber", "FBankNumber", "FGroupNumber"/"FGroupName",
  // "FDuty" and "FDegree" to the target's own ids.
  bool SaveImpEmpData(std::string_view sDsn, const tovan::Dictionary& Dict,
                      std::string_view ExtendField = "");
  // A reference type ("FTypeID", "FName", "FUnFisplay"). True when it was inserted;
  // False for a blank "FName" (no SetComplete), an existing type or an error.
  bool SaveImpItemRefTypeData(std::string_view sDsn, const tovan::Dictionary& Dict);
  // A reference code ("FTypeName", "FNumber", "FName") and, when missing, its type. True
  // when the type had to be created; False when it existed (a missing code is still
  // added), for a blank "FTypeName" (no SetComplete) or an error.
  bool SaveImpItemRefData(std::string_view sDsn, const tovan::Dictionary& Dict);
  // A payroll item ("FItemName", "FDataType", "FFieldSize", ...) with its data column.
  // True when a new item was written; False for a blank or existing name or an error.
  bool SaveImpPaItemData(std::string_view sDsn, const tovan::Dictionary& Dict);
  // A formula of class "FClsID" named "FForName" ("FFormula", "FIsEdit"). True when a new
  // formula was written; False for a blank name (no SetComplete), an existing one or an error.
  bool SaveImpFormulaData(std::string_view sDsn, const tovan::Dictionary& Dict);
  // The zero-setting rule of class "FClsID": payroll items "FZeroName" and "FLastName"
  // by name, "FZeroLevel". True when it was written; False when neither item exists (no
  // SetComplete), the class has a rule already, or an error occurred.
  bool SaveImpZeroSetData(std::string_view sDsn, const tovan::Dictionary& Dict);
  // A tax item of class "FClsID" named "FName". True once its conditional insert was
  // sent (present or not); False for a blank name (no SetComplete) or an error.
  bool SaveImpTaxPaItemData(std::string_view sDsn, const tovan::Dictionary& Dict);
  // A member of tax item "FName": payroll item "FItemName", "Fattrib". True once its
  // conditional insert was sent; False when either name is unknown (no SetComplete) or
  // an error occurred.
  bool SaveImpTaxPaItemRefData(std::string_view sDsn, const tovan::Dictionary& Dict);
  // A tax rate table of class "FClsID" named "FName". True once its conditional insert
  // was sent; False for a blank name (no SetComplete) or an error.
  bool SaveImpTaxPamaData(std::string_view sDsn, const tovan::Dictionary& Dict);
  // A bracket of the table "FTaxName" ("FDegree", "Fmindeg", "Fmaxdeg", "FtaxRate",
  // "Faddition"). True once its conditional insert was sent; False when the table is
  // unknown (no SetComplete) or an error occurred.
  bool SaveImpTaxPamaRefData(std::string_view sDsn, const tovan::Dictionary& Dict);
  // The tax initialisation of class "FClsID" ("FName", "FTaxName", "FIncomName",
  // "FItemName", "FTaxPeriod", "FCurrencyID", ...). True when the row was inserted;
  // False when it was there already or an error occurred.
  bool SaveImpTaxInitData(std::string_view sDsn, const tovan::Dictionary& Dict);

  // How the last call on this object ended; never changes a result or a vote.
  const ImportOutcome& last_outcome() const { return last_outcome_; }

 private:
  ImportOutcome last_outcome_;
  friend class ImportCall;  // the import frame records the outcome
};

}  // namespace impexp::importing
