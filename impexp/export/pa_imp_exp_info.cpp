#include "impexp/export/pa_imp_exp_info.h"

#include "platform/com/error.h"

namespace impexp::exporting {

namespace {
[[noreturn]] void NotBuilt(const char* what) {
  throw com::Error(com::kErrNotSupported, PaImpExpInfo::kProgId,
                   std::string(what) + " is not built yet");
}
}  // namespace

com::ObjectPtr PaImpExpInfo::ChkBaseDataExpRight(std::string_view) { NotBuilt("ChkBaseDataExpRight"); }
com::ObjectPtr PaImpExpInfo::ChkBaseDataImpRight(std::string_view) { NotBuilt("ChkBaseDataImpRight"); }
std::shared_ptr<tovan::Dictionary> PaImpExpInfo::GetList(std::string_view, const tovan::Dictionary&) {
  NotBuilt("GetList");
}

}  // namespace impexp::exporting
