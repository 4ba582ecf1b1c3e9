// The printer parameter table and the text translation for printers.
//
// "VKPRNP00.DAT" holds, from offset 160, one 96-byte record per printer
// (record n for LPTn). Each record is twelve 8-byte NUL-padded fields:
//   0..9  sequences for the in-text codes 0F 12 0E 14 10 11 1C 1D 1E 1F
//         (pairs on/off; the odd fields are the "off" sequences)
//   10    first byte: default characters per line
//   11    first byte: default lines per page
// The table (a built-in record 0, then the file's bytes from offset 160)
// is read on first use and kept in DynStrings group 9 slot 0 until the
// run ends; a record beyond its end reads as record 0 (80 x 72, no codes).
#pragma once

#include <cstdint>

#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint16_t kPrinterFields = 12;
inline constexpr uint16_t kFieldWidth = 10;
inline constexpr uint16_t kFieldLines = 11;

// The text of a field of a printer record, trailing NULs removed: a view
// into DynStrings, valid until the next change of a group.
// REQUIRES: field < kPrinterFields.
StrSlice PrinterParam(uint16_t field, uint16_t printer);
// The first byte of a field (0 when the field is empty).
uint16_t PrinterParamByte(uint16_t field, uint16_t printer);

// The field 0..9 of an in-text attribute code, or kNotFound when `c` is
// not one.
uint16_t PrinterCodeField(char c);

// Pushes `text` as the printer receives it: the Spanish letters in code
// page 850 and the attribute codes replaced by the printer's sequences
// (`escapes`), or the letters unchanged, 0E 0F 12 as blanks and the other
// codes removed. `columns` receives the printable width of the result.
StrSlice PrinterText(StrSlice text, bool escapes, uint16_t printer, uint16_t* columns);

}  // namespace gestor
