// impexp init: an empty payroll database file, or the payroll tables of a SQL Server
// database (printed, or created through ODBC).
#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/verbs.h"
#include "platform/ado/session.h"
#include "schema/schema.h"

namespace impexp::cli {

namespace {

struct InitCommand {
  std::string path;
  bool force = false;
  bool sqlserver = false;
  std::string apply;
};

int RunInit(const InitCommand& o) {
  if (o.sqlserver) {
    if (!o.path.empty())
      throw UsageError("init --sqlserver takes no PATH: name the database with --apply");
    if (o.apply.empty()) {
      std::cout << schema::SqlServerDdl();
      return kExitOk;
    }
    Database db = ResolveDatabase(o.apply);
    auto session = ado::OpenSession(db.connect_string);
    schema::ApplySqlServerDdl(*session);
    std::cout << db.display << ": payroll tables created\n";
    return kExitOk;
  }
  if (o.path.empty()) throw UsageError("init needs the PATH of the database file, or --sqlserver");
  schema::CreatePayrollDatabase(o.path, o.force);
  std::cout << o.path << ": empty payroll database created\n";
  return kExitOk;
}

}  // namespace

VerbSpec InitVerb() {
  auto o = std::make_shared<InitCommand>();
  VerbSpec verb{"init",
                "Create an empty payroll database, or the payroll tables of a SQL Server database",
                "impexp init target.db",
                "A payroll database holds the payroll tables (t_PA_Item, t_pa_Personal, ...) "
                "that the import and export read and write."};
  verb.Add("PATH", &o->path, "Database file to create");
  verb.Add("--force", &o->force, "Overwrite an existing file").Excludes("--sqlserver");
  verb.Add("--sqlserver", &o->sqlserver,
           "Print the SQL Server DDL of the payroll tables (batches separated by GO lines)");
  verb.Add("--apply", &o->apply,
           "With --sqlserver: create the tables in this SQL Server database (an ODBC or "
           "OLE DB connection string, or a property string)")
      .Needs("--sqlserver")
      .Value("DB");
  verb.run = [o] { return RunInit(*o); };
  return verb;
}

}  // namespace impexp::cli
