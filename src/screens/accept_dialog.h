// Accept dialogs: a small modal window built from an Accept definition
// (accept_def.h) that asks for a few values and gives them back as a
// values list, as assignments to the fields' targets and as a condition
// made of the comparison fields. The last answers of a dialog are kept in
// DynStrings group 9 (slots of accept_def.h) as the next one's defaults.
//
// Texts of an AcceptResult are pushed on StrStack; callers bracket the call
// with a StackFrame.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

struct AcceptResult {
  uint16_t key = 0;       // the key that ended the dialog (Ctrl+End reads as Enter)
  StrSlice values;        // 'a','b',... one per field
  StrSlice condition;     // comparisons joined with "&&"
  ErrCode status = 0;     // 0 accepted, 122 cancelled, or an error
};

// Registers the dialog runner of process windows, kSvcAcceptRun (false
// takes it back).
void AcceptConnect(bool connect);

// Shows the dialog and waits for it; with `collect` (or a key other than
// Enter) the results are collected and the dialog's screen closed,
// otherwise the screen stays open for AcceptCollect.
AcceptResult AcceptRun(StrSlice caption, StrSlice definition, bool collect);
inline AcceptResult AcceptAsk(StrSlice caption, StrSlice definition) { return AcceptRun(caption, definition, true); }
// AcceptRun without collecting; then, accepted or cancelled, pushes the
// definition on DynStrings group 32 and calls `then` with the key.
using AcceptContinuation = ErrCode (*)(uint16_t key);
AcceptResult AcceptAskThen(StrSlice caption, StrSlice definition, AcceptContinuation then);
// The results of the dialog screen just above the current instance.
AcceptResult AcceptCollect(StrSlice definition);

// Builds the dialog window (a new one of kind 5 when `win` is kNoWin) and
// its screen, puts in the defaults and installs `handler` (null: the
// default window handler).
using AcceptHandler = ErrCode (*)(uint16_t action, intptr_t data);
ErrCode AcceptBuild(StrSlice caption, StrSlice definition, uint16_t options, uint32_t win, AcceptHandler handler);
// Puts each field's default (or remembered answer) into the field.
ErrCode AcceptDefaults(StrSlice fields);
// Assigns the targets, builds the values list and condition and closes
// instance `instance`.
AcceptResult AcceptResults(StrSlice definition, uint16_t key, uint16_t instance);

// Edits the bits of integer system variable `var` as a list of yes/no
// fields; 0, 122 or an error.
ErrCode CheckListEdit(StrSlice caption, StrSlice labels, uint16_t var);

// Opens the auxiliary window of the current field (its WINDOWS$ entry, the
// built-in calculator and adding machine, or its help page). 0 or an error.
ErrCode FieldWindows();

}  // namespace gestor
