// Placeholder until this import is built.
#include "impexp/import/pa_imp_exp_update.h"
#include "platform/com/error.h"

namespace impexp::importing {

bool PaImpExpUpdate::SaveImpTaxPaItemData(std::string_view, const tovan::Dictionary&) {
  throw com::Error(com::kErrNotSupported, kProgId, "SaveImpTaxPaItemData is not built yet");
}

bool PaImpExpUpdate::SaveImpTaxPaItemRefData(std::string_view, const tovan::Dictionary&) {
  throw com::Error(com::kErrNotSupported, kProgId, "SaveImpTaxPaItemRefData is not built yet");
}

}  // namespace impexp::importing
