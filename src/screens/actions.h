// Action texts: a verb and its arguments, parsed into an action code and
// handed to the registered action handler (the main dispatcher).
//
// With a blank in the text the verb is the first blank-separated word,
// otherwise the first comma element. The action code is
// (action number << 16) | status: the verb's position in kActionList (0 when
// absent, status kErrData then).
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr StrSlice kActionList =
    "Menu,Accept,AcceptRun,MantAux,MantMain,MantAuto,MantMovs,LnManMain,LnNavMain,"
    "PrcExec,Report,Reorg,Copy,FileTrans,Help,Perform,FontSet,WizzSelect,ExpEval";

enum ActionNumber : uint16_t {
  kActMenu = 1,
  kActAccept = 2,
  kActAcceptRun = 3,
  kActMantAux = 4,
  kActMantMain = 5,
  kActMantAuto = 6,
  kActMantMovs = 7,
  kActLnManMain = 8,
  kActLnNavMain = 9,
  kActPrcExec = 10,
  kActReport = 11,
  kActReorg = 12,
  kActCopy = 13,
  kActFileTrans = 14,
  kActHelp = 15,
  kActPerform = 16,
  kActFontSet = 17,
  kActWizzSelect = 18,
  kActExpEval = 19,
};

struct ParsedAction {
  uint32_t code;    // (number << 16) | status
  StrSlice args;    // on StrStack, moved down to the caller's mark
};
inline uint16_t ActionNumberOf(uint32_t code) { return static_cast<uint16_t>(code >> 16); }
inline ErrCode ActionStatusOf(uint32_t code) { return static_cast<ErrCode>(code & 0xFFFF); }

ParsedAction ActionParse(StrSlice text);
// Parses `text` and hands (action code, arguments) to the main dispatcher,
// the service kSvcAction (runtime/services.h); 141 without one. A non-zero
// result of the dispatcher has been shown in the error box.
ErrCode ActionRun(StrSlice text);
}  // namespace gestor
