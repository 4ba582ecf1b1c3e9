// Fuzz target: a settings file read and run at start-up.
#include "base/environment.h"
#include "fuzz/fuzz_engine.h"
#include "shell/engine.h"
#include "shell/app.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gestor;
  fuzz::WriteAppFile("FZCLCUSR.DAT", fuzz::InputText(data, size, size));
  fuzz::Session session(kEngineStepTable, kStepEditing);
  if (!session.ok() || EnvSet(kEnvApName, "FZ0001") != kOk) return 0;
  const ErrCode rc = BuiltInAppHandler(2, 0);
  (void)rc;
  return 0;
}
