// Running the start-up steps, and the runtime's own step.
#include "runtime/engine_steps.h"

#include <cassert>

#include "runtime/runtime.h"
#include "runtime/str_slice.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// Used only inside the asserts below, so it is unused when assert is compiled out. It is false as
// soon as any step from first to last lacks an init or a done.
[[maybe_unused]] bool Complete(const StepTable& steps, EngineStep first, EngineStep last) {
  for (int s = first; s <= last; s++) {
    if (steps[s].init == nullptr || steps[s].done == nullptr) return false;
  }
  return true;
}

}  // namespace

ErrCode EngineUp(const StepTable& steps, EngineStep first, EngineStep last) {
  assert(first <= last && last < kStepCount && Complete(steps, first, last));
  for (int s = first; s <= last; s++) {
    const ErrCode rc = steps[s].init();
    if (rc != kOk) {
      // A failure at step s means only first..s-1 were started, so only those are stopped, newest
      // first. For example, a failure at kStepStreams with first at kStepDisplay stops Runtime,
      // then Display. When s is first, nothing was started and EngineDown is not called.
      if (s > first) IgnoreResult(EngineDown(steps, first, static_cast<EngineStep>(s - 1)));
      return rc;   // the start's failure is the one to report
    }
  }
  return kOk;
}

ErrCode EngineDown(const StepTable& steps, EngineStep first, EngineStep last) {
  assert(first <= last && last < kStepCount && Complete(steps, first, last));
  ErrCode rc = kOk;
  // Every done runs even after an earlier one fails. CodeOr folds each result into rc.
  for (int s = last; s >= first; s--) rc = CodeOr(rc, steps[s].done());
  return rc;
}

ErrCode RuntimeStart() {
  StackSizeSet(kStackEntries);
  return RuntimeInit();
}

ErrCode RuntimeStop() {
  // RuntimeDone gives no result, so this stop always reports kOk.
  RuntimeDone();
  return kOk;
}

}  // namespace gestor
