#pragma once
// Runs a program as a child process and measures it as the operating system sees it:
// the wall time from start to exit and the peak resident memory (ru_maxrss of wait4).
#include <string>
#include <vector>

namespace impexp::bench {

struct ChildRun {
  double seconds = 0;
  long peak_kib = 0;  // ru_maxrss: the child's largest resident set, in KiB
};

// Runs `argv` (argv[0] is the program's path) with stdin from `stdin_path` and stdout to
// `stdout_path` (both "/dev/null" when empty). Throws std::runtime_error, with the end of
// the child's stderr, when the program cannot start, ends on a signal or exits non-zero.
ChildRun RunChild(const std::vector<std::string>& argv, const std::string& stdout_path = {},
                  const std::string& stdin_path = {});

// The resident set of this process now, in KiB: a child's ru_maxrss includes what it
// inherits until it replaces its image, so the bench reports this beside the peaks.
long OwnResidentKib();

}  // namespace impexp::bench
