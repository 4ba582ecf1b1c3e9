// The service list: every call from one module to a service that another
// module supplies at start-up, because the caller may not include it (a
// layer above, or a module of the same layer that includes the caller).
// Each entry is listed here once, with its signature, its caller, the
// start-up step that registers it (runtime/engine_steps.h) and the answer its
// caller gives while it is empty. Beside it, the hook table (hooks.h) keeps
// the numbered entries of the behaviour (screen fields, the procedure
// runner, the log ...); this list is the engine's own.
//
// Services are stored typed: ServiceRegister<E> takes only the signature of
// entry E, ServiceFind<E> gives it back (null while empty). Each step
// registers its entries when it starts and empties them when it stops.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"

namespace gestor {

// Named only: the signatures pass them, their callers know them.
struct StrSlice;                // runtime/str_slice.h
struct AcceptAnswer;            // screens/params.h
using ServiceWindow = uint32_t;  // a window of the platform (platform/window.h WinHandle)

enum ServiceEntry : uint8_t {
  // --- Upward: a layer calls a service of a layer above ---------------------------------
  // Field references NAME{FILE} of the evaluator (expr), answered by the
  // data dictionary (step Data). Empty: every reference fails with 163.
  kSvcFieldType,       // the field's type letter into *type
  kSvcFieldGet,        // the field's content in the current record
  kSvcFieldSet,        // sets the field of the current record
  // Message boxes of the catalogue (runtime), shown by the window system
  // (step Display). Empty: MsgBoxDefaultDriver.
  kSvcMsgBox,
  // The question a Ctrl+C asks during a long operation (runtime), asked by
  // the terminal display (step Display). Empty: nobody can answer.
  kSvcStopQuestion,
  // The progress text of a print run (output), shown in the status line
  // (step Shell). Empty: nothing is shown.
  kSvcProgressShow,
  // The print button of a maintenance window (screens), run by the data
  // processes (step Shell). Empty: PRN reports 148.
  kSvcMaintPrint,
  // The main action dispatcher ActionRun hands parsed actions to (screens),
  // the shell's (step Shell). Empty: 141.
  kSvcAction,
  // --- Within the screens layer: screen definitions ask the window manager ------------
  // (step Windows). Empty: the answers of screens/screen_win.h.
  kSvcWinTop,          // the top window, 0 when none
  kSvcWinLabel,        // a static text at a 1-based (row, column) cell
  kSvcWinCaption,      // status-line text and caption from "<?>"
  kSvcWinMetrics,      // metrics of the next window
  kSvcWinColumns,      // the screen's columns, 0 when unknown
  kSvcWinLeftMargin,   // the current left margin
  kSvcWinCell,         // the two cell values of the current font
  kSvcWinMetricsReset, // back to the default metrics
  // --- Within the screens layer: the window manager asks the screens --------------------
  // Registered by step Windows (the first three) and step Editing (the
  // rest); empty entries give the behaviour of a window without a screen.
  kSvcScreenSelect,    // makes a window's screen instance current; empty: nothing
  kSvcHandlersLocked,  // the current instance refuses new handlers; empty: never
  kSvcAttrSet,         // a control's attribute into the screen's table; empty: false
  kSvcDefaultAction,   // default actions after ScreenActionWinDefault gave 163; empty: 163
  kSvcFieldFocus,      // a field control got the focus: alarm check and move; empty: 0
  kSvcFieldStore,      // a field control's text into its field; empty: nothing
  kSvcFirstField,      // focus on the first editable field; empty: nothing
  // --- Within the screens layer: window parameters ask the Accept dialog ----------------
  // (step Editing). Empty: 148 with "Accept" as incident.
  kSvcAcceptRun,
  // --- Within the platform layer: the window system asks the display --------------------
  // (step Display). Empty: no input source, no poll, no redraw.
  kSvcInputWait,       // waits at most the time given for input
  kSvcInputPoll,       // takes the input already there without waiting
  kSvcScreenUpdate,    // draws the screen now, taking no input
  kServiceCount,
};

template <ServiceEntry E>
struct ServiceSignature {};
template <> struct ServiceSignature<kSvcFieldType> { using Fn = ErrCode (*)(StrSlice ref, char* type); };
template <> struct ServiceSignature<kSvcFieldGet> { using Fn = StrSlice (*)(StrSlice ref); };
template <> struct ServiceSignature<kSvcFieldSet> { using Fn = ErrCode (*)(StrSlice ref, StrSlice text); };
template <> struct ServiceSignature<kSvcMsgBox> {
  // Latin-1 text and caption, platform style bits; the platform answer.
  using Fn = int (*)(StrSlice text, StrSlice caption, uint32_t style);
};
template <> struct ServiceSignature<kSvcStopQuestion> { using Fn = bool (*)(); };   // true: stop
template <> struct ServiceSignature<kSvcProgressShow> {
  using Fn = void (*)(StrSlice text);   // empty text: the usual status line again
};
template <> struct ServiceSignature<kSvcMaintPrint> {
  using Fn = ErrCode (*)(uint8_t file, uint16_t key, StrSlice key_text, StrSlice doc, StrSlice docsets);
};
template <> struct ServiceSignature<kSvcAction> { using Fn = ErrCode (*)(uint32_t action_code, StrSlice args); };
template <> struct ServiceSignature<kSvcWinTop> { using Fn = ServiceWindow (*)(); };
template <> struct ServiceSignature<kSvcWinLabel> { using Fn = ErrCode (*)(int16_t row, int16_t column, StrSlice text); };
template <> struct ServiceSignature<kSvcWinCaption> { using Fn = ErrCode (*)(StrSlice text); };
template <> struct ServiceSignature<kSvcWinMetrics> {
  // Columns and rows (0 keeps), left margin, top margin, extra rows, line
  // spacing in percent.
  using Fn = void (*)(int16_t columns, int16_t rows, int16_t left, int16_t top, int16_t extra, int16_t spacing);
};
template <> struct ServiceSignature<kSvcWinColumns> { using Fn = uint16_t (*)(); };
template <> struct ServiceSignature<kSvcWinLeftMargin> { using Fn = uint16_t (*)(); };
template <> struct ServiceSignature<kSvcWinCell> { using Fn = void (*)(uint16_t out[2]); };
template <> struct ServiceSignature<kSvcWinMetricsReset> { using Fn = void (*)(); };
template <> struct ServiceSignature<kSvcScreenSelect> { using Fn = void (*)(uint16_t instance); };
template <> struct ServiceSignature<kSvcHandlersLocked> { using Fn = bool (*)(); };
template <> struct ServiceSignature<kSvcAttrSet> { using Fn = bool (*)(uint16_t id, uint16_t value); };
template <> struct ServiceSignature<kSvcDefaultAction> { using Fn = ErrCode (*)(uint16_t action); };
template <> struct ServiceSignature<kSvcFieldFocus> { using Fn = ErrCode (*)(uint16_t field); };   // 126: held
template <> struct ServiceSignature<kSvcFieldStore> { using Fn = void (*)(uint16_t field, ServiceWindow control); };
template <> struct ServiceSignature<kSvcFirstField> { using Fn = void (*)(); };
template <> struct ServiceSignature<kSvcAcceptRun> {
  using Fn = ErrCode (*)(StrSlice definition, StrSlice caption, AcceptAnswer* answer);
};
template <> struct ServiceSignature<kSvcInputWait> { using Fn = void (*)(int timeout_ms); };
template <> struct ServiceSignature<kSvcInputPoll> { using Fn = void (*)(); };
template <> struct ServiceSignature<kSvcScreenUpdate> { using Fn = void (*)(); };

// The untyped store behind the typed forms.
using ServiceFn = void (*)();
void ServiceStore(ServiceEntry entry, ServiceFn fn);
ServiceFn ServiceLoad(ServiceEntry entry);

// Registers `fn` as entry E (null empties it).
template <ServiceEntry E>
void ServiceRegister(typename ServiceSignature<E>::Fn fn) {
  static_assert(E < kServiceCount);
  ServiceStore(E, reinterpret_cast<ServiceFn>(fn));
}
// Entry E, or null while empty.
template <ServiceEntry E>
typename ServiceSignature<E>::Fn ServiceFind() {
  static_assert(E < kServiceCount);
  return reinterpret_cast<typename ServiceSignature<E>::Fn>(ServiceLoad(E));
}

}  // namespace gestor
