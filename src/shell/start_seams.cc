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

ErrCode ReportAction(StrSlice) { return Missing("Report"); }

}  // namespace gestor::seam
