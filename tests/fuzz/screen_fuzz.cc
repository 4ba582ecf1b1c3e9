// Fuzz target: screens. The input holds a parameter file (FZ.PPN), a NUL,
// then a field and label file (FZ.PAN); screens 1 to 3 are loaded from them
// as a screen call would, their window parameters read back by number, and
// every instance closed again.
#include <cstdio>

#include "fuzz/fuzz_engine.h"
#include "shell/engine.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "screens/params.h"
#include "screens/screen_def.h"
#include "screens/screen_load.h"

namespace {

constexpr uint16_t kScreens = 3;
constexpr uint16_t kParamsRead = 120;

// Window services that accept everything, so that loading goes as far as
// the definitions let it.
gestor::ErrCode AnyLabel(int16_t, int16_t, gestor::StrSlice) { return gestor::kOk; }
gestor::ErrCode AnyCaption(gestor::StrSlice) { return gestor::kOk; }
void AnyMetrics(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
uint16_t FortyColumns() { return 40; }
uint16_t NoMargin() { return 0; }

// Registers them (false takes them back).
void AcceptAll(bool on) {
  using namespace gestor;
  ServiceRegister<kSvcWinLabel>(on ? AnyLabel : nullptr);
  ServiceRegister<kSvcWinCaption>(on ? AnyCaption : nullptr);
  ServiceRegister<kSvcWinMetrics>(on ? AnyMetrics : nullptr);
  ServiceRegister<kSvcWinColumns>(on ? FortyColumns : nullptr);
  ServiceRegister<kSvcWinLeftMargin>(on ? NoMargin : nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gestor;
  const fuzz::TwoParts parts = fuzz::SplitAtNul(fuzz::InputText(data, size, size));
  fuzz::WriteAppFile("FZ.PPN", parts.first);
  fuzz::WriteAppFile("FZ.PAN", parts.second);
  fuzz::Session session(kEngineStepTable, kStepScreens);
  if (!session.ok()) return 0;
  AcceptAll(true);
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
  AcceptAll(false);
  return 0;
}
