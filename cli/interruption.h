#pragma once
// Ctrl-C and SIGTERM during a long run: the first asks the run to stop between two
// import calls (it then keeps what is committed and reports the rows done); a second
// one ends the process at once, as the signal would without this, after a line that
// says what the target keeps.
#include <cstdint>

namespace impexp::cli {

class InterruptionGuard {
 public:
  // Catches SIGINT and SIGTERM while it lives; the previous handling comes back after.
  InterruptionGuard();
  ~InterruptionGuard();
  InterruptionGuard(const InterruptionGuard&) = delete;
  InterruptionGuard& operator=(const InterruptionGuard&) = delete;

  // The rows the target keeps should the process end now: those committed so far
  // (none under a dry run). Said by the second signal; 0 until set.
  static void SetRowsKept(int64_t rows);
  // True once a signal asked the run to stop.
  static bool Requested();
  // The exit status that reports the signal as a shell does: 128 + its number
  // (130 for SIGINT, 143 for SIGTERM); 0 when none came.
  static int ExitStatus();
};

}  // namespace impexp::cli
