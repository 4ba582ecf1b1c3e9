// Signal flags and the check points that read them.
#include "runtime/interrupt.h"

#include <atomic>
#include <csignal>

namespace gestor {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "flags are set from signal handlers");

struct InterruptState {
  std::atomic<int> interrupts{0};   // Ctrl+C presses not yet answered
  std::atomic<int> endSignal{0};    // the signal that ends the run
  int depth = 0;                    // long operations running
  bool stopping = false;            // the user chose to stop the running operation
  StopQuestion ask = nullptr;
};

InterruptState g_int;

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int sig) { SignalNote(sig); }

void EndWith(int sig) {
  int none = 0;
  g_int.endSignal.compare_exchange_strong(none, sig);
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
  g_int.endSignal = 0;
  g_int.stopping = false;
}

void SignalNote(int sig) {
  if (sig == SIGINT) {
    g_int.interrupts.fetch_add(1);
  } else {
    EndWith(sig);
  }
}

int RunEndSignal() {
  const int presses = g_int.interrupts.load();
  if (presses >= 2 || (presses == 1 && (g_int.depth == 0 || g_int.ask == nullptr))) EndWith(SIGINT);
  return g_int.endSignal.load();
}

void StopQuestionSet(StopQuestion ask) { g_int.ask = ask; }

LongOperation::LongOperation() { g_int.depth++; }

LongOperation::~LongOperation() {
  if (--g_int.depth == 0) g_int.stopping = false;
}

ErrCode StopCheck() {
  if (g_int.stopping || RunEndRequested()) return kErrCancelled;
  if (g_int.interrupts.load() == 0) return kOk;
  // One Ctrl+C, a question to ask. A second press while it is shown ends
  // the run: the question's own loop gets the quit.
  const bool stop = g_int.ask();
  if (RunEndRequested()) return kErrCancelled;
  g_int.interrupts = 0;
  g_int.stopping = stop && g_int.depth > 0;
  return stop ? kErrCancelled : kOk;
}

}  // namespace gestor
