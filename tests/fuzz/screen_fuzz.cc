// Fuzz target: screens. The input holds a parameter file (FZ.PPN), a NUL,
// then a field and label file (FZ.PAN); screens 1 to 3 are loaded from them
// as a screen call would, their window parameters read back by number, and
// every instance closed again.
#include <cstdio>

#include "fuzz/fuzz_engine.h"
#include "runtime/str_stack.h"
#include "screens/params.h"
#include "screens/screen_def.h"
#include "screens/screen_load.h"
#include "screens/screen_win.h"

namespace {

constexpr uint16_t kScreens = 3;
constexpr uint16_t kParamsRead = 120;

// Window services that accept everything, so that loading goes as far as
// the definitions let it.
const gestor::ScreenWinServices kAcceptAll = [] {
  gestor::ScreenWinServices s;
  s.label = [](int16_t, int16_t, gestor::StrSlice) -> gestor::ErrCode { return gestor::kOk; };
  s.caption = [](gestor::StrSlice) -> gestor::ErrCode { return gestor::kOk; };
  s.metrics = [](int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {};
  s.columns = []() -> uint16_t { return 40; };
  s.left_margin = []() -> uint16_t { return 0; };
  return s;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gestor;
  const fuzz::TwoParts parts = fuzz::SplitAtNul(fuzz::InputText(data, size, size));
  fuzz::WriteAppFile("FZ.PPN", parts.first);
  fuzz::WriteAppFile("FZ.PAN", parts.second);
  fuzz::Session session(kStepScreens);
  if (!session.ok()) return 0;
  ScreenWinSet(&kAcceptAll);
  for (uint16_t n = 1; n <= kScreens; n++) {
    StackFrame frame;
    char call[24];
    std::snprintf(call, sizeof call, "FZ,%u,40,12", n);
    ScreenCallMetrics(StrOf(call));
    char name[8];
    std::snprintf(name, sizeof name, "FZ%u", n);
    if (ScreenLoad(StrOf("FZ"), StrOf(name), n, 40, 12, 0, StrSlice()) != kOk) continue;
    const StrSlice params = ScreenDefParams();
    for (uint16_t p = 1; p <= kParamsRead; p++) {
      StackFrame param;
      (void)ParamValue(p, 0, params);
      (void)ParamValue(p, 2, params);
    }
    (void)ScreenClose(0xFFFF);
  }
  ScreenWinSet(nullptr);
  return 0;
}
