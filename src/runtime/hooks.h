// The hook table: 25 numbered entries through which a lower layer calls a
// service that a higher layer registers at start-up, without linking
// upwards. Every entry in use is listed here once, with its number, its
// signature and who registers it; the table stores typed services, so an
// entry read with the wrong signature gives null, never a wrong call.
#pragma once

#include <cstdint>
#include <variant>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint8_t kHookCount = 25;
inline constexpr uint8_t kHookBad = 255;

// Entry 0, registered by the screen definitions: resolves a name starting
// with "_" for the variable store. Mode 1 reads, 5 writes (the value on top
// of StrStack); kErrData in the slice: no such field.
using ScreenFieldResolver = StrSlice (*)(StrSlice name, uint16_t mode);
// Entry 1, registered by the procedure loader when it compiles its first
// procedure: runs the DEF_FN entry `entry` of `file` (or of the loaded
// procedures when `file` is empty) with the run flags. Also process kind 1.
using ProcRunner = ErrCode (*)(StrSlice entry, StrSlice file, uint16_t flags);
// Entries 4..7: process services of screens with a dialog, called with the
// dialog's values list, its condition and flags 0 (the runner's shape, since
// kind 1 is entry 1). Reserved: nothing in this system registers them.
using ProcessService = ProcRunner;
// Entry 3: a relation follow that replaces FollowRelation for FILEREL (an
// outside database). Reserved.
using RelationService = ErrCode (*)(uint8_t file, uint8_t related, uint16_t relation,
                                    uint16_t options, StrSlice rest);
// Entry 22: the help service F1 calls with the field's help page.
using HelpService = ErrCode (*)(StrSlice page);
// Entry 8, registered by the shell: appends an entry to the log file
// (`file`, or the application's log when empty). Lower layers write what an
// administrator must know, such as an index repaired on open.
using LogService = ErrCode (*)(StrSlice text, StrSlice file);

enum HookEntry : uint8_t {
  kHookScreenField = 0,
  kHookProcRun = 1,
  kHookArrayField = 2,   // reserved: "_" array elements; never registered
  kHookRelation = 3,
  kHookProcessFirst = 4,
  kHookProcessLast = 7,
  kHookLog = 8,
  kHookHelp = 22,
};

// A stored service: empty, or one of the signatures above.
using HookService = std::variant<std::monostate, ScreenFieldResolver, ProcRunner, RelationService, HelpService, LogService>;

// The signature of entry N; entries not listed take none.
template <uint8_t N>
struct HookSignature {};
template <>
struct HookSignature<kHookScreenField> { using Fn = ScreenFieldResolver; };
template <>
struct HookSignature<kHookProcRun> { using Fn = ProcRunner; };
template <>
struct HookSignature<kHookRelation> { using Fn = RelationService; };
template <uint8_t N>
  requires(N >= kHookProcessFirst && N <= kHookProcessLast)
struct HookSignature<N> { using Fn = ProcessService; };
template <>
struct HookSignature<kHookHelp> { using Fn = HelpService; };
template <>
struct HookSignature<kHookLog> { using Fn = LogService; };

// Stores `service` under `number` (a null function empties the entry).
// Gives `number`, or kHookBad when it is above 24 (nothing stored).
uint8_t HookSet(uint8_t number, HookService service);
// The stored service; empty for numbers above 24.
HookService HookGet(uint8_t number);
// Empties the table.
void HookClear();

// Typed forms: the entry's signature is checked when the program is built.
template <uint8_t N>
void HookRegister(typename HookSignature<N>::Fn service) {
  static_assert(N < kHookCount);
  HookSet(N, service);
}
template <uint8_t N>
typename HookSignature<N>::Fn HookFind() {
  using Fn = typename HookSignature<N>::Fn;
  const HookService s = HookGet(N);
  const Fn* fn = std::get_if<Fn>(&s);
  return fn != nullptr ? *fn : nullptr;
}
// The process service of `kind` (entry 1 or 4..7), or null.
ProcessService HookProcess(uint8_t kind);

}  // namespace gestor
