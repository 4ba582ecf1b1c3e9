// Document maintenance: a document (an order, a delivery note) is entered in
// three windows of one screen file, screens n, n + 1 and n + 2 of the call:
// the header, the lines and the summary. The loop opens them one after the
// other as the user moves forward (PgDn, or Enter on the last field) and
// back (PgUp, Esc), and writes the whole document from the summary.
//
// Header: type the document number and Enter to read an existing document;
// F8 deletes it (asked first); leaving it (Esc, PgUp) asks first when lines
// not written would be lost. Lines: one line at a time, titled
// "line / lines"; PgDn and Enter on the last field go to the next line,
// PgUp to the previous one, F9 inserts a blank line, F8 deletes the line
// (asked first), PgDn on a blank new line goes to the summary, Ctrl+End
// to the first field after the line block (with none it completes the
// line as Enter on the last field does), Esc drops the edited lines and
// goes back to the header (asked first when lines typed, changed or
// deleted would be lost). Summary: PgDn, Enter or
// Ctrl+End write the document and start a new one; PgUp and Esc go back to
// the lines.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Document parts.
inline constexpr uint8_t kPartHeader = 1;
inline constexpr uint8_t kPartLines = 2;
inline constexpr uint8_t kPartSummary = 3;

// Runs the document windows of a screen call until the user leaves the
// header. 0 or the error that ended it.
ErrCode MantMovs(StrSlice call);

// The handler of the document windows.
ErrCode LinsMovsAction(uint16_t action, intptr_t data);

// One step of a part for a record button (TOP entering the part, PRV, NXT,
// DEL, INS); 0 or a result of message 0023 or an ErrCode. Sets the part to
// go to next when the step leaves the window.
ErrCode MaintDocumentStep(uint8_t part, uint8_t button);

}  // namespace gestor
