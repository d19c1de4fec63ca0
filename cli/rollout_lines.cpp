#include "cli/rollout_lines.h"

#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/cli_support.h"
#include "platform/text/utf8.h"

namespace impexp::cli {

namespace {

using transfer::TargetOutcome;

// Columns of the target's name: as wide as the longest, within reason.
size_t NameWidth(const std::vector<std::string>& targets) {
  size_t width = 6;
  for (const std::string& t : targets) width = std::max(width, t.size());
  return std::min<size_t>(width, 48);
}

// What a target's line says once it is over.
std::string EndText(const TargetOutcome& outcome) {
  switch (outcome.state) {
    case TargetOutcome::State::kWaiting:
      return "not started: stopped before its turn";
    case TargetOutcome::State::kRefused:
      return "refused: " + outcome.refusal + CodeSuffix(outcome.code);
    case TargetOutcome::State::kRan:
      break;
  }
  const transfer::TransferReport& r = outcome.report;
  return fmt::format("{} in {}: {} rows, {} failed", r.interrupted ? "interrupted" : "done",
                     TargetTime(outcome.seconds), r.rows.size(), r.Failed());
}

void AddTo(transfer::KindTotals& into, const transfer::KindTotals& rows) {
  into.created += rows.created;
  into.present += rows.present;
  into.different += rows.different;
  into.skipped += rows.skipped;
  into.failed += rows.failed;
}

// `line` cut to fit the terminal's width, so that each target keeps one row of the screen
// and the redraw finds them where it left them.
std::string FittingTheTerminal(const std::string& line) {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return line;
  const size_t room = size.ws_col - 1u;
  if (text::DisplayWidth(line) <= room) return line;
  std::string cut;
  size_t width = 0;
  for (size_t at = 0; at < line.size();) {
    const size_t start = at;
    const char32_t c = text::NextCodePoint(line, at);
    width += static_cast<size_t>(std::max(0, text::DisplayWidth(c)));
    if (width + 1 > room) break;
    cut.append(line, start, at - start);
  }
  return cut + "\u2026";
}

}  // namespace

std::string TargetTime(double seconds) {
  if (seconds < 60) return fmt::format("{:.1f} s", seconds);
  int s = static_cast<int>(seconds + 0.5);
  return s >= 3600 ? fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60)
                   : fmt::format("{}:{:02}", s / 60, s % 60);
}

RolloutProgress::RolloutProgress(bool enabled, std::vector<std::string> targets)
    : enabled_(enabled),
      terminal_(isatty(STDERR_FILENO) == 1),
      targets_(std::move(targets)),
      lines_(targets_.size()) {}

void RolloutProgress::Update(size_t target, const transfer::TransferProgress& p) {
  if (!enabled_ || p.total <= 0) return;
  std::lock_guard lock(mutex_);
  Line& line = lines_[target];
  constexpr int kWidth = 20;
  const int filled = static_cast<int>(kWidth * p.done / p.total);
  line.text = fmt::format("[{}{}] {}/{} {}", std::string(static_cast<size_t>(filled), '#'),
                          std::string(static_cast<size_t>(kWidth - filled), '-'), p.done, p.total,
                          transfer::RowKindName(p.kind));
  if (terminal_) return Show(target, false);
  // Without a terminal, a line at each tenth of a target's rows.
  const int decile = static_cast<int>(10 * p.done / p.total);
  if (decile == line.last_decile) return;
  line.last_decile = decile;
  Show(target, true);
}

void RolloutProgress::Waiting(size_t target, int seconds) {
  if (!enabled_) return;
  std::lock_guard lock(mutex_);
  lines_[target].text = fmt::format("in use by another process; waiting up to {} s", seconds);
  Show(target, true);
}

void RolloutProgress::Done(size_t target, const TargetOutcome& outcome) {
  if (!enabled_) return;
  std::lock_guard lock(mutex_);
  lines_[target].text = EndText(outcome);
  Show(target, true);
}

void RolloutProgress::Finish() {
  if (!enabled_ || !terminal_) return;
  std::lock_guard lock(mutex_);
  // The last state of every line, whatever the redraws skipped.
  if (drawn_) Show(0, true);
}

void RolloutProgress::Show(size_t target, bool at_once) {
  const size_t width = NameWidth(targets_);
  if (!terminal_) {
    fmt::print(stderr, "progress: {}: {}\n", targets_[target], lines_[target].text);
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (!at_once && drawn_ && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  // Every target's line, over the lines drawn before.
  std::string screen;
  if (drawn_) screen += fmt::format("\x1b[{}A", lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i)
    screen += "\r" +
              FittingTheTerminal(fmt::format("{:<{}} {}", targets_[i], width, lines_[i].text)) +
              "\x1b[K\n";
  std::fputs(screen.c_str(), stderr);
  drawn_ = true;
}

void WriteRolloutSummary(const std::vector<std::string>& targets,
                         const std::vector<TargetOutcome>& outcomes, std::ostream& out) {
  const size_t width = NameWidth(targets);
  auto line = [&](std::string_view name, const auto& a, const auto& b, const auto& c,
                  const auto& d, const auto& e, const auto& f) {
    out << fmt::format("{:<{}} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9}\n", name, width, a, b, c, d, e,
                       f);
  };
  line("target", "created", "present", "different", "skipped", "failed", "time");
  transfer::KindTotals all;
  int ran = 0;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const TargetOutcome& outcome = outcomes[i];
    if (outcome.state != TargetOutcome::State::kRan) {
      out << fmt::format("{:<{}} {}\n", targets[i], width, EndText(outcome));
      continue;
    }
    transfer::KindTotals t;
    for (const transfer::KindTotals& k : outcome.report.Totals()) AddTo(t, k);
    line(targets[i], t.created, t.present, t.different, t.skipped, t.failed,
         TargetTime(outcome.seconds) + (outcome.report.interrupted ? " (interrupted)" : ""));
    AddTo(all, t);
    ++ran;
  }
  if (ran > 1) line("total", all.created, all.present, all.different, all.skipped, all.failed, "");
}

}  // namespace impexp::cli
