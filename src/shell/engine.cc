// The shell's start-up step.
#include "shell/engine.h"

#include "runtime/hooks.h"
#include "runtime/services.h"
#include "shell/app.h"
#include "shell/data_process.h"
#include "shell/help.h"
#include "shell/log.h"
#include "shell/progress_line.h"

namespace gestor {

namespace {

// With true registers each shell entry point, with false sets each slot to null; one function for
// both keeps start and stop covering the same entries.
void Connect(bool connect) {
  HookRegister<kHookLog>(connect ? LogWrite : nullptr);
  HelpConnect(connect);
  DataProcessRegister(connect);
  ProgressLineRegister(connect);
  ServiceRegister<kSvcAction>(connect ? MainDispatch : nullptr);
}

}  // namespace

ErrCode ShellStart() {
  // Always returns kOk; registration reports no failure.
  Connect(true);
  return kOk;
}

ErrCode ShellStop() {
  // Clears the same slots ShellStart filled.
  Connect(false);
  return kOk;
}

}  // namespace gestor
