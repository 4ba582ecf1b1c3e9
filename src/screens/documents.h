// Documents: an order or a delivery note kept in the screen's main file as
// header records (blank N_LINE) and numbered line records that share the
// document key. These operations read a document's header and lines, run
// the document's statements over its lines, and write or delete it as a
// whole, each record passing through the save dispatcher so that the
// relational update follows every line.
//
// They work on the current screen instance and its window parameters
// (READCABS$, READLINS$, WRITECAB0$, WRITECABS$, NUMCAB$, WRITELINS$,
// SAVED$, RELOPT%, IK$(1)).
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "screens/line_table.h"

namespace gestor {

// The relational-update selection of the current screen (pushed).
[[nodiscard]] StrSlice ScreenSelection();
// Reads the header of the document whose key (DocumentKey(0)) is `text`:
// with READCABS$ element 1 every header record (the first as the record,
// each further one into the saved half followed by element 1), else one
// find; then element 2. The status.
[[nodiscard]] uint16_t DocumentFind(uint8_t file, uint16_t key, StrSlice text);
// Deletes every record of the current document (nothing when its key is
// blank). The status.
ErrCode DocumentDelete();
// Reads the document's lines into the table from its current line on
// (empty keys: the document's own). The status; _IER keeps one below 128.
ErrCode DocumentReadLines(LineTable& t, StrSlice first, StrSlice last);
// For every line: its cells into the record, `statement`, and with `write`
// the line record inserted (N_LINE = its row) with its relational update.
// Blank rows are not written. 0 or the first error of 128 or more.
ErrCode DocumentLinesApply(LineTable& t, StrSlice statement, bool write, StrSlice selection);
// The header numbering loop: `first`, then attempts 1..count (and on while
// `more` holds), each writing a header when its test holds, the last one
// when none was written; `after` runs after each write.
ErrCode HeaderWrite(uint16_t count, StrSlice first, StrSlice more, StrSlice after,
                                  StrSlice test);
// Replaces the stored document by the edited one: header(s) and lines.
ErrCode DocumentWrite(LineTable& t);

}  // namespace gestor
