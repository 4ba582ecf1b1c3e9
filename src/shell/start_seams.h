// Start-up's calls into subsystems that are not connected yet. Each seam
// names the operation it stands for; none pretends the work was done: a
// seam that cannot do its job reports 148 with its name as incident text,
// queries answer "nothing there". Connecting a subsystem replaces the seam
// call in app.cc with the real operation and deletes the seam.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor::seam {

ErrCode ReportAction(StrSlice args);

}  // namespace gestor::seam
