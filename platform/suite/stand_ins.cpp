#include "platform/suite/stand_ins.h"

#include <cstdlib>

#include "platform/com/registry.h"
#include "platform/host/install_layout.h"
#include "platform/suite/suite_services.h"

namespace impexp::suite {

std::filesystem::path DefaultResourceDir() {
  if (const char* env = std::getenv("IMPEXP_RESOURCE_DIR"); env && *env) return env;
  return host::InstalledResourceFolder();
}

void RegisterDefaultStandIns(const StandInSettings& settings) {
  auto& registry = com::ComponentRegistry::Global();
  std::filesystem::path resource_dir =
      settings.resource_dir.empty() ? DefaultResourceDir() : settings.resource_dir;
  std::filesystem::path rights_file = settings.rights_file;
  registry.Register(kSystemCheckProgId,
                    [tables = settings.payroll_tables] { return NewSystemCheckStandIn(tables); });
  registry.Register(kResourceLoaderProgId,
                    [resource_dir] { return NewResourceLoaderStandIn(resource_dir); });
  registry.Register(kSecurityInfoProgId,
                    [rights_file] { return NewSecurityInfoStandIn(rights_file); });
}

}  // namespace impexp::suite
