// FN#FLEN and FILEREL.
#include "data/relation_funcs.h"

#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/relations.h"
#include "data/streams.h"
#include "expr/fixed_num.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/hooks.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// Each argument takes two bytes of kinds_bytes.
uint16_t ArgCount(const FuncCall& call) { return static_cast<uint16_t>(call.kinds_bytes / 2); }

// Argument k (1-based) of `call` as an integer; arguments are taken from
// the last to the first, so k is the last one still on the stack. Missing
// or empty: `fallback`.
ErrCode PopInt(const FuncCall& call, uint16_t k, int32_t fallback, int32_t* out) {
  *out = fallback;
  // Pops nothing for an argument that was not passed, so the stack stays aligned with the
  // remaining ones.
  if (k > ArgCount(call)) return kOk;
  StrSlice p = DynPopParam();
  if (!p.ok()) return StrErr(p);
  if (p.len == 0) return kOk;
  // Only kind 0 with a 4-byte value is a fixed number. It is divided by the scale to give whole
  // units, then narrowed to 16 bits.
  if (call.kinds[k - 1] != 0 || p.len != 4) return kErrTypes;
  *out = static_cast<int16_t>(FixedDiv(FixedOf(p), FixedScale()));
  return kOk;
}

// Scales the integer into fixed form, wrapped to 32 bits.
ErrCode PushInt(int64_t value) { return FixedPush(Wrap32(value * FixedScale())); }

ErrCode FileLengthHandler(const FuncCall& call) {
  if (ArgCount(call) != 1) return kErrSyntax;
  uint32_t length = 0;
  {
    // The frame closes before the push, so the popped name is released first.
    StackFrame frame;
    StrSlice name = DynPopParam();
    if (!name.ok()) return StrErr(name);
    if (call.kinds[0] != 1) return kErrTypes;
    length = FileLengthOf(name);
  }
  return PushInt(length);
}

ErrCode FileRelationHandler(const FuncCall& call) {
  const uint16_t n = ArgCount(call);
  if (n < 3 || n > 4) return kErrSyntax;
  int32_t args[4] = {};
  // Pops from the last argument to the first, so args[k-1] is argument k; a three-argument call
  // leaves options at 0.
  for (uint16_t k = n; k >= 1; k--) {
    StackFrame frame;
    const ErrCode rc = PopInt(call, k, 0, &args[k - 1]);
    if (rc != kOk) return rc;
  }
  const ParseState& rest = *call.rest;
  StrSlice expression = StrSub(StrSlice(rest.text, rest.len), static_cast<int16_t>(rest.next));
  // The expression is the text after the parse position; it is empty at the end.
  if (rest.next >= rest.len) expression = StrSlice();
  const uint16_t status =
      FileRelationCall(static_cast<uint8_t>(args[0]), static_cast<uint8_t>(args[1]),
                       static_cast<uint16_t>(args[2]), static_cast<uint16_t>(args[3]), expression);
  // Errors propagate; plain statuses are pushed as numbers.
  if (status >= kErrTypes) return status;
  return PushInt(status);
}

}  // namespace

uint32_t FileLengthOf(StrSlice name) {
  const uint8_t file = FileNumber(name);
  if (file >= 1 && file <= FileCount()) return CountRecords(file, 1, StrSlice(), StrSlice(), StrSlice());
  return FileSize(name);
}

uint16_t FileRelationCall(uint8_t file, uint8_t toFile, uint16_t relation, uint16_t options,
                          StrSlice rest) {
  const int16_t lastKey = SysVarGet(kSysLastKey);
  // kRelGreater survives only with kRelAllKeys or after a page key. For example, options 2 after
  // any other key becomes 0.
  if ((options & (kRelGreater | kRelAllKeys)) == kRelGreater && lastKey != kKeyPageDown &&
      lastKey != kKeyPageUp) {
    options &= static_cast<uint16_t>(~kRelGreater);
  }
  // A create goes to the hook service only when the _UPSTAT hook bit is set and a service is
  // registered.
  if ((options & kRelCreate) != 0 && SysVarTest(kSysUpStat, kUpStatHook)) {
    if (auto service = HookGetAs<RelationService>(kHookRelation)) {
      return service(file, toFile, relation, options, rest);
    }
  }
  // kRelSeed is always added on this path.
  return FollowRelation(file, toFile, relation, static_cast<uint16_t>(options | kRelSeed), rest);
}

void RelationFuncsInit() {
  FuncHandlerSet(kFuncFileLen, FileLengthHandler);
  FuncHandlerSet(kFuncFileRel, FileRelationHandler);
}

}  // namespace gestor
