// Findings: the faults a loader meets while reading an application's files,
// each with the file, the 1-based line, the code the loader gives at run
// time and a text. A run of the engine has no collector: the loaders stop
// at their first fault and report it as always. The application checker
// installs one; the loaders then report every fault they meet and read on
// where they can, so that one pass finds them all.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

enum class FindingLevel : uint8_t { kError, kWarning };

struct Finding {
  FindingLevel level = FindingLevel::kError;
  std::string file;      // the file as it was found
  uint32_t line = 0;     // 1-based; 0 for the file as a whole
  ErrCode code = kOk;    // the code the engine gives at run time, 0 for none
  std::string text;      // Latin-1
};

using FindingSink = void (*)(const Finding& finding);

// Installs the collector (null removes it).
void FindingSinkSet(FindingSink sink);
// Whether a collector is installed: the loaders then read on after a fault.
[[nodiscard]] bool FindingsWanted();
// Hands a finding to the collector; nothing without one.
void FindingReport(FindingLevel level, StrSlice file, uint32_t line, ErrCode code, StrSlice text);

}  // namespace gestor
