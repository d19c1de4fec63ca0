#pragma once
// Runs the built impexp command, without a shell, and captures what it printed.
#include <sys/types.h>

#include <string>
#include <vector>

namespace impexp::testing {

struct CliResult {
  int status = -1;  // the exit status; -1 when the command did not exit normally
  std::string out;
  std::string err;
};

CliResult RunImpexp(const std::vector<std::string>& args);

// The exit status of RunImpexpAs when the command could not be started as that user.
inline constexpr int kCannotSwitchUser = 125;

// RunImpexp as the user `uid` and group `gid` (no other groups): the caller must be
// allowed to switch to them (as root).
CliResult RunImpexpAs(uid_t uid, gid_t gid, const std::vector<std::string>& args);

// Switches this process to `uid` and `gid` for good, without other groups; false when
// it may not.
bool DropRightsTo(uid_t uid, gid_t gid);

// The same with stdout on a pseudo-terminal, as a person at a terminal runs it; `out`
// holds what the terminal showed, with its carriage returns taken out.
CliResult RunImpexpOnATerminal(const std::vector<std::string>& args);

// Starts the command in the background, its stdout discarded and its stderr written to
// `stderr_path` (discarded when empty); returns its process id (-1 when it could not be
// started). The caller waits for it or kills it.
int StartImpexp(const std::vector<std::string>& args, const std::string& stderr_path = {});

}  // namespace impexp::testing
