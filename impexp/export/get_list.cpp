// Placeholder until the export is built.
#include "impexp/export/pa_imp_exp_info.h"
#include "platform/com/error.h"

namespace impexp::exporting {

std::shared_ptr<tovan::Dictionary> PaImpExpInfo::GetList(std::string_view,
                                                         const tovan::Dictionary&) {
  throw com::Error(com::kErrNotSupported, kProgId, "GetList is not built yet");
}

}  // namespace impexp::exporting
