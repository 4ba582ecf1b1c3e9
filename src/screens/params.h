// Window parameter sets: texts of NAME="value" assignments over a fixed table
// of numbered parameter names, and the process window that runs a dialog
// built from ACBOUND$. Sections of definition files are read by
// base/sections.h.
//
// The current parameter text is the top of DynStrings group 31; the screen
// loader, the process window and the dialog builder push a text there while
// they work and pop it afterwards. A parameter missing from a text falls back
// to the program variable of the same name.
//
// Texts given out are views into the caller's text or the name table, or
// pushed on StrStack where said; callers bracket them with a StackFrame.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "base/sections.h"
#include "runtime/str_slice.h"

namespace gestor {

// Parameter numbers: the base of a name's list plus its 1-based position.
enum ParamNo : uint16_t {
  // menus and application (base 0)
  kParCounter = 7,
  kParMaxIdsAttr = 8,
  kParStatMsg = 9,
  // windows and record maintenance (base 10)
  kParScreenSize = 11,
  kParSet = 12,
  kParOpen = 13,
  kParEdit = 14,
  kParNoEdit = 15,
  kParWrite = 16,
  kParDoc = 17,
  kParDocSets = 18,
  kParHelp = 19,
  kParSaved = 20,
  kParHidden = 21,
  kParRelOpt = 22,
  kParUnicNdx = 23,
  kParAutoNdx = 24,
  kParKeyMap = 25,
  kParVoidMode = 29,
  // documents with header and lines (base 30)
  kParNumCab = 31,
  kParWriteCab0 = 32,
  kParWriteCabs = 33,
  kParWriteLins = 34,
  kParFitClc = 35,
  kParReadCabs = 37,
  kParReadLins = 38,
  kParAlarmLins = 41,
  kParBounds = 42,
  kParMode = 44,
  kParFastFind = 45,
  kParBeginFld = 47,
  kParMaxLin = 48,
  // screen fields (base 50)
  kParFd = 51,
  kParAlarm = 52,
  kParAssign = 53,
  kParLnAssign = 54,
  kParFileDef = 55,
  kParPerform = 56,
  kParUpdFields = 57,
  kParWidths = 58,
  kParTypes = 59,
  kParWindows = 60,
  kParClear = 61,
  kParOnConfirm = 62,
  kParOnCancel = 63,
  kParIk1 = 65,
  kParIk2 = 66,
  kParIk3 = 67,
  // report layout (base 70)
  kParAtEnd = 71,
  kParBrkEnd = 72,
  kParBreak = 73,
  kParCond = 74,
  kParMaxLine = 75,
  kParLineStep = 76,
  kParTotalBase = 77,
  kParContinue = 78,
  kParExtraStep = 79,
  kParTitle = 80,
  kParWd = 81,
  // printing and data processes (base 90)
  kParDevice = 91,
  kParDocName = 92,
  kParAcBound = 93,
  kParIndex = 94,
  kParLimits = 95,
  kParAuxLoad = 96,
  kParSteps = 98,
  kParPrcName = 99,
  // processes and transactions (base 100)
  kParAcceptPrc = 101,
  kParWinName = 102,
  kParProgMode = 103,
  kParParmFile = 104,
  kParLoadImport = 113,
  kParStruct = 116,
};

// ParamValue element meaning "the whole value".
inline constexpr uint16_t kParamAll = 0;

// A place inside a parameter text; start 65535 = not in the text, len 0 =
// none.
struct TextLoc {
  uint16_t start = 0xFFFF;
  uint16_t len = 0;
  bool found() const { return start != 0xFFFF; }
};
// Where the value of `name` lies in `text` (for names without "%" inside one
// pair of enclosing quotes); start 65535 when the text does not assign it.
TextLoc KeyLocate(StrSlice text, StrSlice name);
// KeyLocate of parameter n, also under its bare name when prefixed.
TextLoc ParamLocate(uint16_t n, StrSlice text);
// The text at a location (empty when absent).
StrSlice TextAt(StrSlice text, TextLoc loc);
// The location of a view that lies inside `text`.
TextLoc LocOf(StrSlice text, StrSlice view);

// The name of parameter n ("FD$" for 51); empty for a number no list holds.
// With _AUX not 0 the name is prefixed with the _AUX-th comma element of
// DynStrings group 9 slot 8 and "." (then it is pushed; else a view).
StrSlice ParamName(uint16_t n);
// The name without any prefix (a view of the table).
StrSlice ParamBaseName(uint16_t n);

// The value of parameter n in `text`: for "$" names one pair of enclosing
// quotes removed; with element 1..65534 that comma element of the value.
// Absent from the text (also under its bare name when prefixed) and without
// "(" in the name: the value of the program variable of that name (pushed;
// an evaluation error gives its error slice). Otherwise empty.
StrSlice ParamValue(uint16_t n, uint16_t element, StrSlice text);
// A parameter value (or element) evaluated as a 16-bit integer without any
// message: an error slice, an empty text or a failed evaluation gives 0.
int16_t ParamInt(StrSlice value);
// ParamValue on `text` evaluated as a number, rounded to 16 bits; 0 when
// the evaluation fails (no message is shown).
int16_t ParamNumberIn(uint16_t n, uint16_t element, StrSlice text);
// ParamNumberIn on the current parameter text (group 31).
int16_t ParamNumber(uint16_t n, uint16_t element);
// ParamValue on the current screen definition's parameter text.
StrSlice ParamCurrent(uint16_t n, uint16_t element);

// Process kinds of a screen with a dialog.
inline constexpr uint8_t kProcProcedure = 1;
inline constexpr uint8_t kProcParmFile = 4;
inline constexpr uint8_t kProcDocument = 5;
inline constexpr uint8_t kProcPrcName = 6;
inline constexpr uint8_t kProcSteps = 7;
inline constexpr uint8_t kProcNone = 255;   // also: "take it from the parameters"

// ACCEPT_PRC% of `params` when not 0; else 7 for STEPS$, 6 for PRCNAME$,
// 5 for DOCNAME$, 4 for PARM_FILE$ (the first with a value); else 255.
uint8_t ProcessKindOf(StrSlice params);

// Runs the dialog of ACBOUND$ from the screen call's parameter section
// (captioned WINNAME$) and hands its results to the process service of the
// process kind (255: ACCEPT_PRC%; runtime/hooks.h HookProcess): the values
// list, the condition and flags 0. 0 or an ErrCode; 163 without ACBOUND$ or
// kind.
ErrCode ProcessWindow(StrSlice call, uint8_t kind);

// What the Accept dialog of a process window answered.
struct AcceptAnswer {
  bool has_values = false;   // false: cancelled or nothing asked
  StrSlice values;           // the values list (pushed)
  StrSlice condition;        // the condition built from the answers (pushed)
};
// ProcessWindow runs the dialog through the service kSvcAcceptRun
// (runtime/services.h) the Accept dialog registers; without it, 148 with
// "Accept" as incident.

}  // namespace gestor
