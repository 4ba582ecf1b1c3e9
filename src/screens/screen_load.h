// Loading a screen from the application's definition files: the parameter
// section of the "PPN" file and the field and label lines of the "PAN" file,
// both under the screen's number; and the screen call that names them.
#pragma once

#include <cstdint>

#include "expr/scr_stat.h"
#include "runtime/dyn_strings.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "screens/screen_def.h"

namespace gestor {

// DynStrings groups this module fills.

// A screen call: "base[;name],number,columns,rows,main file,option,kind,
// pending command,caller text,_WMAXROW".
struct ScreenCall {
  StrSlice base;          // definition files' base name (a view)
  StrSlice name;          // screen name: given, or base + number (pushed)
  uint16_t number = 0;
  int16_t columns = 0;
  int16_t rows = 0;
  uint8_t main_file = 0;
  int16_t option = -1;    // -1 when the call has five elements or fewer
  int16_t kind = 0;
  StrSlice pending;       // pending field command (a view)
  StrSlice caller_text;   // handed to the caller (a view)
  int16_t wmax_row = 0;
};
// Cuts a screen call; the composed name is the one text pushed.
ScreenCall ScreenCallParse(StrSlice call);

// One line of a screen section, read from its text (line kind 2).
struct ScreenLine {
  char kind = 0;          // '1' field, '0' label, else ignored
  int16_t row = 0;
  int16_t column = 0;
  StrSlice label;         // label text (a view)
  ScreenField field;      // row, column, file, file field, widths, type, status
};
// A "V" field takes its type and width from "_V<n>$" unless _COMPAT has
// bit 1024; a missing variable gives status 181.
ScreenLine ScreenLineParse(StrSlice text);

// Sets the window metrics for the window of a screen call before it is
// created: the SCREENSIZE$ of the call's parameter section, else the
// call's columns and rows (0 keeps the current ones).
void ScreenCallMetrics(StrSlice call);
// Loads (or shares) the screen `name` from base.PPN/base.PAN section
// `number` and opens an instance of it; pushes a non-empty pending field
// command on group 34. 0, or 164 for a missing screen file (unless
// _SCRSTAT bit 2), the code of a field that cannot be defined, 65535 for a
// label that cannot be shown, 168 for more than 80 fields, 145.
ErrCode ScreenLoad(StrSlice base, StrSlice name, uint16_t number, int16_t columns, int16_t rows,
                   uint8_t main_file, StrSlice pending);

}  // namespace gestor
