#pragma once
// The target options shared by transfer, import and verify: --to (as often as there are
// targets), --targets FILE and --jobs.
#include <string>
#include <vector>

#include "cli/verb_spec.h"
#include "transfer/rollout.h"

namespace impexp::cli {

struct TargetOptions {
  std::vector<std::string> to;  // --to, as often as it is given
  std::string list_file;        // --targets: more targets, one a line
  int jobs = 0;                 // targets at a time; 0: the machine's cores
  // Every target named, in its order; UsageError when none is.
  std::vector<transfer::Database> Resolve() const {
    return transfer::ResolveTargets(to, list_file);
  }
};

// `jobs_help` says what --jobs counts for the verb.
inline void AddTargetOptions(VerbSpec& verb, TargetOptions& o, const std::string& jobs_help) {
  verb.Add("--to", &o.to,
           "Target database file, or a property/connection string; give it again for more "
           "targets")
      .Value("DB");
  verb.Add("--targets", &o.list_file,
           "More targets from FILE: one database a line; blank lines and lines starting with # "
           "are left out")
      .Value("FILE");
  verb.Add("--jobs", &o.jobs, jobs_help)
      .Value("N")
      .Number("a number of targets at a time from 1 up", 1, 256);
}

}  // namespace impexp::cli
