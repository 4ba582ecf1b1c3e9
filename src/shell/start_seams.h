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

// Window manager, fonts and windows.
void WinInstanceSet(void* instance);
void WinBaseMetricsSet(uint16_t cols, uint16_t rows);
void WinOverrideMetricsSet(uint16_t left, uint16_t top, uint16_t extra_rows, uint16_t spacing);
bool WinTop();
ErrCode RunLoop();
void FontAdd(uint16_t height, uint16_t width, bool bold, StrSlice face);
void FontsLoad();
ErrCode MenuOpen(StrSlice spec);
ErrCode MantMain(StrSlice args, uint16_t flags);
ErrCode MantMovs(StrSlice args);
ErrCode ReportAction(StrSlice args);
ErrCode ReorgOpen(StrSlice args);
ErrCode HelpOpen(StrSlice args);
ErrCode ProcessWindow(StrSlice args, uint8_t kind);
ErrCode ScreenWindowOpen(StrSlice args, uint16_t flags);
ErrCode LeaveField();

}  // namespace gestor::seam
