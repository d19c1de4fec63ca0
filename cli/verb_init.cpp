// impexp init: an empty payroll database.
#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/verbs.h"
#include "schema/schema.h"

namespace impexp::cli {

namespace {

struct InitCommand {
  std::string path;
  bool force = false;
};

int RunInit(const InitCommand& o) {
  schema::CreatePayrollDatabase(o.path, o.force);
  std::cout << o.path << ": empty payroll database created\n";
  return kExitOk;
}

}  // namespace

void AddInitVerb(CLI::App& app, VerbRun& run) {
  auto o = std::make_shared<InitCommand>();
  CLI::App* sub = app.add_subcommand("init", "Create an empty payroll database");
  sub->add_option("PATH", o->path, "Database file to create")->required();
  sub->add_flag("--force", o->force, "Overwrite an existing file");
  sub->callback([o, &run] { run = [o] { return RunInit(*o); }; });
}

}  // namespace impexp::cli
