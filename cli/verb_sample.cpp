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

VerbSpec SampleVerb() {
  auto o = std::make_shared<SampleCommand>();
  VerbSpec verb{"sample", "Create a realistic sample payroll database (two payroll classes)",
                "impexp sample source.db --employees 2000", kClassNote};
  verb.Add("PATH", &o->path, "Database file to create").Required();
  verb.Add("--employees", &o->options.employees, "Number of employees")
      .ShowDefault()
      .NonNegative()
      .Value("N");
  verb.Add("--seed", &o->options.seed, "Seed: the same seed gives the same database")
      .ShowDefault()
      .Value("N");
  verb.Add("--force", &o->options.overwrite, "Overwrite an existing file");
  verb.Add("-q,--quiet", &o->quiet, "No progress on stderr");
  verb.run = [o] { return RunSample(*o); };
  return verb;
}

}  // namespace impexp::cli
