// Fuzz target: menu files, read at several levels.
#include "fuzz/fuzz_engine.h"
#include "shell/engine.h"
#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"
#include "shell/menus.h"

// Reads the input as menu file FZ.PMT at four levels of nesting. The menu actions list is emptied
// after each read, so every read starts without the actions of the one before.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gestor;
  fuzz::WriteAppFile("FZ.PMT", fuzz::InputText(data, size, size));
  fuzz::Session session(kEngineStepTable, kStepEditing);
  if (!session.ok()) return 0;
  for (const char* menu : {"FZ,1", "FZ,1,(0)", "FZ,1,(1,0)", "FZ,1,(0,1,2)"}) {
    StackFrame frame;
    const MenuLevel level = MenuRead(StrOf(menu));
    (void)level;
    (void)DynTruncate(kDynMenuActions, 0);
  }
  return 0;
}
