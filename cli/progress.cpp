/*
 * Reports progress on stderr, redrawn in place on a terminal and as plain lines elsewhere.
 * Progress covers counted work: callers call Update for each step, with rate and time left, then
 * Finish to end the bar's line. ReadingProgress covers work without counts: while it lives, traced
 * statements name what is being read, and a ticker thread shows the elapsed time. Its destructor
 * stops the ticker and prints a closing line. Both do nothing when disabled.
 */
#include "cli/progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>

#include "impexp/tovan_dictionary.h"

namespace impexp::cli {

namespace {

std::string Duration(double seconds) {
  // Rounds to whole seconds: 59.6 gives 1:00, and 3725 gives 1:02:05.
  int s = static_cast<int>(seconds + 0.5);
  return s >= 3600 ? fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60)
                   : fmt::format("{}:{:02}", s / 60, s % 60);
}

// What an export statement reads, for people.
std::string WhatItReads(std::string_view statement) {
  // The first matching test wins; a statement matching none is called references.
  std::string text = tovan::FoldCase(statement);
  auto has = [&](std::string_view part) { return text.find(part) != std::string::npos; };
  if (has("fitemclassid = 3")) return "employees";
  if (has("fitemclassid = 2")) return "departments";
  if (has("fitemclassid = 81")) return "banks";
  if (has("t_pa_itemrefvalue") || has("t_pa_itemref ") || has("t_pa_itemreftype"))
    return "reference lists";
  if (has("t_pa_itempropdesc")) return "property descriptions";
  if (has("t_paitem")) return "payroll items";
  if (has("t_paformula")) return "formulas";
  if (has("t_pazeroset")) return "zero-setting rules";
  if (has("t_pa_tax")) return "tax tables and items";
  return "references";
}

// An estimate of the time left means something only once the rate has settled.
bool EstimateSettled(double elapsed, int64_t done, int64_t total) {
  // For example, after two seconds, 1000 of 50000 rows is enough (1000 × 50 = 50000).
  return elapsed >= 2.0 && done * 50 >= total;
}

}  // namespace

Progress::Progress(bool enabled)
    : enabled_(enabled),
      terminal_(isatty(STDERR_FILENO) == 1),
      started_(std::chrono::steady_clock::now()),
      last_(started_) {}

void Progress::Update(const std::string& what, int64_t done, int64_t total, int64_t overall_done,
                      int64_t overall_total) {
  // A zero total also keeps the divisions below from dividing by zero, since the fallback below
  // copies it.
  if (!enabled_ || total <= 0) return;
  if (overall_total <= 0) {
    overall_done = done;
    overall_total = total;
  }
  auto now = std::chrono::steady_clock::now();
  double elapsed = std::chrono::duration<double>(now - started_).count();
  double rate = elapsed > 0 ? static_cast<double>(overall_done) / elapsed : 0;
  double left = rate > 0 ? static_cast<double>(overall_total - overall_done) / rate : 0;
  bool settled = EstimateSettled(elapsed, overall_done, overall_total);
  if (terminal_) {
    // The bar redraws at most every 100 ms, but the update that completes the work always draws.
    if (overall_done < overall_total && now - last_ < std::chrono::milliseconds(100)) return;
    constexpr int kWidth = 30;
    // For example, 450 of 1000 overall fills 13 of the 30 cells.
    int filled = static_cast<int>(kWidth * overall_done / overall_total);
    fmt::print(stderr, "\r[{}{}] {:<20} {}/{}{}\x1b[K",
               std::string(static_cast<size_t>(filled), '#'),
               std::string(static_cast<size_t>(kWidth - filled), '-'), what, done, total,
               settled ? fmt::format(" {:.0f} rows/s {} left", rate, Duration(left)) : "");
    drawn_ = true;
  } else {
    // A line at each tenth of the whole work, when a kind is done, and every ten seconds.
    int decile = static_cast<int>(10 * overall_done / overall_total);
    // For example, 250 of 1000 is decile 2. A line appears when the decile changes, when the kind
    // finishes, or after ten seconds.
    if (done < total && decile == last_decile_ && now - last_ < std::chrono::seconds(10)) return;
    last_decile_ = decile;
    fmt::print(stderr, "progress: {} {}/{}{}\n", what, done, total,
               settled ? fmt::format(" ({:.0f} rows/s, {} left)", rate, Duration(left)) : "");
  }
  last_ = now;
}

void Progress::Finish() {
  if (drawn_) std::fputs("\n", stderr);
  drawn_ = false;
}

// The count of uncaught exceptions is recorded so the destructor can tell unwinding from a normal
// end.
ReadingProgress::ReadingProgress(bool enabled, std::string phase)
    : enabled_(enabled),
      terminal_(isatty(STDERR_FILENO) == 1),
      exceptions_at_start_(std::uncaught_exceptions()),
      phase_(std::move(phase)),
      started_(std::chrono::steady_clock::now()),
      last_line_(started_) {
  if (!enabled_) return;
  // Statements arrive on the working thread and rename the step under the mutex the ticker draws
  // under.
  statements_ = std::make_unique<ado::TraceScope>([this](std::string_view statement) {
    std::lock_guard lock(mutex_);
    step_ = WhatItReads(statement);
  });
  ticker_ = std::thread([this] { Tick(); });
}

ReadingProgress::~ReadingProgress() {
  if (!enabled_) return;
  // The trace scope goes first so no callback runs while the ticker stops. The ticker is then
  // woken and joined before the last draw.
  statements_.reset();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  ticker_.join();
  if (!drawn_) return;
  // While an exception unwinds, the done line is held back; on a terminal only the bar's line is
  // ended.
  if (std::uncaught_exceptions() > exceptions_at_start_) {
    if (terminal_) std::fputs("\n", stderr);  // the error goes on a line of its own
    return;
  }
  Draw(/*final_line=*/true);
}

void ReadingProgress::Step(std::string what) {
  if (!enabled_) return;
  std::lock_guard lock(mutex_);
  step_ = std::move(what);
}

void ReadingProgress::Tick() {
  std::unique_lock lock(mutex_);
  // Waits 250 ms at a time and leaves early once stopping_ is set. Draw runs with the mutex held,
  // so step_ cannot change mid-line.
  while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
    auto now = std::chrono::steady_clock::now();
    if (now - started_ < std::chrono::milliseconds(500)) continue;
    // Off a terminal, the first line comes after a second and later ones every ten seconds.
    if (!terminal_ && now - last_line_ < std::chrono::seconds(drawn_ ? 10 : 1)) continue;
    Draw(/*final_line=*/false);
    last_line_ = now;
  }
}

void ReadingProgress::Draw(bool final_line) {
  double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  std::string text = step_.empty() ? phase_ : phase_ + ": " + step_;
  if (terminal_ && final_line)
    fmt::print(stderr, "\r{} done in {:.1f} s\x1b[K\n", phase_, elapsed);
  else if (terminal_)
    fmt::print(stderr, "\r{} ({:.0f} s)\x1b[K", text, elapsed);
  else if (final_line)
    fmt::print(stderr, "progress: {} done in {:.1f} s\n", phase_, elapsed);
  else
    fmt::print(stderr, "progress: {} ({:.0f} s)\n", text, elapsed);
  drawn_ = true;
}

}  // namespace impexp::cli
