// Seams of start-up for subsystems not connected yet.
#include "shell/start_seams.h"

#include "runtime/errors.h"

namespace gestor::seam {

namespace {

ErrCode Missing(StrSlice service) {
  ErrNote(1, 0, kErrFeatureRemoved, 0);
  return gestor::IncidentAdd(kErrFeatureRemoved, service, 1);
}

}  // namespace

void WinInstanceSet(void*) {}
void WinBaseMetricsSet(uint16_t, uint16_t) {}
void WinOverrideMetricsSet(uint16_t, uint16_t, uint16_t, uint16_t) {}
bool WinTop() { return false; }
ErrCode RunLoop() { return kOk; }
void FontAdd(uint16_t, uint16_t, bool, StrSlice) {}
void FontsLoad() {}
ErrCode MenuOpen(StrSlice) { return Missing("Menu"); }
ErrCode MantMain(StrSlice, uint16_t) { return Missing("MantMain"); }
ErrCode MantMovs(StrSlice) { return Missing("MantMovs"); }
ErrCode ReportAction(StrSlice) { return Missing("Report"); }
ErrCode ReorgOpen(StrSlice) { return Missing("Reorg"); }
ErrCode HelpOpen(StrSlice) { return Missing("Help"); }
ErrCode ProcessWindow(StrSlice, uint8_t) { return Missing("ProcessWindow"); }
ErrCode ScreenWindowOpen(StrSlice, uint16_t) { return Missing("ScreenWindowOpen"); }
ErrCode LeaveField() { return kOk; }

}  // namespace gestor::seam
