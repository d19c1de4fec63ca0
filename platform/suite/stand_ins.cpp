#include "platform/suite/stand_ins.h"

#include <cstdlib>
#include <system_error>

#include "platform/com/registry.h"
#include "platform/suite/suite_services.h"

namespace impexp::suite {

std::filesystem::path DefaultResourceDir() {
  if (const char* env = std::getenv("IMPEXP_RESOURCE_DIR"); env && *env) return env;
  std::error_code ec;
  std::filesystem::path build_dir = IMPEXP_BUILD_RESOURCE_DIR;
  if (std::filesystem::is_directory(build_dir, ec)) return build_dir;
  return IMPEXP_RESOURCE_DIR;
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
