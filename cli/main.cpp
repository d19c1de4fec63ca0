// impexp: carries one payroll class's base data from one company database into another.
#include <iostream>

#include "cli/cli_support.h"
#include "cli/verbs.h"
#include "platform/ado/connection_string.h"
#include "platform/com/error.h"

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
  AddTransferVerb(app, run);
  AddVerifyVerb(app, run);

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
    return run ? run() : kExitUsage;
  } catch (const UsageError& e) {
    std::cerr << "impexp: " << e.what() << '\n';
    return kExitUsage;
  } catch (const impexp::com::Error& e) {
    std::cerr << "impexp: error: " << impexp::ado::RedactConnectionString(e.description())
              << '\n';
    return kExitFailed;
  } catch (const std::exception& e) {
    std::cerr << "impexp: error: " << impexp::ado::RedactConnectionString(e.what()) << '\n';
    return kExitFailed;
  }
}
