#pragma once
// Runs the built impexp command, without a shell, and captures what it printed.
#include <string>
#include <vector>

namespace impexp::testing {

struct CliResult {
  int status = -1;  // the exit status; -1 when the command did not exit normally
  std::string out;
  std::string err;
};

CliResult RunImpexp(const std::vector<std::string>& args);

// The same with stdout on a pseudo-terminal, as a person at a terminal runs it; `out`
// holds what the terminal showed, with its carriage returns taken out.
CliResult RunImpexpOnATerminal(const std::vector<std::string>& args);

// Starts the command in the background, its stdout discarded and its stderr written to
// `stderr_path` (discarded when empty); returns its process id (-1 when it could not be
// started). The caller waits for it or kills it.
int StartImpexp(const std::vector<std::string>& args, const std::string& stderr_path = {});

}  // namespace impexp::testing
