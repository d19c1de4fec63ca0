// Placeholder until this import is built.
#include "impexp/import/pa_imp_exp_update.h"
#include "platform/com/error.h"

namespace impexp::importing {

bool PaImpExpUpdate::SaveImpDepData(std::string_view, const tovan::Dictionary&, std::string_view) {
  throw com::Error(com::kErrNotSupported, kProgId, "SaveImpDepData is not built yet");
}

}  // namespace impexp::importing
