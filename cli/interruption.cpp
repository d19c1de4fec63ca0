#include "cli/interruption.h"

#include <signal.h>

#include <csignal>

namespace impexp::cli {

namespace {

volatile std::sig_atomic_t g_signal = 0;
struct sigaction g_previous_int, g_previous_term;

extern "C" void OnStopSignal(int number) {
  if (g_signal != 0) {
    // The second signal: do what it would have done without us, now.
    ::signal(number, SIG_DFL);
    ::raise(number);
    return;
  }
  g_signal = number;
}

}  // namespace

InterruptionGuard::InterruptionGuard() {
  g_signal = 0;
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

bool InterruptionGuard::Requested() { return g_signal != 0; }

int InterruptionGuard::ExitStatus() { return g_signal == 0 ? 0 : 128 + g_signal; }

}  // namespace impexp::cli
