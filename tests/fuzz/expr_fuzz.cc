// Fuzz target: the expression evaluator, with every built-in function.
#include "expr/evaluator.h"
#include "fuzz/fuzz_engine.h"
#include "proc/proc_steps.h"
#include "runtime/str_stack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gestor;
  fuzz::Session session(kProcStepTable, kStepProcedures);
  if (!session.ok()) return 0;
  const std::string_view text = fuzz::InputText(data, size);
  StackFrame frame;
  // Any result will do: the fuzzer looks for crashes and undefined behaviour.
  static_cast<void>(ExprEval(StrSlice(text.data(), static_cast<uint16_t>(text.size()))));
  return 0;
}
