#pragma once
// ClientBase: asks the suite's system-check service whether the application server
// reaches a sound database, and turns the answer into notices and a result code.
#include <cstdint>
#include <string_view>

#include "impexp/frame/service_object.h"
#include "platform/com/object.h"

namespace impexp::syscheck {

class ClientBase : public com::Object, public frame::ServiceObject {
 public:
  static constexpr const char* kProgId = "Quor_ZelPAImpExp.ClientBase";

  // 0 for a sound system, 2 for the service's code 4, -1 otherwise (and when the
  // service cannot be created). Errors of PrepareCall reach the caller.
  int32_t CheckSystem(std::string_view sDsn);
};

}  // namespace impexp::syscheck
