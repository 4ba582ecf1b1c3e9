// Fuzz target: Accept definitions: the split, every field, and the window
// parameters after " /" read by number.
#include "fuzz/fuzz_engine.h"
#include "shell/engine.h"
#include "runtime/str_stack.h"
#include "screens/accept_def.h"
#include "screens/params.h"

// Splits the input as an Accept definition, parses up to 100 of its comma-separated fields and
// reads window parameters 1 to 120 in modes 0 and 2. A StackFrame in each iteration releases that
// step's stack entries before the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gestor;
  fuzz::Session session(kEngineStepTable, kStepScreens);
  if (!session.ok()) return 0;
  const std::string_view text = fuzz::InputText(data, size);
  StackFrame frame;
  const AcceptDef def = AcceptDefSplit(StrSlice(text.data(), static_cast<uint16_t>(text.size())));
  const uint16_t count = ListCount(def.fields, ',');
  for (uint16_t n = 1; n <= count && n <= 100; n++) {
    StackFrame field;
    (void)AcceptFieldParse(ListItem(def.fields, ',', n), n);
  }
  for (uint16_t n = 1; n <= 120; n++) {
    StackFrame param;
    (void)ParamValue(n, 0, def.params);
    (void)ParamValue(n, 2, def.params);
  }
  return 0;
}
