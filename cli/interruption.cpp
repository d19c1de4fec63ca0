#include "cli/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace impexp::cli {

namespace {

volatile std::sig_atomic_t g_signal = 0;
std::atomic<int64_t> g_rows_kept{0};
bool g_terminal = false;  // stderr is a terminal: a progress bar may hold its line
struct sigaction g_previous_int, g_previous_term;
static_assert(std::atomic<int64_t>::is_always_lock_free, "read inside a signal handler");

// Appends `text` to `line` at `at`; only what a signal handler may call.
void Append(char* line, size_t& at, const char* text) {
  size_t n = std::strlen(text);
  std::memcpy(line + at, text, n);
  at += n;
}

// Says, before the process ends by the second signal, what stays in the target.
void SayWhatIsKept(int first_signal) {
  char line[256];
  size_t at = 0;
  if (g_terminal) Append(line, at, "\n");
  const char* first = first_signal == SIGINT ? "Ctrl-C" : "stop signal";
  int64_t rows = g_rows_kept.load();
  if (rows > 0) {
    char digits[24];
    size_t n = 0;
    for (; rows > 0; rows /= 10) digits[n++] = static_cast<char>('0' + rows % 10);
    Append(line, at, "stopped at once: the rows committed before the first ");
    Append(line, at, first);
    Append(line, at, " are kept (");
    while (n > 0) line[at++] = digits[--n];
    Append(line, at, " rows); run the same command again to finish\n");
  } else {
    Append(line, at, "stopped at once: nothing was written; run the same command again\n");
  }
  ssize_t written = ::write(STDERR_FILENO, line, at);
  (void)written;  // nothing more can be done about a failed write here
}

extern "C" void OnStopSignal(int number) {
  if (g_signal != 0) {
    // The second signal: do what it would have done without us, now.
    SayWhatIsKept(g_signal);
    ::signal(number, SIG_DFL);
    ::raise(number);
    return;
  }
  g_signal = number;
}

}  // namespace

InterruptionGuard::InterruptionGuard() {
  g_signal = 0;
  g_rows_kept = 0;
  g_terminal = ::isatty(STDERR_FILENO) == 1;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes in progress (a database file, a server's socket) carry on; the
  // engine looks at the flag between two calls.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &g_previous_int);
  ::sigaction(SIGTERM, &action, &g_previous_term);
}

InterruptionGuard::~InterruptionGuard() {
  ::sigaction(SIGINT, &g_previous_int, nullptr);
  ::sigaction(SIGTERM, &g_previous_term, nullptr);
}

void InterruptionGuard::SetRowsKept(int64_t rows) { g_rows_kept = rows; }

bool InterruptionGuard::Requested() { return g_signal != 0; }

int InterruptionGuard::ExitStatus() { return g_signal == 0 ? 0 : 128 + g_signal; }

}  // namespace impexp::cli
