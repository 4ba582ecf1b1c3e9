// The report engine: prints a print template over the records of the
// current file. A template is a run of lines in DynStrings group 8, each
// "NNCCCbody": NN the page line (0 = a conditional line), CCC the column,
// and a body of pictures divided by "|", an optional marker byte with the
// expressions of the pictures, and options after " /".
//
// Markers (doubled: also printed when a page overflows, as footer or header):
//   none  fixed line, printed at page line NN
//   0x17  page-end line: the room for details ends 2 lines above its NN
//   0x18  relative line: NN - NN(previous line) lines below the device line
//   0x19  detail line: printed once per selected record
//
// The engine owns no storage: it walks the template and the records and
// leaves the device counters, the accumulators ("_#(") and the current
// record where printing stopped. The caller loads the template, opens the
// device and positions the first record.
#pragma once

#include <cstdint>

#include "output/devices.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Marker bytes.
inline constexpr char kMarkPageEnd = 0x17;
inline constexpr char kMarkRelative = 0x18;
inline constexpr char kMarkDetail = 0x19;

// ReportState flags.
inline constexpr uint16_t kRepPageEnd = 0x01;
inline constexpr uint16_t kRepDoubled = 0x02;
inline constexpr uint16_t kRepRelative = 0x04;
inline constexpr uint16_t kRepGroup = 0x08;       // cleared with the detail flags at a group's end
inline constexpr uint16_t kRepDetail = 0x10;
inline constexpr uint16_t kRepOverflow = 0x20;    // page overflow in progress
inline constexpr uint16_t kRepEnd = 0x100;        // end of the template reached
inline constexpr uint16_t kRepCancelled = 0x800;
inline constexpr uint16_t kRepMarkerFlags = kRepPageEnd | kRepDoubled | kRepRelative;
// What placing a line keeps of the flags.
inline constexpr uint16_t kRepKeptOnPlace = 0xFF00 | kRepDetail | kRepOverflow;

inline constexpr uint16_t kNoLine = 0xFFFF;
inline constexpr uint16_t kNoProgress = 0xFFFF;   // ReportPrintLine: no progress update

// Report-layout options of a line.
inline constexpr StrSlice kReportOptions =
    "ATEND$,BRKEND$,BREAK$,COND$,MAXLINE%,LINESTEP%,TOTALBASE%,CONTINUE%,EXTRASTEP%,TITLE$,WD";
enum ReportOptionNo : uint16_t {
  kOptAtEnd = 1,
  kOptBrkEnd = 2,
  kOptBreak = 3,
  kOptCond = 4,
  kOptMaxLine = 5,
  kOptLineStep = 6,
  kOptTotalBase = 7,
  kOptContinue = 8,
  kOptExtraStep = 9,
  kOptTitle = 10,
  kOptWd = 11,
};

struct ReportState {
  ErrCode status = 0;           // first error, 0 = good
  uint16_t flags = 0;
  uint16_t first = 0;           // template range [first, last) of group 8
  uint16_t last = 0;
  uint16_t current = 0;
  uint32_t target = 0;          // page line where the current line prints
  uint16_t column = 0;          // column of the current line
  uint16_t input = 0;           // stream of a text file read line by line, 0 = records
  uint16_t resume = kNoLine;    // where a nested level left off at a page overflow
  DeviceCtl* device = nullptr;
  StrSlice break_key;           // replaces "[$]" in BRKEND$; upper bound of the walk
  StrSlice process_condition;   // the report run's condition
  StrSlice progress_mode;       // "", "PROGRESS", "NONE" or an expression
};

// One template line taken apart (views into the line).
struct ReportLine {
  uint16_t nn = 0;
  uint16_t column = 0;
  StrSlice condition;   // conditional lines: the text before the TAB, trimmed
  StrSlice layout;      // pictures divided by "|"
  StrSlice exprs;       // comma list, one expression per picture
  StrSlice options;     // from " /" on
  uint16_t marker_flags = 0;
};
ReportLine ReportLineParse(StrSlice line);

// Prints the template once for the current group of records. 0, 122 when
// cancelled, or the first error (the page is then not completed).
// REQUIRES: st->device is open; first <= last.
ErrCode ReportRun(ReportState* st);
// Prints the current line; the progress display is updated after segment
// `progress_after` (kNoProgress: never).
ErrCode ReportPrintLine(ReportState* st, uint16_t progress_after);
// The detail loop of the detail line at `current`.
ErrCode ReportDetails(ReportState* st);
// 1 when a next record is current, 0 at the end, or an ErrCode.
[[nodiscard]] uint16_t ReportNextRecord(ReportState* st, StrSlice condition);
// The value of option `n` on the current line (with its default when
// `with_default`); pushed on StrStack.
StrSlice ReportOption(const ReportState& st, uint16_t n, bool with_default);

}  // namespace gestor
