// The default ZelBase.SystemCheck: opens the database that the property string names and
// looks for the payroll tables, using only statements that read the same on SQL Server.
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/connection.h"
#include "platform/ado/connection_string.h"
#include "platform/suite/stand_ins.h"
#include "platform/suite/suite_services.h"
#include "platform/text/strings.h"

namespace impexp::suite {

namespace {

constexpr int32_t kSound = 0;
constexpr int32_t kNoDatabaseSet = 1;
constexpr int32_t kUnreachable = 2;
constexpr int32_t kWrongDatabase = 3;

// Without a list from the caller: the item tree, class membership and payroll items,
// which every payroll company database has.
const std::vector<std::string> kCoreTables = {"t_PA_Item", "t_PA_ItemClsV", "t_PAItem"};

class SystemCheckStandIn : public SystemCheckService {
 public:
  explicit SystemCheckStandIn(std::vector<std::string> tables)
      : tables_(tables.empty() ? kCoreTables : std::move(tables)) {}

  int32_t SystemCheck(std::string props, std::string& detail, std::string&) override {
    auto connect_string =
        ado::FindConnectionValue(ado::ParseConnectionString(props), "ConnectString");
    if (!connect_string || text::TrimBlanks(*connect_string).empty()) return kNoDatabaseSet;

    std::shared_ptr<ado::Connection> connection;
    try {
      connection = ado::Connection::Open(*connect_string);
    } catch (const std::exception& e) {
      // Driver messages name the database; a password must never reach a notice.
      detail = ado::RedactMessage(e.what());
      return kUnreachable;
    }
    // A probe that reads no row works on an empty table and fails on a missing one,
    // on every server.
    for (const std::string& table : tables_) {
      try {
        connection->Execute("select count(*) from " + table + " where 1=0");
      } catch (const std::exception&) {
        detail = "missing table " + table;
        return kWrongDatabase;
      }
    }
    return kSound;
  }

 private:
  std::vector<std::string> tables_;
};

}  // namespace

com::ObjectPtr NewSystemCheckStandIn(std::vector<std::string> payroll_tables) {
  return std::make_shared<SystemCheckStandIn>(std::move(payroll_tables));
}

}  // namespace impexp::suite
