#pragma once
// What the command shows of a transfer into several targets: a line per target while
// they run (redrawn in place on a terminal, plain lines now and then otherwise), and one
// table of what became of each target.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "impexp/transfer_engine.h"
#include "transfer/rollout.h"

namespace impexp::cli {

// Progress of every target on stderr; may be told from any thread.
class RolloutProgress {
 public:
  RolloutProgress(bool enabled, std::vector<std::string> targets);
  void Update(size_t target, const transfer::TransferProgress& p);
  // Another writer holds the target; its wait begins.
  void Waiting(size_t target, int seconds);
  void Done(size_t target, const transfer::TargetOutcome& outcome);
  // Leaves the lines as they are, the cursor below them.
  void Finish();

 private:
  struct Line {
    std::string text = "waiting for its turn";
    int last_decile = -1;
  };
  void Show(size_t target, bool at_once);

  bool enabled_, terminal_;
  std::vector<std::string> targets_;
  std::vector<Line> lines_;
  std::mutex mutex_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_draw_;
};

// "12.3 s" or "1:02:03" for a target's time.
std::string TargetTime(double seconds);

// The table of every target: its counts of rows created, present, different, skipped and
// failed and its time, or why nothing was sent to it; a total line when more than one ran.
void WriteRolloutSummary(const std::vector<std::string>& targets,
                         const std::vector<transfer::TargetOutcome>& outcomes, std::ostream& out);

}  // namespace impexp::cli
