#pragma once
// PaImpExpUpdate: the import side. Each method writes one exported row into the
// target database, never overwriting what is there, and answers True (or the mapping
// text) when it wrote the row's main record. Every error after the first vote is
// swallowed; the vote (SetComplete only on success) decides what is committed.
#include <cstdint>
#include <string>
#include <string_view>

#include "impexp/frame/service_object.h"
#include "impexp/import/import_outcome.h"
#include "platform/com/object.h"
#include "platform/tovan/dictionary.h"

namespace impexp::importing {

class PaImpExpUpdate : public com::Object, public frame::ServiceObject {
 public:
  static constexpr const char* kProgId = "Quor_ZelPAImpExp.PaImpExpUpdate";

  std::string SaveImpTableStruct(std::string_view sDsn, const tovan::Dictionary& Dict);
  bool SaveImpDepData(std::string_view sDsn, const tovan::Dictionary& Dict,
                      std::string_view ExtendField = "");
  bool SaveImpItemRefTypeData(std::string_view sDsn, const tovan::Dictionary& Dict);
  bool SaveImpItemRefData(std::string_view sDsn, const tovan::Dictionary& Dict);
  bool SaveImpBankData(std::string_view sDsn, const tovan::Dictionary& Dict,
                       std::string_view ExtendField = "");
  bool SaveImpEmpData(std::string_view sDsn, const tovan::Dictionary& Dict,
                      std::string_view ExtendField = "");
  bool SaveImpPaItemData(std::string_view sDsn, const tovan::Dictionary& Dict);
  bool SaveImpFormulaData(std::string_view sDsn, const tovan::Dictionary& Dict);
  bool SaveImpZeroSetData(std::string_view sDsn, const tovan::Dictionary& Dict);
  bool SaveImpTaxPaItemData(std::string_view sDsn, const tovan::Dictionary& Dict);
  bool SaveImpTaxPaItemRefData(std::string_view sDsn, const tovan::Dictionary& Dict);
  bool SaveImpTaxPamaData(std::string_view sDsn, const tovan::Dictionary& Dict);
  bool SaveImpTaxPamaRefData(std::string_view sDsn, const tovan::Dictionary& Dict);
  bool SaveImpTaxInitData(std::string_view sDsn, const tovan::Dictionary& Dict);

  // How the last call on this object ended; never changes a result or a vote.
  const ImportOutcome& last_outcome() const { return last_outcome_; }

 private:
  ImportOutcome last_outcome_;
  friend class ImportCall;  // the import frame records the outcome
};

}  // namespace impexp::importing
