// Placeholder until this import is built.
#include "impexp/import/pa_imp_exp_update.h"
#include "platform/com/error.h"

namespace impexp::importing {

bool PaImpExpUpdate::SaveImpTaxPamaData(std::string_view, const tovan::Dictionary&) {
  throw com::Error(com::kErrNotSupported, kProgId, "SaveImpTaxPamaData is not built yet");
}

bool PaImpExpUpdate::SaveImpTaxPamaRefData(std::string_view, const tovan::Dictionary&) {
  throw com::Error(com::kErrNotSupported, kProgId, "SaveImpTaxPamaRefData is not built yet");
}

}  // namespace impexp::importing
