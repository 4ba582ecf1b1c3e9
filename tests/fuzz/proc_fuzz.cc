// Fuzz target: the procedure loader (lines, labels, entries, blocks).
#include "fuzz/fuzz_engine.h"
#include "proc/proc_steps.h"
#include "proc/proc_loader.h"

// Loads the input as procedure FZ.PRC and fetches every line's text. It then looks up entry "A"
// and unloads the slot. If the load fails, nothing else runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gestor;
  fuzz::WriteAppFile("FZ.PRC", fuzz::InputText(data, size, size));
  fuzz::Session session(kProcStepTable, kStepProcedures);
  if (!session.ok()) return 0;
  uint16_t slot = kProcNoSlot;
  if (ProcLoad("FZ.PRC", &slot) == kOk) {
    const Procedure* proc = ProcAt(slot);
    for (uint16_t i = 0; proc != nullptr && i < proc->count; i++) (void)ProcText(*proc, i);
    (void)ProcEntryStart(*proc, "A");
    (void)ProcUnload(slot);
  }
  return 0;
}
