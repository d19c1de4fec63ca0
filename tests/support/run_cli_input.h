#pragma once
// Runs the built impexp command with a file as its standard input.
#include <string>
#include <vector>

#include "tests/support/run_cli.h"

namespace impexp::testing {

// As RunImpexp, the command reading `stdin_path` as its standard input.
CliResult RunImpexpWithInput(const std::vector<std::string>& args, const std::string& stdin_path);

}  // namespace impexp::testing
