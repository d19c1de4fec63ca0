#pragma once
// Progress of long work on stderr: a bar redrawn in place on a terminal, plain lines
// now and then otherwise (logs, CI).
#include <chrono>
#include <cstdint>
#include <string>

namespace impexp::cli {

class Progress {
 public:
  explicit Progress(bool enabled = true);
  // `what` names the current kind of work; `done` of `total` units are finished.
  void Update(const std::string& what, int64_t done, int64_t total);
  // Ends the bar's line (on a terminal).
  void Finish();

 private:
  bool enabled_;
  bool terminal_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point started_, last_;
  int last_decile_ = -1;
};

}  // namespace impexp::cli
