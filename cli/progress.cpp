#include "cli/progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>

namespace impexp::cli {

namespace {
std::string Duration(double seconds) {
  int s = static_cast<int>(seconds + 0.5);
  return s >= 3600 ? fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60)
                   : fmt::format("{}:{:02}", s / 60, s % 60);
}
}  // namespace

Progress::Progress(bool enabled)
    : enabled_(enabled),
      terminal_(isatty(STDERR_FILENO) == 1),
      started_(std::chrono::steady_clock::now()),
      last_(started_) {}

void Progress::Update(const std::string& what, int64_t done, int64_t total) {
  if (!enabled_ || total <= 0) return;
  auto now = std::chrono::steady_clock::now();
  double elapsed = std::chrono::duration<double>(now - started_).count();
  double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  double left = rate > 0 ? static_cast<double>(total - done) / rate : 0;
  if (terminal_) {
    if (done < total && now - last_ < std::chrono::milliseconds(100)) return;
    constexpr int kWidth = 30;
    int filled = static_cast<int>(kWidth * done / total);
    std::string line = fmt::format("\r[{}{}] {:<20} {}/{} {:.0f} rows/s {} left\x1b[K",
                                   std::string(static_cast<size_t>(filled), '#'),
                                   std::string(static_cast<size_t>(kWidth - filled), '-'), what,
                                   done, total, rate, Duration(left));
    std::fputs(line.c_str(), stderr);
    drawn_ = true;
  } else {
    int decile = static_cast<int>(10 * done / total);
    if (decile == last_decile_ && now - last_ < std::chrono::seconds(10)) return;
    last_decile_ = decile;
    std::fputs(fmt::format("progress: {} {}/{} ({:.0f} rows/s, {} left)\n", what, done, total, rate,
                           Duration(left))
                   .c_str(),
               stderr);
  }
  last_ = now;
}

void Progress::Finish() {
  if (drawn_) std::fputs("\n", stderr);
  drawn_ = false;
}

}  // namespace impexp::cli
