// impexp sample: a realistic, deterministic payroll database.
#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/progress.h"
#include "cli/verbs.h"
#include "transfer/sample_database.h"

namespace impexp::cli {

namespace {

struct SampleCommand {
  std::string path;
  transfer::SampleOptions options;
  bool quiet = false;
};

int RunSample(SampleCommand& o) {
  Progress progress(!o.quiet);
  o.options.progress = [&](int64_t done, int64_t total) {
    progress.Update("employees", done, total);
  };
  transfer::SampleSummary s = transfer::CreateSampleDatabase(o.path, o.options);
  progress.Finish();
  std::cout << fmt::format(
      "{}: {} departments, {} banks, {} employees, {} user-defined properties, {} payroll items, "
      "{} reference codes\n",
      o.path, s.departments, s.banks, s.employees, s.properties, s.payroll_items,
      s.reference_codes);
  return kExitOk;
}

}  // namespace

void AddSampleVerb(CLI::App& app, VerbRun& run) {
  auto o = std::make_shared<SampleCommand>();
  CLI::App* sub = app.add_subcommand("sample", "Create a realistic sample payroll database");
  sub->add_option("PATH", o->path, "Database file to create")->required();
  sub->add_option("--employees", o->options.employees, "Number of employees")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  sub->add_option("--seed", o->options.seed, "Seed: the same seed gives the same database")
      ->capture_default_str();
  sub->add_flag("--force", o->options.overwrite, "Overwrite an existing file");
  sub->add_flag("-q,--quiet", o->quiet, "No progress on stderr");
  sub->callback([o, &run] { run = [o] { return RunSample(*o); }; });
}

}  // namespace impexp::cli
