// Requests from outside to stop: signals noted by handlers that only set
// flags, and read at safe points by the run loops and by long operations.
//
//   SIGTERM, SIGHUP   end the run in order: files flushed and closed, indexes
//                     written, the terminal restored; exit code 128 + signal.
//   SIGINT (Ctrl+C)   during a long operation, asks whether to stop it
//                     (stopping ends it with 122); a second one while it is
//                     pending, one in a run that cannot ask (headless), or
//                     one outside a long operation ends the run in order,
//                     exit code 130.
//
// Run loops learn of the end from RunEndRequested (the message queue then
// hands every loop a quit message). Long operations open a LongOperation
// scope and call StopCheck every so often: it only reads flags, never the
// key queue, so nothing typed or pressed by a script stops an operation.
// Once the user chose to stop, every check up to the end of the outermost
// long operation answers 122, so that the operation as a whole ends.
#pragma once

#include "runtime/err_codes.h"

namespace gestor {

// Handlers for SIGINT, SIGTERM and SIGHUP; a signal ignored from the start
// (nohup, a background job) stays ignored.
void SignalsInstall();
// Forgets every pending request (test fixtures).
void SignalsReset();
// What the handlers do: note `sig`. Safe in a signal handler.
void SignalNote(int sig);

// The signal that ends the run, 0 while none. A pending Ctrl+C that no long
// operation can take becomes the end of the run here.
int RunEndSignal();
inline bool RunEndRequested() { return RunEndSignal() != 0; }

// The question asked at a Ctrl+C during a long operation is the service
// kSvcStopQuestion (runtime/services.h), true to stop it; none where nobody
// can answer, as in a headless run.

// Marks a long operation for as long as it lives (nests).
class LongOperation {
 public:
  LongOperation();
  ~LongOperation();
  LongOperation(const LongOperation&) = delete;
  LongOperation& operator=(const LongOperation&) = delete;
};

// Check point of a long operation: 0 go on; 122 stop (the user said so, or
// the run is ending).
ErrCode StopCheck();

}  // namespace gestor
