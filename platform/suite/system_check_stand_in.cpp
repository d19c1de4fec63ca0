// The default ZelBase.SystemCheck: opens the database that the property string names and
// looks for the payroll tables, using only statements that read the same on SQL Server.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ado/connection.h"
#include "platform/ado/connection_string.h"
#include "platform/com/error.h"
#include "platform/suite/stand_ins.h"
#include "platform/suite/suite_services.h"

namespace impexp::suite {

namespace {

constexpr int32_t kSound = 0;
constexpr int32_t kNoDatabaseSet = 1;
constexpr int32_t kUnreachable = 2;
constexpr int32_t kWrongDatabase = 3;

// The tables every payroll company database has and the component's statements name.
constexpr const char* kPayrollTables[] = {
    "t_PA_Item",     "t_PA_ItemClsV", "t_PA_ItemPropDesc", "t_pa_Department",
    "t_pa_Personal", "t_pa_BankName", "t_PAItem",
};

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// The embedded driver makes a new, empty file for a path that does not exist; a check
// must not leave one behind, so such a path counts as a database that cannot be opened.
std::optional<std::string> MissingDatabaseFile(const std::string& connect_string) {
  if (!ado::IsEmbeddedConnectionString(connect_string)) return std::nullopt;
  auto path = ado::FindConnectionValue(ado::ParseConnectionString(connect_string), "Database");
  if (!path || path->empty() || *path == ":memory:") return std::nullopt;
  std::error_code ec;
  if (std::filesystem::exists(*path, ec)) return std::nullopt;
  return *path;
}

class SystemCheckStandIn : public SystemCheckService {
 public:
  int32_t SystemCheck(std::string props, std::string& detail, std::string&) override {
    auto connect_string =
        ado::FindConnectionValue(ado::ParseConnectionString(props), "ConnectString");
    if (!connect_string || IsBlank(*connect_string)) return kNoDatabaseSet;

    if (auto missing = MissingDatabaseFile(*connect_string)) {
      detail = "database file not found: " + *missing;
      return kUnreachable;
    }
    std::shared_ptr<ado::Connection> connection;
    try {
      connection = ado::Connection::Open(*connect_string);
      // Some drivers open lazily; a first statement shows whether the database answers.
      connection->Execute("select 1");
    } catch (const std::exception& e) {
      // Driver messages name the database; a password must never reach a notice.
      const auto* error = dynamic_cast<const com::Error*>(&e);
      detail = ado::RedactConnectionString(error ? error->description() : e.what());
      return kUnreachable;
    }
    // A probe that reads no row works on an empty table and fails on a missing one,
    // on every server.
    for (const char* table : kPayrollTables) {
      try {
        connection->Execute(std::string("select count(*) from ") + table + " where 1=0");
      } catch (const std::exception&) {
        detail = std::string("missing table ") + table;
        return kWrongDatabase;
      }
    }
    return kSound;
  }
};

}  // namespace

com::ObjectPtr NewSystemCheckStandIn() { return std::make_shared<SystemCheckStandIn>(); }

}  // namespace impexp::suite
