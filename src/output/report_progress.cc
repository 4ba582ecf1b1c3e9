// Progress text and Escape during a print run.
#include "output/report_progress.h"

#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/record_buffer.h"
#include "data/relations.h"
#include "expr/evaluator.h"
#include "expr/formats.h"
#include "platform/files.h"
#include "platform/window.h"
#include "runtime/messages.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// Positions in kProgressModes: the empty first item is 1; any text that is not in the list takes
// the default branch and is evaluated.
enum ProgressMode : uint16_t { kModeKey = 1, kModeCount = 2, kModeNone = 3 };

// State shared by Begin, Update and End: the record count, the tick of the last refresh, and
// whether a text was shown, which tells ProgressEnd to clear it.
struct ProgressState {
  ProgressClockFn clock = nullptr;
  uint32_t count = 0;
  uint32_t last = 0;
  bool shown = false;
};

ProgressState g_progress;

// A clock set with ProgressClockSet replaces TickCount.
uint32_t Now() { return g_progress.clock != nullptr ? g_progress.clock() : TickCount(); }

// The text of a mode for the current record; pushed.
StrSlice ModeText(StrSlice mode) {
  StackFrame frame;
  StrSlice value;
  switch (ListPos(kProgressModes, mode, ',')) {
    case kModeKey: {
      const uint8_t file = ResolveDataFile(0);
      if (file == 0) break;
      const KeyFieldList fields = KeyFields(file, CurrentKey(file));
      if (fields.err == kOk && fields.count > 0) {
        value = StrTrimBlanks(GetField(file, fields.fields[0], kRecordCurrent));
      }
      break;
    }
    case kModeCount: value = StrFormat(16, "%lu", static_cast<unsigned long>(g_progress.count)); break;
    default: value = ExprText(mode); break;
  }
  // A value that failed to evaluate is shown as empty text.
  if (!value.ok()) value = StrSlice();
  return frame.Return(StrCopy(value));
}

}  // namespace

void ProgressClockSet(ProgressClockFn clock) { g_progress.clock = clock; }

void ProgressBegin() {
  g_progress.count = 0;
  g_progress.last = Now();
  g_progress.shown = false;
}

ErrCode ProgressUpdate(StrSlice mode) {
  g_progress.count++;
  // With NONE every record is still counted, but there is no refresh and no Escape check.
  if (ListPos(kProgressModes, mode, ',') == kModeNone) return kOk;
  const uint32_t now = Now();
  // Unsigned subtraction keeps the interval right when the tick count wraps around.
  if (now - g_progress.last < kProgressIntervalMs) return kOk;
  g_progress.last = now;
  if (const auto show = ServiceFind<kSvcProgressShow>()) {
    StackFrame frame;
    show(ModeText(mode));
    g_progress.shown = true;
  }
  InputPoll();
  if (!InputTakeKey(kKeyEscape)) return kOk;
  StackFrame frame;
  const bool go_on = MsgAsk(Msg("0039"), Msg("0016")) == 1;
  // Restarting the interval means the next refresh comes a full interval after the question is
  // answered.
  g_progress.last = Now();
  return go_on ? kOk : kErrCancelled;
}

void ProgressEnd() {
  const auto show = ServiceFind<kSvcProgressShow>();
  if (g_progress.shown && show != nullptr) show(StrSlice());
  g_progress.shown = false;
}

}  // namespace gestor
