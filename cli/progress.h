#pragma once
// Progress of long work on stderr: a bar redrawn in place on a terminal, plain lines
// now and then otherwise (logs, CI).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ado/trace.h"

namespace impexp::cli {

// Work with a known number of units.
class Progress {
 public:
  explicit Progress(bool enabled = true);
  // `what` names the current kind of work; `done` of its `total` units are finished.
  // When the kind is one part of the work, `overall_done` of `overall_total` fill the
  // bar and give the rate and the time left.
  void Update(const std::string& what, int64_t done, int64_t total, int64_t overall_done = -1,
              int64_t overall_total = -1);
  // Ends the bar's line (on a terminal).
  void Finish();

 private:
  bool enabled_;
  bool terminal_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point started_, last_;
  int last_decile_ = -1;
};

// Work without a count, such as reading a class out of a database: the phase, what it
// reads now (from the statements it sends) and the time it has taken, redrawn by a
// background ticker on a terminal, a line every ten seconds otherwise. Nothing shows
// for a phase that is over within half a second.
class ReadingProgress {
 public:
  ReadingProgress(bool enabled, std::string phase);
  ~ReadingProgress();
  ReadingProgress(const ReadingProgress&) = delete;
  ReadingProgress& operator=(const ReadingProgress&) = delete;

  // Names the next step of the phase.
  void Step(std::string what);

 private:
  void Tick();
  void Draw(bool final_line);

  bool enabled_;
  bool terminal_;
  int exceptions_at_start_;  // a phase left by an exception is not reported done
  std::string phase_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool drawn_ = false;
  std::string step_;
  std::chrono::steady_clock::time_point started_, last_line_;
  std::unique_ptr<ado::TraceScope> statements_;
  std::thread ticker_;
};

}  // namespace impexp::cli
