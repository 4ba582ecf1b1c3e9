// The Accept definition: one text describing a dialog's fields and its
// window parameters, "field,field,... /PARAMS", each field a ":" list of up
// to five parts (label, type, target, default, second target) with optional
// "/ROW" and "/COL" placements; and the building of its screen.
//
// Texts given out are views into the Accept text or pushed on StrStack;
// callers bracket them with a StackFrame.
#pragma once

#include <cstdint>

#include "runtime/dyn_strings.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Options of an Accept screen.
inline constexpr uint16_t kAcceptAutoSize = 64;   // the window is sized to the fields
inline constexpr uint16_t kAcceptOneRow = 128;    // all fields on one row, no labels


struct AcceptDef {
  StrSlice fields;   // the field list
  StrSlice params;   // the window parameter text after " /" (empty without)
};
// Cuts an Accept definition at its first " /". When it has no ":" outside
// quotes but has ";", every ";" outside quotes is read as ":" (the
// rewritten text is then pushed).
AcceptDef AcceptDefSplit(StrSlice definition);

struct AcceptField {
  ErrCode status = 0;      // 0, or why the field cannot be built
  StrSlice text;           // the field without its placements
  StrSlice label;          // the label text (after any braced position)
  int16_t label_row = 0;   // braced "{row,col}" position of the label, 0 = none
  int16_t label_col = 0;
  int16_t row = 0;         // "/ROW" and "/COL" numbers, 0 = none
  int16_t col = 0;
  char type = 'A';
  uint16_t width = 0;
  uint8_t file = 0;        // data-file binding from a field reference
  uint16_t file_field = 0;
  StrSlice target;         // part 3
  StrSlice default_value;  // part 4
  StrSlice target2;        // part 5
};
// Parses field `number` (1-based) of a field list. A label that is a field
// reference NAME{FILE}, optionally followed by a comparison operator, reads
// as the field's dictionary name, the operator's words (message 0080) and
// ":" (">=" for field 1 and "<=" for field 2 when no operator is given); a
// field of one part is such a reference and takes its type and width from
// the dictionary.
AcceptField AcceptFieldParse(StrSlice field, uint16_t number);

// Builds and opens the screen of an Accept definition: fields at row i after
// the longest label (or where their braces and placements say), labels
// shown before their fields unless kAcceptOneRow, the name made of the
// labels; the remembered answers are forgotten when the name changes.
// 0, or the status of the first field that fails (its text the incident),
// or the error of building, opening or showing a label.
ErrCode AcceptScreenBuild(StrSlice definition, uint16_t options);

}  // namespace gestor
