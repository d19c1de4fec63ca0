#include "impexp/syscheck/client_base.h"

#include "platform/com/error.h"

namespace impexp::syscheck {

int32_t ClientBase::CheckSystem(std::string_view) {
  throw com::Error(com::kErrNotSupported, kProgId, "CheckSystem is not built yet");
}

}  // namespace impexp::syscheck
