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

void AddInitVerb(CLI::App& app, VerbRun& run) {
  auto o = std::make_shared<InitCommand>();
  CLI::App* sub = app.add_subcommand(
      "init", "Create an empty payroll database, or the payroll tables of a SQL Server database");
  sub->add_option("PATH", o->path, "Database file to create");
  auto* force = sub->add_flag("--force", o->force, "Overwrite an existing file");
  auto* sqlserver = sub->add_flag(
      "--sqlserver", o->sqlserver,
      "Print the SQL Server DDL of the payroll tables (batches separated by GO lines)");
  sub->add_option("--apply", o->apply,
                  "With --sqlserver: create the tables in this SQL Server database (an ODBC or "
                  "OLE DB connection string, or a property string)")
      ->needs(sqlserver);
  force->excludes(sqlserver);
  sub->callback([o, &run] { run = [o] { return RunInit(*o); }; });
}

}  // namespace impexp::cli
