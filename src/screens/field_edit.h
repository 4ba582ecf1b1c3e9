// Field editing and screen actions: computing field values (from the record,
// from assignment expressions or nothing), putting them into the value
// buffer, the controls and the record, the follow-up and dependents cascade,
// the edit order and the validation alarms, the handler chain and the
// default actions of screen windows, the confirm and cancel statements, the
// value-buffer regions and the opening of a screen in the top window.
//
// Everything works on the current screen instance (screen_def.h); texts
// given out are pushed on StrStack (callers bracket them with a StackFrame).
// FieldEditConnect registers what the window manager asks of the screens
// (runtime/services.h); it runs at start-up after ScreensInit.
#pragma once

#include <cstdint>

#include "data/dictionary.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "screens/screen_def.h"

namespace gestor {

// Value modes (the field flags of screen_def.h, plus these).
inline constexpr uint16_t kModeForce = 128;
inline constexpr uint16_t kModePrevious = 512;
inline constexpr uint16_t kModeRedisplay = 0;
inline constexpr uint16_t kModeLoad = 6;
inline constexpr uint16_t kModeEdit = 116;
inline constexpr uint16_t kModeEditLoad = 118;

// Action results.
inline constexpr ErrCode kActComplete = 64;   // the form is complete: confirm

// Registers the default actions, the field focus, the field store and the
// first field for the window manager (false takes them back).
void FieldEditConnect(bool connect);

// The value of field n for a mode (pushed), or an error slice (message
// 0017 with the field number and the failing text goes to the incidents).
StrSlice FieldValue(uint16_t mode, uint16_t n);
// Shows, stores and cascades `text` in field n as the mode says.
ErrCode FieldPut(uint16_t mode, uint16_t n, StrSlice text);
// FieldValue then FieldPut for every field of the list; the first error.
ErrCode FieldsPut(uint16_t mode, const FieldList& list);
ErrCode FieldsRecompute(uint16_t mode, uint16_t first, uint16_t last);
// The follow-up of field n and (mode bit 64) its dependents.
ErrCode FieldCascade(uint16_t mode, uint16_t n);
// The next (+1) or previous (-1) field of c in edit order; kNoField
// (dictionary.h) when there is none.
uint16_t FieldNext(uint16_t c, int step);
// Moves the current field to n unless the alarm of the current field
// holds it (then action 30 runs and 126 is given).
ErrCode FieldFocus(uint16_t n);
// 0, 126 (alarm; its message in the incidents) or the evaluation's error.
// A text in the field's control that its type cannot hold (FieldInputCheck)
// counts as a failing alarm.
ErrCode FieldAlarm(uint16_t n);
// 0, or 126 when the text in field n's control is not a value of the
// field's type as typed (InputAccepted); the incident then names the
// field by its label and the text typed (message 0132).
ErrCode FieldInputCheck(uint16_t n);
// The first field whose control holds a text its type cannot hold (its
// incident set), or 0.
[[nodiscard]] uint16_t FieldsInputRefused();
// Stores the text of field control `id` (IsFieldId) into its field.
ErrCode FieldFromControl(uint16_t id);
// Stores the focused field control's text (leaving the field).
ErrCode FieldLeave();
// Whether the focused field control shows a text its field does not hold
// yet (typed, not stored).
[[nodiscard]] bool FieldLeavePending();

// The handler chain of the current instance's window.
ErrCode ScreenAction(uint16_t action);
// The default actions on the current field.
ErrCode ScreenDefaultAction(uint16_t action);
// The default window handler (dialogs and screens without an owner):
// ScreenActionWinDefault first, then ScreenWindowAction.
ErrCode DefaultWindowHandler(uint16_t action, intptr_t data);
// The default window handler's own table (after ScreenActionWinDefault).
ErrCode ScreenWindowAction(uint16_t action);
// The confirm and cancel statements, then the result the window's confirm
// service (window_stack.h) gives.
ErrCode ScreenConfirmCancel(uint16_t action);
// SET$ element e (1 opening, 2 after a record is read).
ErrCode ScreenSetStatements(uint16_t e);
// "SCRBACK=VAR$": saves the current values into VAR$ or restores them
// from it into the previous values; other statements do nothing.
ErrCode ScreenBack(StrSlice statement, bool save);
// Value-buffer region operation (region 8..64 + operation 0..7).
uint16_t ScreenRegion(uint16_t code);
// The region operations record maintenance uses.
inline constexpr uint16_t kRegionKeepValues = 16 + 6;     // previous values <- current values
inline constexpr uint16_t kRegionSaveRecord = 24 + 4;     // record copy <- record
inline constexpr uint16_t kRegionRestoreRecord = 24 + 5;  // record <- record copy
// Records the current instance as the one the top window shows, so that
// the window selects it again when it gets the focus back.
void ScreenWindowBind();
// Opens a screen from a screen call in the top window and prepares it.
ErrCode ScreenWindowOpen(StrSlice call, uint16_t options);
// Creates the screen window (kind 3) of a screen call and opens its screen
// in it with ScreenWindowOpen: the call's size, one row above and two
// below, element 10 of the call as _WMAXROW, the title element 1 (flag 4)
// or 2 of message 0022, the screen's labels shown and its file required
// whatever the window below left in _SCRSTAT. The window in *win; on
// failure it is closed again. 0, 177 when no window could be made, or the
// opening's failure.
ErrCode ScreenWindowCreate(StrSlice call, uint16_t flags, WinHandle* win);

}  // namespace gestor
