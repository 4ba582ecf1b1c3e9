// The keys of a screen's main file as the screen sees them: which fields
// carry key k, the key value typed on the screen, whether the record read
// still matches it, and the key of the document being edited.
//
// Everything works on the current screen instance; texts are pushed on
// StrStack (callers bracket them with a StackFrame).
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "screens/screen_def.h"

namespace gestor {

// Line number meaning "the document key alone".
inline constexpr uint16_t kNoLine = 0xFFFF;

// ScreenKeyMatches flag bits.
inline constexpr uint16_t kMatchToggle = 4;
inline constexpr uint16_t kMatchToggled = 16;
inline constexpr uint16_t kMatchArm = 32;

// The screen fields bound to the main file's fields of key k, in key
// order (the first screen field of each key field).
[[nodiscard]] FieldList ScreenKeyFields(uint16_t k);
// The value of IK$(k), its comma elements evaluated and joined; empty when
// the window does not set it.
[[nodiscard]] StrSlice ScreenKeyExpression(uint16_t k);
// The key value typed on the screen: IK$(k) when set, else the key fields'
// texts joined (for k above 1 with one key field, without trailing blanks).
[[nodiscard]] StrSlice ScreenKeyText(uint16_t k);
// With status 0 and IK$(1) set: whether the record's key 1 starts with the
// IK$(1) value. Equal, or any other status: the status. A difference: 1
// without flags; with flags, when bit 32 is set it is cleared, bit 16 set
// and bit 4 toggled, giving 124; without bit 32, 2 when the file's current
// key is 1, else 124.
[[nodiscard]] uint16_t ScreenKeyMatches(uint8_t file, uint16_t status, uint16_t* flags);
// The key of the current document on the instance's key (IK$ or the
// record's key value), with the line number fitted to N_LINE appended
// (blank for 0) unless `line` is kNoLine.
[[nodiscard]] StrSlice DocumentKey(uint16_t line);

}  // namespace gestor
