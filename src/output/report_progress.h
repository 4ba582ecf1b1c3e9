// Progress of a long print run: a text in the status line, refreshed at
// most every kProgressIntervalMs, and Escape read at each refresh, which
// asks whether to go on. The text is shown through the service
// kSvcProgressShow the shell registers (the status line lives with the
// windows); without one nothing is shown but Escape still works.
//
// Progress modes (PROG_MODE$): empty shows the first field of the current
// key of the current file, "PROGRESS" the count of records printed, "NONE"
// nothing at all (no refresh, no Escape), any other text is evaluated and
// its value shown.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint32_t kProgressIntervalMs = 250;
inline constexpr StrSlice kProgressModes = ",PROGRESS,NONE";

// Tick source (milliseconds); null puts back the platform's tick count.
using ProgressClockFn = uint32_t (*)();
void ProgressClockSet(ProgressClockFn clock);

// Starts counting a run: the first refresh comes one interval later.
void ProgressBegin();
// One record: counts it and, when the interval has passed, shows the text
// of `mode` and reads Escape. 0 to go on, 122 when the user chose to stop.
ErrCode ProgressUpdate(StrSlice mode);
// The run is over: the usual status line comes back.
void ProgressEnd();

}  // namespace gestor
