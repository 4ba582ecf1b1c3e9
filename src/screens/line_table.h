// The line table of a document window: the lines of the document being
// edited, held in memory as fixed-width rows of cells, one column per field
// of the screen's line block and one per LNASSIGN$ element (a field
// reference or an expression computed for each line). Rows move between
// the table and the screen (LineStore, LineShow) and between the table and
// the record (LineFill; documents.h writes them back).
//
// Tables are numbered; a document window keeps its table's number in its
// instance's first maintenance value (kNoLineTable = none). The number of
// rows in use is mirrored in _LLST.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "screens/screen_def.h"

namespace gestor {

inline constexpr uint16_t kNoLineTable = 0xFFFF;
// The instance's maintenance value that holds its table's number.
inline constexpr int kMaintLines = 0;
inline constexpr uint16_t kSummaryLine = 0xFFFF;   // current line of the summary part
inline constexpr uint16_t kCurrentRow = 0xFFFF;    // LineCell: the current line
inline constexpr uint16_t kDefaultMaxLines = 100;

// Flags of a table.
inline constexpr uint16_t kLinesChanged = 1;   // lines were inserted or deleted
inline constexpr uint16_t kLinesUnsaved = 2;   // lines inserted, deleted or changed since read or written

// Maintenance modes (MODE$).
inline constexpr uint8_t kModeAlone = 1;
inline constexpr uint8_t kModeDocument = 2;
inline constexpr uint8_t kModeNavigation = 4;

struct LineColumn {
  uint16_t offset = 0;       // start within a row
  uint16_t width = 0;
  uint16_t file_field = 0;   // field of the main file it fills, 0 = none
  uint16_t screen_field = 0; // screen field it shows, 0 = an LNASSIGN$ column
  std::string assign;        // the LNASSIGN$ element
};

struct LineTable {
  std::vector<LineColumn> columns;
  uint16_t row_width = 0;
  std::string rows;          // capacity x row_width bytes
  uint16_t capacity = 0;
  uint16_t current = 0;      // 0 header, 1..capacity a line, kSummaryLine
  uint16_t used = 0;
  uint16_t status = 0;
  uint16_t flags = 0;
  uint8_t mode = kModeDocument;
};

// The table of the current instance, created when it has none (capacity
// MAXLIN%, columns as above). 0 and *table, or 141.
ErrCode LineTableGet(LineTable** table);
// The table numbered `index`, or null.
[[nodiscard]] LineTable* LineTableAt(uint16_t index);
// Frees table `index`. 0, or 141 when there is none.
ErrCode LineTableRelease(uint16_t index);
// Frees every table (shutdown and tests).
void LineTablesReset();

// The cell at (row, column), 1-based, its full column width (pushed); the
// empty text outside the rows in use or the columns.
[[nodiscard]] StrSlice LineCell(const LineTable& t, uint16_t row, uint16_t column);
// Writes `text`, fitted to the column, into the cell, adding blank rows up
// to `row`. 168 outside the capacity or the columns.
ErrCode LineCellSet(LineTable& t, uint16_t row, uint16_t column, StrSlice text);
// Inserts `n` blank rows at the current line (the last rows fall off a full
// table) or deletes the current line (n = -1). 163 for n = 0, no rows, or a
// row count out of range.
ErrCode LineInsertDelete(LineTable& t, int n);
// Deletes the current line when element 1 of `text` holds (empty: true),
// then runs element 2. 0, or the condition's result when it does not hold.
ErrCode LineDeleteIf(LineTable& t, StrSlice text);
// Drops blank rows at the end (one row always stays); the current line
// becomes the number of rows in use.
void LineTrim(LineTable& t);
// The screen's fields (and the LNASSIGN$ values) into the current line; a
// line that changes (or is added) marks the table kLinesUnsaved.
ErrCode LineStore(LineTable& t);
// Whether LineStore would change the current line (a line beyond those in
// use compares with blanks).
[[nodiscard]] bool LineDiffers(const LineTable& t);
// The current line onto the screen; a line not yet in use shows the
// fields' assigned values (empty for fields other fields compute).
ErrCode LineShow(LineTable& t);
// The current row from the record just read, between the two statements
// of `statements`.
ErrCode LineFill(LineTable& t, StrSlice statements);
// " current / used", without blanks when longer than 7 (pushed).
[[nodiscard]] StrSlice LineTitle(const LineTable& t);
// Whether row r (1-based) is all blanks.
[[nodiscard]] bool LineBlank(const LineTable& t, uint16_t r);

}  // namespace gestor
