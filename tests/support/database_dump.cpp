#include "tests/support/database_dump.h"

#include "platform/ado/connection.h"
#include "schema/schema.h"

namespace impexp::testing {

std::string DumpPayrollDatabase(const std::string& path) {
  auto connection = ado::Connection::Open("Driver=SQLite;Database=" + path);
  std::string dump;
  for (std::string_view table : schema::PayrollTableNames()) {
    auto rs = connection->Execute("select * from " + std::string(table) + " order by 1");
    dump += std::string(table) + "\n";
    for (int64_t r = 0; r < rs->RecordCount(); ++r) {
      for (size_t c = 0; c < rs->Fields().size(); ++c) dump += rs->Value(r, c).TextForm() + "|";
      dump += "\n";
    }
  }
  return dump;
}

}  // namespace impexp::testing
