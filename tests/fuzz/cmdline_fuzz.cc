// Fuzz target: the command line: storing it, every option, and the
// expansion of environment and folder references through it.
#include <string>

#include "base/environment.h"
#include "base/folders.h"
#include "fuzz/fuzz_engine.h"
#include "expr/expr_steps.h"
#include "runtime/str_stack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gestor;
  fuzz::Session session(kExprStepTable, kStepVariables);
  if (!session.ok()) return 0;
  const std::string_view text = fuzz::InputText(data, size, 4096);
  std::u16string wide;
  for (char c : text) {
    if (c != '\0') wide.push_back(static_cast<unsigned char>(c));
  }
  if (CmdLineStore(wide.c_str()) != kOk) return 0;
  StackFrame frame;
  for (uint16_t option = 0; option <= kOptPassw + 1; option++) (void)OptValue(option);
  (void)AppIdentify("KM0001", "Gestion Korma");
  (void)FolderSetup(1);
  (void)EnvExpand("%COMMANDLINE%|%APNAME%|%DOCPATH%");
  (void)FileExpand("%APPPATH_RUNPATH%\\%APPPATH_HELP%\\%COMMANDLINE%");
  return 0;
}
