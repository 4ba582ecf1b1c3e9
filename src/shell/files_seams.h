// Stand-in used by the log file for a service that is not connected yet. It
// does the real work of the operation it names; connecting the date formats
// replaces `fseam::DateTodayForm2()` by the date-format operation with form 2
// and deletes this file.
#pragma once

#include "runtime/str_slice.h"

namespace gestor::fseam {

// Today's date in date format 2 (day-month-year with a four-digit year,
// month first for languages outside ES, FR, IT); pushed.
StrSlice DateTodayForm2();

}  // namespace gestor::fseam
