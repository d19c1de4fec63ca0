// Placeholder until the rights checks are built.
#include "impexp/export/pa_imp_exp_info.h"
#include "platform/com/error.h"

namespace impexp::exporting {

com::ObjectPtr PaImpExpInfo::ChkBaseDataExpRight(std::string_view) {
  throw com::Error(com::kErrNotSupported, kProgId, "ChkBaseDataExpRight is not built yet");
}
com::ObjectPtr PaImpExpInfo::ChkBaseDataImpRight(std::string_view) {
  throw com::Error(com::kErrNotSupported, kProgId, "ChkBaseDataImpRight is not built yet");
}

}  // namespace impexp::exporting
