// Messages: the numbered texts "0001".."0142" (built-in Spanish catalogue,
// replaceable by a language file), message boxes and the assertion report.
//
// A message is asked for by a text starting with its four-digit number. The
// language table is loaded once per run by the first request; its texts live
// in DynStrings group 9 slot 2. Message boxes go through a replaceable
// driver so the window system can show them; until one is set, the default
// driver answers with the box's first button and records the box in the
// screen dump file named by GESTOR_SCREEN.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// --- Message boxes --------------------------------------------------------------

// Platform style bits of a box.
inline constexpr uint32_t kMbOk = 0;
inline constexpr uint32_t kMbOkCancel = 1;
inline constexpr uint32_t kMbAbortRetryIgnore = 2;
inline constexpr uint32_t kMbYesNoCancel = 3;
inline constexpr uint32_t kMbYesNo = 4;
inline constexpr uint32_t kMbRetryCancel = 5;
inline constexpr uint32_t kMbButtonMask = 0x0F;
inline constexpr uint32_t kMbIconError = 16;
inline constexpr uint32_t kMbIconExclamation = 48;
inline constexpr uint32_t kMbIconInformation = 64;

// Platform answers of a box.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Boxes are shown by the driver registered as kSvcMsgBox (runtime/services.h:
// the window system's, which widens the Latin-1 texts with StrWide, owns the
// box to the top window and empties the message queue first when no window
// is open), or by the default one while none is.
// The default driver: the first button's answer; caption and text appended
// to the GESTOR_SCREEN file (when that is set) as UTF-8 lines and "----".
int MsgBoxDefaultDriver(StrSlice text, StrSlice caption, uint32_t style);

inline constexpr int kMsgInfo = 0;        // OK, information, caption 0014
inline constexpr int kMsgWarn = 1;        // OK, exclamation, caption 0012
inline constexpr int kMsgOkCancel = 2;    // OK and Cancel, information, 0014
inline constexpr int kMsgFatal = 3;       // OK, error, 0013
inline constexpr int kMsgRetry = 4;       // Retry and Cancel, error, 0012
inline constexpr int kMsgYesNo = 5;       // Yes and No, information, 0014
inline constexpr int kMsgYesNoCancel = 6; // Yes, No and Cancel, information, 0014
inline constexpr int kMsgCancelled = 3;   // answer to Cancel, Abort or Ignore

// Shows `text` in a box of `kind` (0..6) captioned `caption` (empty: the
// kind's default message). Gives the yes letter of message 0011 for OK,
// Retry or Yes, its no letter for No, and 3 otherwise.
int MsgBox(StrSlice text, StrSlice caption, int kind);
// 1 when the user answers Yes to a Yes/No box.
int MsgAsk(StrSlice text, StrSlice caption);

// --- Catalogue and language ------------------------------------------------------

// The message for a text beginning with its number: from the language
// table when it holds that number; else the caller's own text after
// "NNNN "; else the built-in text (empty when there is none).
StrSlice Msg(StrSlice text);
// The built-in text for a four-digit key, or empty.
StrSlice MsgBuiltIn(StrSlice key);
// Pushes `format` with each "%s" replaced by the next of `values` (empty
// once they run out) and "%%" by "%", cut to at most `max` bytes. Nothing
// else in the format is read as a directive, so a message from a language
// file cannot reach past the values it is given.
StrSlice MsgFill(StrSlice format, std::initializer_list<StrSlice> values, uint16_t max);

// Loads the language table (once per run; Msg calls it).
void LangLoad();
// Forgets the language table (runtime shutdown).
void LangDone();

inline constexpr StrSlice kLangCodes = "EN,ES,FR,DE,IT";
inline constexpr uint16_t kLangCurrent = 0xFFFF;
// `name` with the suffix of language `lang` (1-based in kLangCodes;
// kLangCurrent: the current one) before its extension; unchanged for 0.
StrSlice LangFileName(StrSlice name, uint16_t lang);

// When `condition` is 0: an error box captioned "Assertion Fail" shows the
// text, which is also appended to "assertions.log". Gives `condition`.
int AssertFail(int condition, StrSlice text);

}  // namespace gestor
