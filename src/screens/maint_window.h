// Record maintenance windows: a screen bound to a main data file, shown
// with a bar of record buttons, in which the user searches, browses, edits,
// inserts and deletes the file's records. MantAction is the action handler
// of a single-file window; the document windows (maint_document.h) build on
// the same record actions, edit states and status line.
//
// Keys (through the key map): PgDn / PgUp next and previous record, F6 the
// find dialog, F8 delete (asked first), F9 insert, Enter on a key field in
// the search state finds that key, Enter on the last field or Ctrl+End
// saves, Esc goes back from editing to searching and then closes (asking
// first when changes would be lost). The key button switches the key the
// window searches and browses on.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "screens/line_table.h"

namespace gestor {

// The maintenance values of a window's instance: its document's line
// table (kMaintLines, line_table.h), the field whose auxiliary window was
// opened last, and the document part it shows (0 for a single-file window).
inline constexpr int kMaintSubwindowField = 1;
inline constexpr int kMaintPart = 2;

// Results of the handlers.
inline constexpr ErrCode kMaintClosed = 4;   // the window is closed
inline constexpr ErrCode kMaintClose = 8;    // close the window

// Buttons: 1-based positions in the record-action list.
inline constexpr uint8_t kButtonNew = 1;
inline constexpr uint8_t kButtonTop = 2;
inline constexpr uint8_t kButtonPrevious = 3;
inline constexpr uint8_t kButtonNext = 5;
inline constexpr uint8_t kButtonFind = 7;
inline constexpr uint8_t kButtonSave = 8;
inline constexpr uint8_t kButtonInsert = 9;
inline constexpr uint8_t kButtonDelete = 10;
inline constexpr uint8_t kButtonPrint = 17;
inline constexpr uint8_t kButtonKey = 101;   // the key button

// The print action (PRN, F5) of a window whose DOC$ is set prints the record
// shown, and a document once written prints its header and lines, through
// the service kSvcMaintPrint (runtime/services.h): the records of a file
// whose key starts with a key text, with the document DOC$ and the settings
// DOCSETS$. The data processes register it at start-up; without it PRN
// reports 148.

// Opens a single-file maintenance window for a screen call; element 7 of
// the call, when not 0, replaces the default window flags. 0 or an ErrCode
// (the window is closed again on failure).
ErrCode MantMain(StrSlice call, uint16_t default_flags);

// Opens a maintenance window in the top-level window stack: the screen of
// `call` with `flags`, the record buttons (only those of the comma list
// `buttons` when not empty), the status row, `handler` installed. 0 or an
// ErrCode; on failure nothing stays open.
using MaintHandler = ErrCode (*)(uint16_t action, intptr_t data);
ErrCode MaintWindowOpen(StrSlice call, uint16_t flags, StrSlice buttons, MaintHandler handler);

// The handler of single-file windows.
ErrCode MantAction(uint16_t action, intptr_t data);

// --- Shared with the document windows (current instance) -------------------------

// The record action of a toolbar button: the new edit state, or
// kEditRecompute when the action was refused or did nothing.
[[nodiscard]] uint8_t MaintRecordAction(uint8_t button);
// Escape: 0 (stay; state changed), 1 (stay, nothing changed) or kMaintClose.
ErrCode MaintLeave();
// The find dialog; 0 found (the record shown), else the status shown.
ErrCode MaintFindDialog();
// The next key of the main file (back to 1 after the last) and the focus
// on its first field.
void MaintNextKey();
// Finds the key typed in the key fields of the current index; a key that
// is not there starts a new entry (MaintNewEntry) and gives kStatusBefore.
ErrCode MaintQuickFind();
// A new entry for a key that was typed and not found: the record cleared
// (nothing of the record shown before stays), `key_text` put into the
// fields of key `key`, SET$ element 2 applied and every field shown from
// the record. 0 or an ErrCode.
// REQUIRES: the current instance is a maintenance window of `file`.
ErrCode MaintNewEntry(uint8_t file, uint16_t key, StrSlice key_text);
// Takes the new edit state (kEditRecompute: from the focus), shows it in
// the status row and the key number on the key button.
void MaintStateSet(uint8_t state);
// Every field shown again from the main file's record.
ErrCode MaintRedraw();
// An empty date field shows today's date: before the record is written,
// every date field of the main file that shows a date over an empty value
// puts that date into the record, so that what is stored is what was
// shown.
void MaintDatesShownKeep();
// Shows the alarm of the current field ("Datos incorrectos" with the
// alarm's message) and puts the focus back on that field, its text
// selected, so that it takes the correction.
void MaintAlarmShow();
// Shows a record result: 1..121 as element r of message 0023, 128 and up
// and 127 (a record no longer at the file's position) in the error box.
void MaintShowResult(ErrCode result);
// Releases what the window took (relational-update slots, open files with
// "RESTORE" when `restore`) and closes its screen.
void MaintClose(bool restore);
// Whether field n carries the key the window searches on.
[[nodiscard]] bool MaintIsKeyField(uint16_t n);
// Focus on field n of the current screen (its control).
void MaintFocusField(uint16_t n);
// The exit action the current field has for the key just pressed
// (_LASTKEY), run in place of what the key asked for: a field with
// auxiliary windows, left with Enter while it holds a value, opens them
// (but not again for the field whose window was opened last). True when
// it ran; a failure is shown.
[[nodiscard]] bool MaintFieldExit();

}  // namespace gestor
