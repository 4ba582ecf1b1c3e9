// The status line shown as the caption of the main and screen windows:
// description, date, database and data folder, and a footer.
#pragma once

#include "runtime/str_slice.h"

namespace gestor {

// " desc  |  date  |  database folder |  footer  " (pushed); an empty
// `text` takes the application's description.
StrSlice StatusLine(StrSlice text);
// The footer of the status line (empty by default).
void StatusFooterSet(StrSlice text);
// Empties the footer.
void StatusLineReset();

}  // namespace gestor
