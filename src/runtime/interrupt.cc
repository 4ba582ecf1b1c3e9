// Signal flags and the check points that read them.
#include "runtime/interrupt.h"

#include <atomic>
#include <cassert>
#include <csignal>

#include "runtime/services.h"

namespace gestor {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "flags are set from signal handlers");

struct InterruptState {
  std::atomic<int> interrupts{0};   // Ctrl+C presses not yet answered
  std::atomic<int> end_signal{0};   // the signal that ends the run
  int depth = 0;                    // long operations running
  bool stopping = false;            // the user chose to stop the running operation
};

InterruptState g_int;

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int sig) { SignalNote(sig); }

void EndWith(int sig) {
  int none = 0;
  g_int.end_signal.compare_exchange_strong(none, sig);
}

// The end of the run as `presses` unanswered Ctrl+C presses make it. Callers
// decide on one reading of the count: a press that lands while they look is
// seen at the next check, never half seen.
int EndSignalFor(int presses) {
  if (presses >= 2 || (presses == 1 && (g_int.depth == 0 || ServiceFind<kSvcStopQuestion>() == nullptr))) EndWith(SIGINT);
  return g_int.end_signal.load();
}

}  // namespace

void SignalsInstall() {
  for (int sig : kHandled) {
    struct sigaction old = {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no restart: a wait for input returns and the loop looks at the flags
    sigaction(sig, &sa, nullptr);
  }
}

void SignalsReset() {
  g_int.interrupts = 0;
  g_int.end_signal = 0;
  g_int.stopping = false;
}

void SignalNote(int sig) {
  if (sig == SIGINT) {
    g_int.interrupts.fetch_add(1);
  } else {
    EndWith(sig);
  }
}

int RunEndSignal() { return EndSignalFor(g_int.interrupts.load()); }

LongOperation::LongOperation() { g_int.depth++; }

LongOperation::~LongOperation() {
  if (--g_int.depth == 0) g_int.stopping = false;
}

ErrCode StopCheck() {
  if (g_int.stopping) return kErrCancelled;
  const int presses = g_int.interrupts.load();
  if (EndSignalFor(presses) != 0) return kErrCancelled;
  if (presses == 0) return kOk;
  // One Ctrl+C inside a long operation, and someone to ask. A second press
  // while the question is shown ends the run: its own loop gets the quit.
  const auto ask = ServiceFind<kSvcStopQuestion>();
  assert(presses == 1 && g_int.depth > 0 && ask != nullptr);
  const bool stop = ask();
  if (RunEndRequested()) return kErrCancelled;
  g_int.interrupts.fetch_sub(1);   // a press since the question stays pending
  g_int.stopping = stop && g_int.depth > 0;
  return stop ? kErrCancelled : kOk;
}

}  // namespace gestor
