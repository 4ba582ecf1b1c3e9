// Data processes: a print run over a range of records of the current file.
// The process loads the companion procedure of DOCNAME$, opens the files of
// OPEN$, asks for the limits with an Accept dialog (ACBOUND$), positions
// the file at the first record of the range, loads the print template into
// DynStrings group 8, opens the output device and lets the report engine
// print the records; with a dialog it asks again after every print until
// the dialog is cancelled.
//
// The template is loaded before the device opens (not after): a template
// that cannot load ends the run before anything is printed, so a print file
// of an earlier run is not emptied. The template's directives are therefore
// evaluated before the device's counters (_DEVHIG, _DEVWID ...) are set.
//
// The driver joins the limits dialog and window parameters (screens), the
// report engine and devices (output) and procedures (proc), so it lives in
// the shell; lower layers reach it through hook entry kHookDataProcess and
// the print service of record windows.
//
// Parameters come from the current window parameter text (top of group 31).
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Run flags.
inline constexpr uint16_t kProcessNoDialog = 2;   // no limits dialog, no repetition

// DOCSETS$ elements.
enum DocSet : uint16_t { kDocStart = 1, kDocPrint = 2, kDocContinue = 3, kDocSelect = 4 };

inline constexpr StrSlice kDefaultReportFile = "\\My Documents\\reports.txt";
inline constexpr StrSlice kTemplateDirectives = ":INCLUDE,:DYNAMIC_LINE";

// 0, 122 when the user cancels, 127 when OPEN$ or the start condition
// leaves nothing to print, or the first error.
ErrCode DataProcess(StrSlice device, StrSlice docname, StrSlice docsets, StrSlice open,
                                  StrSlice condition, uint16_t flags);
// DataProcess with DEVICE$, DOCNAME$, DOCSETS$ and OPEN$ of the current
// window parameters.
ErrCode DataProcessWindow(uint16_t flags);

// Reads the template file into group 8 from its current count on, with its
// directives applied. 0, or 164 with the file's name.
ErrCode TemplateLoad(StrSlice name);

// Registers DataProcessWindow in the hook table, and the print of the record
// shown as the print service of record windows, kSvcMaintPrint (false takes
// them back).
void DataProcessRegister(bool connect);

}  // namespace gestor
