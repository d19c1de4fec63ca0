// Placeholder until this import is built.
#include "impexp/import/pa_imp_exp_update.h"
#include "platform/com/error.h"

namespace impexp::importing {

bool PaImpExpUpdate::SaveImpFormulaData(std::string_view, const tovan::Dictionary&) {
  throw com::Error(com::kErrNotSupported, kProgId, "SaveImpFormulaData is not built yet");
}

bool PaImpExpUpdate::SaveImpZeroSetData(std::string_view, const tovan::Dictionary&) {
  throw com::Error(com::kErrNotSupported, kProgId, "SaveImpZeroSetData is not built yet");
}

}  // namespace impexp::importing
