// Function table and call mechanics.
#include "expr/functions.h"

#include "expr/fixed_num.h"
#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"

namespace gestor {

const char kFuncNames[] =
    "_#,FN#FLEN,FN#SLEN,FN#PARM,FN#VALN,FN#ACUM,CHK#,FILEFIND,FILEREL,FILELOCATE,FILESEL,"
    "FN$CHNG,FN$CHRS,FN$DATE,FN$FLDS,FN$MASK,FN$MIDS,FN$PARM,FN$TRIM,ENVELOP$,CHK$,SORT$,"
    "EXEC$,READ$,WRITE,MACRO$,ENVRON$,_$,KEY$,TIME$,IER,EXP$,SQLCHILD";

namespace {

struct FuncState {
  FuncHandler handlers[kFuncAppLast + 1] = {};
};
FuncState g_func;

// The list as kept in the environment: commas turned into NUL bytes. It is
// stored on first use so that an environment that filled the slot first
// replaces it.
StrSlice FuncList() {
  StrSlice list = DynGet(kDynEnv, kEnvFuncList);
  if (list.len != 0) return list;
  StackFrame frame;
  StrSlice names = StrCopy(StrSlice(kFuncNames));
  if (!names.ok()) return StrSlice(kFuncNames);
  char* p = const_cast<char*>(names.text);
  for (uint16_t i = 0; i < names.len; i++) {
    if (p[i] == ',') p[i] = 0;
  }
  if (DynSet(kDynEnv, kEnvFuncList, names) != kOk) return StrSlice(kFuncNames);
  return DynGet(kDynEnv, kEnvFuncList);
}

}  // namespace

void FuncTableInit() { g_func = FuncState{}; }

FuncHandler FuncHandlerSet(uint16_t index, FuncHandler handler) {
  if (index == 0 || index > kFuncAppLast) return nullptr;
  FuncHandler old = g_func.handlers[index];
  g_func.handlers[index] = handler;
  return old;
}

uint16_t FuncFind(StrSlice name) {
  StrSlice list = FuncList();
  const char sep = list.text == kFuncNames ? ',' : '\0';
  uint16_t pos = ListPos(list, name, sep);
  if (pos != 0) return pos;
  StackFrame frame;
  return ListPos(list, StrCase(name, 1), sep);
}

uint16_t FuncPreEval(uint16_t index) {
  switch (index) {
    case kFuncSumLoop:
    case kFuncFields:
    case kFuncSqlChild:  // evaluates its arguments after raising the depth
      return 0;
    case kFuncCheckNum:
    case kFuncCheckText:
    case kFuncExpand:
      return 1;
    case kFuncFileRel:
      return 4;
    default:
      return kFuncMaxArgs;
  }
}

ErrCode FuncCallRun(const ParseState& st) {
  const uint16_t mark = StackMark();
  const uint16_t group_count = DynCount(kDynCallParams);
  ParseState args = ExprArgsState(st);
  uint16_t kinds[kFuncMaxArgs];
  uint16_t n = 0;
  ErrCode rc = kOk;
  const uint16_t pre = FuncPreEval(st.func);
  while (n < pre && !args.AtEnd()) {
    bool text = false;
    rc = ExprNext(&args, &text);
    if (IsError(rc)) break;
    const char esc = kArgEmpty;
    rc = DynPush(kDynCallParams, rc == kErrNullExpr ? StrSlice(&esc, 1) : StackTop());
    StackRelease(mark);
    if (rc != kOk) break;
    kinds[n++] = text ? 1 : 0;
  }
  if (!IsError(rc)) {
    FuncHandler handler = st.func <= kFuncAppLast ? g_func.handlers[st.func] : nullptr;
    if (handler == nullptr) {
      rc = kErrSyntax;
    } else {
      FuncCall call{st.func, kinds, static_cast<uint16_t>(2 * n), &args,
                    (st.kind & 1) != 0};
      rc = handler(call);
    }
  }
  // Whatever the handler left on the argument stack goes.
  IgnoreResult(DynTruncate(kDynCallParams, group_count));
  if (IsError(rc)) {
    StackRelease(mark);
    return rc;
  }
  if (StackMark() == mark) {
    // A handler that ended early without a result yields the empty value.
    ErrCode pushed = (st.kind & 1) != 0 ? StackPush(0) : FixedPush(0);
    if (pushed != kOk) return pushed;
  }
  StackMoveDown(mark, StackTop());
  return rc;
}

}  // namespace gestor
