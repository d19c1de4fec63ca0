#pragma once
// The verbs of the impexp command. Each *Verb() describes its subcommand and the
// action that main runs after parsing (cli/verb_spec.h).
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/verb_spec.h"

namespace impexp::cli {

VerbSpec InitVerb();
VerbSpec SampleVerb();
VerbSpec ClassesVerb();
VerbSpec SqlVerb();
VerbSpec CallVerb();
VerbSpec ExportVerb();
VerbSpec ImportVerb();
VerbSpec TransferVerb();
VerbSpec VerifyVerb();
VerbSpec CheckVerb();
VerbSpec RightsVerb();
VerbSpec VersionVerb();
VerbSpec ServeVerb();

// Every verb, in the order the command's help lists them.
inline std::vector<VerbSpec> AllVerbs() {
  std::vector<VerbSpec> verbs;
  verbs.push_back(InitVerb());
  verbs.push_back(SampleVerb());
  verbs.push_back(ClassesVerb());
  verbs.push_back(SqlVerb());
  verbs.push_back(CallVerb());
  verbs.push_back(ExportVerb());
  verbs.push_back(ImportVerb());
  verbs.push_back(TransferVerb());
  verbs.push_back(VerifyVerb());
  verbs.push_back(CheckVerb());
  verbs.push_back(RightsVerb());
  verbs.push_back(ServeVerb());
  verbs.push_back(VersionVerb());
  return verbs;
}

}  // namespace impexp::cli
