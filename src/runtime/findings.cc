// The collector of findings (runtime/findings.h).
#include "runtime/findings.h"

namespace gestor {

namespace {

struct FindingsState {
  FindingSink sink = nullptr;
};
FindingsState g_findings;

}  // namespace

void FindingSinkSet(FindingSink sink) { g_findings.sink = sink; }

bool FindingsWanted() { return g_findings.sink != nullptr; }

void FindingReport(FindingLevel level, StrSlice file, uint32_t line, ErrCode code, StrSlice text) {
  // Without a sink, no Finding is built. str() copies the texts into strings, so the sink does not
  // depend on the caller's views. The Finding itself lives only for the call, so a sink that keeps
  // it must copy it.
  if (g_findings.sink == nullptr) return;
  Finding f;
  f.level = level;
  f.file = file.str();
  f.line = line;
  f.code = code;
  f.text = text.str();
  g_findings.sink(f);
}

}  // namespace gestor
