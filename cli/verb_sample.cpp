// impexp sample: a realistic, deterministic payroll database.
#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "cli/cli_support.h"
#include "cli/progress.h"
#include "cli/verbs.h"
#include "sample/messy_database.h"
#include "sample/sample_database.h"

namespace impexp::cli {

namespace {

// Holds everything the sample verb parses; the options' fields are written through the pointers
// that SampleVerb hands to Add, and RunSample then reads them.
struct SampleCommand {
  std::string path;
  sample::SampleOptions options;
  bool quiet = false;
  bool messy = false;         // a database shaped like a real company's
  bool messy_target = false;  // the target form of the same seed
};

// Carries over only the seed, the employee count and --force from the plain sample's options; no
// progress callback is given, so this path shows no progress line whether or not --quiet is set.
int RunMessySample(const SampleCommand& o) {
  sample::MessyOptions options;
  options.seed = o.options.seed;
  options.employees = o.options.employees;
  options.overwrite = o.options.overwrite;
  // False builds the source form of the seed, true the target form of that same seed.
  options.target = o.messy_target;
  sample::MessySummary s = sample::CreateMessyDatabase(o.path, options);
  fmt::print(
      "{}: messy {} of seed {}: {} departments, {} banks, {} employees, {} user-defined "
      "properties, {} payroll items, {} reference codes\n",
      o.path, o.messy_target ? "target" : "source", options.seed, s.departments, s.banks,
      s.employees, s.properties, s.payroll_items, s.reference_codes);
  return kExitOk;
}

int RunSample(SampleCommand& o) {
  // Either flag takes the messy path, so --messy-target works without --messy.
  if (o.messy || o.messy_target) return RunMessySample(o);
  Progress progress(!o.quiet);
  // Each report of employees done out of the total redraws the one "employees" line.
  o.options.progress = [&](int64_t done, int64_t total) {
    progress.Update("employees", done, total);
  };
  sample::SampleSummary s = sample::CreateSampleDatabase(o.path, o.options);
  // Ends the progress line on stderr before the summary goes to stdout.
  progress.Finish();
  fmt::print(
      "{}: {} departments, {} banks, {} employees, {} user-defined properties, {} payroll items, "
      "{} reference codes\n",
      o.path, s.departments, s.banks, s.employees, s.properties, s.payroll_items,
      s.reference_codes);
  return kExitOk;
}

}  // namespace

// The shared_ptr is captured by the run lambda, which keeps alive the fields whose raw pointers
// the options hold until the verb runs.
VerbSpec SampleVerb() {
  auto o = std::make_shared<SampleCommand>();
  VerbSpec verb{"sample", "Create a realistic sample payroll database (two payroll classes)",
                "impexp sample source.db --employees 2000", kClassNote};
  verb.Add("PATH", &o->path, "Database file to create").Required();
  // A lower bound of 0 and no upper bound; the same applies to --seed.
  verb.Add("--employees", &o->options.employees, "Number of employees")
      .ShowDefault()
      .Number("a number of employees from 0 up", 0)
      .Value("N");
  verb.Add("--seed", &o->options.seed, "Seed: the same seed gives the same database")
      .ShowDefault()
      .Number("a seed number from 0 up", 0)
      .Value("N");
  // --force sets the sample options' overwrite flag, which RunMessySample also passes on.
  verb.Add("--force", &o->options.overwrite, "Overwrite an existing file");
  verb.Add("--messy", &o->messy,
           "Data shaped like a real company's: NULLs, odd texts, money at its limits, deep trees "
           "(--employees defaults to the sample's count)");
  verb.Add("--messy-target", &o->messy_target,
           "The target form of a messy seed: part of the same data under other ids and another "
           "property numbering");
  verb.Add("-q,--quiet", &o->quiet, "No progress on stderr");
  verb.run = [o] { return RunSample(*o); };
  return verb;
}

}  // namespace impexp::cli
