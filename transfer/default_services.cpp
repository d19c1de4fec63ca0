#include "transfer/default_services.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/com/registry.h"
#include "platform/suite/stand_ins.h"
#include "platform/suite/suite_services.h"
#include "schema/schema.h"

namespace impexp::transfer {

void RegisterDefaultServices() {
  suite::StandInSettings settings;
  for (std::string_view table : schema::PayrollTableNames())
    settings.payroll_tables.emplace_back(table);
  suite::RegisterDefaultStandIns(settings);
}

void RegisterMissingServices() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto& registry = com::ComponentRegistry::Global();
  const char* const services[] = {suite::kSystemCheckProgId, suite::kResourceLoaderProgId,
                                  suite::kSecurityInfoProgId};
  if (std::all_of(std::begin(services), std::end(services),
                  [&](const char* prog_id) { return registry.IsRegistered(prog_id); }))
    return;
  std::vector<std::pair<const char*, com::ComponentRegistry::Factory>> own;
  for (const char* prog_id : services)
    if (registry.IsRegistered(prog_id)) own.emplace_back(prog_id, registry.Exchange(prog_id, {}));
  // The defaults are registered together; the program's own go back in their place.
  RegisterDefaultServices();
  for (auto& [prog_id, factory] : own) registry.Register(prog_id, std::move(factory));
}

}  // namespace impexp::transfer
