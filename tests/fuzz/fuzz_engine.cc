// The fuzz targets' device root, input files, engine sessions and watchdog.
#include "fuzz/fuzz_engine.h"

#include <signal.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "runtime/dyn_strings.h"
#include "runtime/interrupt.h"
#include "runtime/str_stack.h"

namespace gestor::fuzz {

namespace {

// An input that loops (an endless FN#ACUM, a procedure jumping back) is
// ended after this long; every honest input finishes well within it.
constexpr long kWatchdogMillis = 25;

struct FuzzState {
  std::string root;
};
FuzzState g_fuzz;

void RemoveRoot() {
  std::error_code ec;
  if (!g_fuzz.root.empty()) std::filesystem::remove_all(g_fuzz.root, ec);
}

const std::string& Root() {
  if (g_fuzz.root.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "gestor_fuzz_XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    g_fuzz.root = tmpl;
    std::filesystem::create_directories(g_fuzz.root + "/app");
    std::atexit(RemoveRoot);
  }
  return g_fuzz.root;
}

// A long operation past the watchdog is told the run is ending: it stops
// at its next check point with 122. The watchdog is a timer of its own on a
// real-time signal, clear of the SIGALRM that libFuzzer keeps for its
// time-outs.
void OnWatchdog(int) { SignalNote(SIGTERM); }

void Watchdog(long millis) {
  static timer_t timer = [] {
    signal(SIGRTMIN, OnWatchdog);
    struct sigevent ev = {};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGRTMIN;
    timer_t t{};
    if (timer_create(CLOCK_MONOTONIC, &ev, &t) != 0) std::abort();
    return t;
  }();
  struct itimerspec spec = {};
  spec.it_value.tv_sec = millis / 1000;
  spec.it_value.tv_nsec = (millis % 1000) * 1000000;
  timer_settime(timer, 0, &spec, nullptr);
}

}  // namespace

std::string_view InputText(const uint8_t* data, size_t size, size_t max) {
  return std::string_view(reinterpret_cast<const char*>(data), size < max ? size : max);
}

TwoParts SplitAtNul(std::string_view text) {
  const size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return {text, std::string_view()};
  return {text.substr(0, nul), text.substr(nul + 1)};
}

void WriteAppFile(const std::string& name, std::string_view bytes) {
  std::ofstream(Root() + "/app/" + name, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Session::Session(const StepTable& steps, EngineStep last) : steps_(steps), last_(last) {
  FilesInit(Root().c_str());
  FilesConfine(true);   // whatever the input names, the host stays out of reach
  ok_ = EngineUp(steps_, kStepRuntime, last_) == kOk;
  if (ok_) ok_ = DynSet(kDynEnv, 5, "\\app") == kOk;
  Watchdog(kWatchdogMillis);
}

Session::~Session() {
  Watchdog(0);
  // What a fuzzed input left unwritable is not the fuzzer's finding.
  static_cast<void>(EngineDown(steps_, kStepRuntime, last_));
  SignalsReset();
  FilesDone();
}

}  // namespace gestor::fuzz
