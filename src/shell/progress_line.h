// The progress of print runs shown in the status line: the caption of the
// bottom window (the main menu window) takes the status line with the
// progress text in front, where the description stands, and gets its own
// caption back at the end.
#pragma once

#include "runtime/str_slice.h"

namespace gestor {

// Shows `text`; an empty text puts the caption back.
void ProgressLineShow(StrSlice text);
// Registers ProgressLineShow as the report engine's progress display,
// kSvcProgressShow (false takes it back).
void ProgressLineRegister(bool connect);

}  // namespace gestor
