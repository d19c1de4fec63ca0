#include "transfer/default_services.h"

#include "platform/suite/stand_ins.h"
#include "schema/schema.h"

namespace impexp::transfer {

void RegisterDefaultServices() {
  suite::StandInSettings settings;
  for (std::string_view table : schema::PayrollTableNames())
    settings.payroll_tables.emplace_back(table);
  suite::RegisterDefaultStandIns(settings);
}

}  // namespace impexp::transfer
