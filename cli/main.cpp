// impexp: carries one payroll class's base data from one company database into another.
#include <iostream>

#include "cli/cli_support.h"
#include "cli/verbs.h"
#include "platform/ado/connection_string.h"
#include "platform/com/error.h"
#include "platform/suite/stand_ins.h"
#include "schema/schema.h"

namespace {

// The suite's stand-ins as the command uses them: a sound database holds every table of
// the schema; the resource folder is found at run time; no rights file.
impexp::suite::StandInSettings DefaultStandInSettings() {
  impexp::suite::StandInSettings settings;
  for (std::string_view table : impexp::schema::PayrollTableNames())
    settings.payroll_tables.emplace_back(table);
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace impexp::cli;
  CLI::App app{"impexp: export, import and transfer the base data of a payroll class"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Show the help of every verb");
  VerbRun run;
  AddInitVerb(app, run);
  AddSampleVerb(app, run);
  AddSqlVerb(app, run);
  AddCallVerb(app, run);
  AddExportVerb(app, run);
  AddImportVerb(app, run);
  AddTransferVerb(app, run);
  AddVerifyVerb(app, run);
  AddCheckVerb(app, run);
  AddRightsVerb(app, run);

  if (argc > 1 && argv[1][0] != '-') {
    try {
      app.get_subcommand(argv[1]);
    } catch (const CLI::OptionNotFound&) {
      std::cerr << "impexp: unknown verb '" << argv[1] << "' (see impexp --help)\n";
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "impexp: " << e.what() << " (see impexp --help)\n";
    return kExitUsage;
  }
  try {
    // The suite's services, as every verb that reaches the component needs them; no
    // rights are configured unless a verb says otherwise.
    impexp::suite::RegisterDefaultStandIns(DefaultStandInSettings());
    return run ? run() : kExitUsage;
  } catch (const UsageError& e) {
    std::cerr << "impexp: " << e.what() << '\n';
    return kExitUsage;
  } catch (const impexp::com::Error& e) {
    std::cerr << "impexp: error: " << impexp::ado::RedactMessage(e.description()) << '\n';
    return kExitFailed;
  } catch (const std::exception& e) {
    std::cerr << "impexp: error: " << impexp::ado::RedactMessage(e.what()) << '\n';
    return kExitFailed;
  }
}
