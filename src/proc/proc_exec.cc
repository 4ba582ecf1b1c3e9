// The procedure executor: ProcRun (load, find the entry, run, unload,
// local scope), ProcExec (the run loop, commands, clean-up, the report of a
// failure) and ProcStep (the statements of the flow language).
#include "proc/proc_exec.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "data/data_file.h"
#include "data/dictionary.h"
#include "base/streams.h"
#include "expr/bracket.h"
#include "expr/builtins.h"
#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/prepared.h"
#include "expr/variables.h"
#include "proc/proc_loader.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/interrupt.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "platform/win_metrics.h"

namespace gestor {

namespace {

// StrStack entries a step may need; below that the user is warned.
constexpr uint16_t kStepRoom = 36;

// The arguments of the running call on the argument stack (group 35): the
// count below them and, when a CALL gave them, their kinds.
struct CallArgs {
  uint16_t base = 0;
  uint16_t count = 0;
  uint16_t kinds[kCommandMaxArgs] = {};
};

// What the executor keeps of a statement of a loaded procedure once it has
// run: its text (a view into the procedure's block, which lives as long as
// the load) and, for a text without bracket references, its prepared form.
struct StatementMemo {
  bool known = false;
  bool brackets = false;   // the text holds "]": expanded on every run
  StrSlice text;
  ExprProgramRef form;     // null: evaluated by its text
};

// The memos of one loaded procedure, by statement index.
struct StatementForms {
  uint32_t serial = 0;   // the procedure's (Procedure::serial)
  std::vector<StatementMemo> statements;
};

// Procedures whose forms are kept; a run of more drops the oldest table.
constexpr size_t kFormTables = 16;

struct ProcState {
  CommandHandler handlers[kCommandHandlers] = {};
  CallArgs args;
  bool last_is_number = false;   // kind of the last expression statement's value
  std::vector<StatementForms> tables;   // the newest last
};
ProcState g_proc;

StrSlice KeywordOf(uint16_t opcode) {
  return opcode == kOpExpr ? StrSlice() : ListItem(kProcKeywords, ',', opcode);
}

// One line of the statement trace: number, tab, keyword, blank, text.
void Trace(const Procedure& proc, uint16_t i) {
  if (!SysVarTest(kSysTrace, kTraceProcs)) return;
  StackFrame frame;
  StrSlice line = StrFormat(16, "%u\t", static_cast<unsigned>(i + 1));
  line = StrConcat(StrConcat(StrConcat(line, KeywordOf(proc.statements[i].opcode)), " "),
                   ProcText(proc, i));
  line = StrConcat(line, "\r\n");
  if (line.ok()) IgnoreResult(WriteFileText(kTraceFile, kWriteAppend, line));
}

// The forms table of `proc`, made when it has none.
StatementForms* FormsOf(const Procedure& proc) {
  std::vector<StatementForms>& tables = g_proc.tables;
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
    if (it->serial == proc.serial) return &*it;
  }
  if (tables.size() >= kFormTables) tables.erase(tables.begin());
  StatementForms& t = tables.emplace_back();
  t.serial = proc.serial;
  t.statements.resize(proc.count);
  return &t;
}

// Drops the forms of the procedure in `slot` (it is being unloaded).
void FormsDrop(uint16_t slot) {
  const Procedure* p = ProcAt(slot);
  if (p == nullptr) return;
  std::erase_if(g_proc.tables, [p](const StatementForms& t) { return t.serial == p->serial; });
}

// What a statement's expression is evaluated from: its text with the
// bracket references replaced, and the prepared form of that text when
// the statement keeps one. A text without any "]" has no references and is
// used as it stands; only such a text keeps its form.
struct StatementExpr {
  StrSlice text;
  ExprProgramRef form;   // held: the statement may run procedures that drop the table
};

StatementExpr ExpressionOf(const Procedure& proc, uint16_t i) {
  // Looked up each time: a statement may run another procedure, which can
  // add a table and move this one.
  StatementMemo& memo = FormsOf(proc)->statements[i];
  if (!memo.known) {
    memo.text = ProcText(proc, i);
    memo.brackets = std::memchr(memo.text.text, ']', memo.text.len) != nullptr;
    if (!memo.brackets) {
      // A form whose preparation ran out of string-stack room is not kept,
      // nor is any while the cache is off.
      ExprProgramRef made = ExprPrepared(memo.text);
      if (made && made->Lasting()) memo.form = made;
    }
    memo.known = true;
  }
  if (memo.brackets) return StatementExpr{BracketExpand(memo.text, kBracketInQuotes), ExprProgramRef()};
  return StatementExpr{memo.text, memo.form};
}

// A condition: the expanded text's truth; 0 and *truth, or the error.
ErrCode Condition(const Procedure& proc, uint16_t i, bool* truth) {
  StackFrame frame;
  const StatementExpr expr = ExpressionOf(proc, i);
  if (!expr.text.ok()) return StrErr(expr.text);
  const ErrCode rc = expr.form ? ExprTruthForm(expr.form.get(), expr.text) : ExprTruth(expr.text);
  if (rc >= kErrCancelled) return rc;
  *truth = rc == 1;
  return kOk;
}

// The value of the last expression statement (the newest entry the run
// left) goes to the return value group; a number as its decimal text, since
// the group holds texts.
ErrCode ReturnValue(uint16_t flags, uint16_t run_mark) {
  if ((flags & kRunReturn) == 0) return kOk;
  if (StackMark() <= run_mark) return DynPush(kDynReturnValue, StrSlice());
  StackFrame frame;
  const StrSlice value = g_proc.last_is_number
                             ? FixedToText(FixedOf(StackTop()), SysVarGet(kSysPrecis))
                             : StackTop();
  return value.ok() ? DynPush(kDynReturnValue, value) : StrErr(value);
}

// LOCALVARS: the last name takes the last argument of the call; names left
// without an argument get the empty value.
ErrCode LocalVars(StrSlice names) {
  StackFrame frame;
  // The names in order, read once, then taken from the last.
  std::vector<StrSlice> list;
  ListWalker walk(names, ',');
  for (uint16_t k = names.len == 0 ? 0 : ListCount(names, ','); k > 0; k--) list.push_back(walk.Next());
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const StrSlice name = StrTrimBlanks(*it);
    const int16_t kind = VarKindOf(name);
    if (kind != kKindInt && kind != kKindNum && kind != kKindText) {
      return ErrFail(kModExecRunTime, kErrTypes, name);
    }
    CallArgs& args = g_proc.args;
    const uint16_t have = DynCount(kDynCallParams);
    ErrCode rc;
    if (have > args.base) {
      const uint16_t pos = static_cast<uint16_t>(have - args.base - 1);
      const bool number_arg = pos < args.count && args.kinds[pos] == 0;
      StrSlice value = DynPopParam();
      if (!value.ok()) return StrErr(value);
      if (number_arg && kind == kKindText) {
        // A number given to a text variable arrives as its decimal text.
        rc = VarAssignText(name, FixedToText(FixedOf(value), SysVarGet(kSysPrecis)), true);
      } else if (!number_arg && pos < args.count && kind != kKindText) {
        rc = VarAssignText(name, value, false);
      } else {
        rc = StackPushCopy(value);
        if (rc == kOk) rc = VarAssign(name);
      }
    } else {
      rc = StackPush(0);
      if (rc == kOk) rc = VarAssign(name);
    }
    if (IsError(rc)) return rc;
  }
  return kOk;
}

// The element of a CALL naming an entry or a file: its value when it is a
// text, else the element as written. A failed evaluation leaves no trace.
StrSlice CallName(StrSlice element) {
  element = StrTrimBlanks(element);
  if (element.len == 0) return element;
  const PendingError pending = ErrPending();
  const StrSlice incidents = StrCopy(IncidentText());
  const EvalResult r = ExprEval(element);
  if (r.IsText()) return StackTop();
  if (IsError(r.code)) {
    ErrNote(2, pending.module, pending.code, 0);
    IgnoreResult(IncidentAdd(kOk, incidents, 0));
  }
  return element;
}

ErrCode RunCall(StrSlice entry, StrSlice file, uint16_t flags, const CallArgs& args);

// Executes statement `i`, `st` (the index already past it).
ErrCode Execute(uint16_t slot, uint16_t i, const ProcStatement& st) {
  Procedure* p = ProcAt(slot);
  bool truth = true;
  ErrCode rc = kOk;
  switch (st.opcode) {
    case kOpExpr: {
      // The value stays on the stack: it may become the return value.
      const StatementExpr expr = ExpressionOf(*p, i);
      if (!expr.text.ok()) return StrErr(expr.text);
      const EvalResult r = expr.form ? ExprEvalForm(expr.form.get(), expr.text) : ExprEval(expr.text);
      if (IsError(r.code)) return r.code;
      g_proc.last_is_number = !r.IsText();
      return kOk;
    }
    case kOpGoto:
      p->index = st.arg;
      return kOk;
    case kOpGosub:
      if (p->depth >= kProcReturnDepth) return ErrFail(kModExecRunTime, kErrPrcStack, "GOSUB");
      p->return_stack[p->depth++] = p->index;
      p->index = st.arg;
      return kOk;
    case kOpCall: {
      StackFrame frame;
      const StrSlice expanded = BracketExpand(ProcText(*p, i), kBracketInQuotes);
      return expanded.ok() ? ProcCall(expanded) : StrErr(expanded);
    }
    case kOpReturn:
      if (p->depth != 0) p->index = p->return_stack[--p->depth];
      return kOk;
    case kOpLoop:
    case kOpElse:
      p->index = st.arg;
      return kOk;
    case kOpLoopWhile:
    case kOpLoopUntil:
    case kOpIf:
    case kOpIfTrue:
    case kOpDoWhile:
    case kOpIfFalse:
    case kOpDoUntil: {
      rc = Condition(*p, i, &truth);
      if (rc != kOk) return rc;
      // Loop closers jump back to their opener; openers jump past their block.
      const bool jump_when = st.opcode == kOpLoopWhile || st.opcode == kOpIfFalse ||
                             st.opcode == kOpDoUntil;
      if (truth == jump_when) ProcAt(slot)->index = st.arg;
      return kOk;
    }
    case kOpLocalVars:
      return LocalVars(ProcText(*p, i));
    default:   // ENDIF, DO
      return kOk;
  }
}

// Runs statements from the current index until the end, END or a command
// (whose opcode is returned, the index left on it) or an error.
uint16_t ProcStep(uint16_t slot, uint16_t flags, uint16_t run_mark) {
  const uint16_t mark = StackMark();
  for (;;) {
    Procedure* p = ProcAt(slot);
    if (p->index >= p->count) {
      const ErrCode rc = ReturnValue(flags, run_mark);
      StackRelease(mark);
      return rc != kOk ? rc : ErrCode{kOpEnd};
    }
    if (StackRoom(kStepRoom) != kOk) AssertFail(0, "Out of Memory");
    const uint16_t i = p->index;
    const ProcStatement st = p->statements[i];
    p->current = i;
    Trace(*p, i);
    const bool ends = st.opcode == kOpEnd || (st.opcode == kOpReturn && p->depth == 0);
    const ErrCode pushed = ends ? ReturnValue(flags, run_mark) : kOk;
    StackRelease(mark);
    if (pushed != kOk) return pushed;
    if (ends) return kOpEnd;
    if (st.opcode >= kOpEnd) return st.opcode;
    // A loop that never ends is stopped with Ctrl+C, and a run that is
    // ending stops every procedure.
    ErrCode rc = StopCheck();
    if (rc != kOk) {
      ProcAt(slot)->status = rc;
      return rc;
    }
    p->index = static_cast<uint16_t>(i + 1);
    rc = Execute(slot, i, st);
    if (rc > kErrIncidents) {
      ProcAt(slot)->status = rc;
      return rc;
    }
  }
}

// A command statement: its arguments evaluated and handed to the first
// registered handler.
ErrCode RunCommand(uint16_t slot, uint16_t opcode) {
  StackFrame frame;
  Procedure* p = ProcAt(slot);
  p->index = static_cast<uint16_t>(p->current + 1);
  const StrSlice text = BracketExpand(ProcText(*p, p->current), kBracketInQuotes);
  if (!text.ok()) return StrErr(text);
  const uint16_t n = text.len == 0 ? 0 : ListCount(text, ',');
  if (n > kCommandMaxArgs) return ErrFail(kModExecRunTime, kErrSyntax, KeywordOf(opcode));
  const uint16_t base = DynCount(kDynCallParams);
  uint16_t kinds[kCommandMaxArgs];
  int16_t ints[kCommandMaxArgs];
  StrSlice texts[kCommandMaxArgs];
  ErrCode rc = kOk;
  ListWalker walk(text, ',');
  for (uint16_t k = 0; k < n && rc == kOk; k++) {
    const uint16_t mark = StackMark();
    const EvalResult r = ExprEval(walk.Next());
    rc = r.code;
    if (IsError(rc)) break;
    kinds[k] = r.IsText() ? 1 : 0;
    rc = DynPush(kDynCallParams, StackTop());
    StackRelease(mark);
  }
  for (uint16_t k = n; k-- > 0 && rc == kOk;) {
    const StrSlice value = DynPopCopy(kDynCallParams);
    if (!value.ok()) {
      rc = StrErr(value);
    } else if (kinds[k] == 1) {
      ints[k] = 0;
      texts[k] = value;
    } else {
      const FixedNum v = FixedOf(value);
      ints[k] = static_cast<int16_t>(FixedDiv(FixedRound(v, SysVarGet(kSysPrecis), 0), PrecisScale()));
      texts[k] = FixedToText(v, SysVarGet(kSysPrecis));
    }
  }
  IgnoreResult(DynTruncate(kDynCallParams, base));
  if (rc != kOk) return rc;
  for (CommandHandler handler : g_proc.handlers) {
    if (handler != nullptr) return handler(opcode, n, kinds, ints, texts);
  }
  return ErrFail(kModExecRunTime, kErrFeatureRemoved, KeywordOf(opcode));
}

// Data files added during a run are released by a service this system does
// not have.
ErrCode TempStructRelease() { return ErrFail(kModMemAcums, kErrFeatureRemoved, "TempStruct"); }

ErrCode RunBody(StrSlice entry, StrSlice file, uint16_t flags) {
  const VarMark scope = VarSnapshot();
  uint16_t loaded = kProcNoSlot;
  if (file.len != 0) {
    const ErrCode rc = ProcLoad(file, &loaded);
    if (rc != kOk) return rc;
  } else if (entry.len == 0) {
    return ErrFail(kModExecRunTime, kErrSyntax, StrSlice());
  }
  uint16_t slot = kProcNoSlot;
  uint16_t start = 0;
  if (entry.len != 0) {
    for (uint16_t s = ProcCount(); s-- > 0 && slot == kProcNoSlot;) {
      start = ProcEntryStart(*ProcAt(s), entry);
      if (start != kProcNoSlot) slot = s;
    }
  } else {
    slot = loaded;
  }
  ErrCode rc;
  if (slot == kProcNoSlot) {
    rc = ErrFail(kModExecRunTime, kErrSyntax, entry);
  } else {
    // An entry of a procedure that is itself running gets its own run
    // state; the outer run goes on where it was.
    Procedure saved = *ProcAt(slot);
    uint16_t returns[kProcReturnDepth];
    std::memcpy(returns, saved.return_stack, sizeof returns);
    ProcAt(slot)->start = start;
    rc = ProcExec(slot, static_cast<uint16_t>((flags & ~kRunLocal) | (entry.len == 0 ? kRunLocal : 0)));
    Procedure* p = ProcAt(slot);
    p->index = saved.index;
    p->current = saved.current;
    p->depth = saved.depth;
    p->start = saved.start;
    std::memcpy(p->return_stack, returns, sizeof returns);
  }
  if (loaded != kProcNoSlot) {
    FormsDrop(loaded);
    rc = CodeOr(rc, ProcUnload(loaded));
  }
  if (flags & kRunLocal) IgnoreResult(VarRestore(scope));
  return rc;
}

ErrCode RunCall(StrSlice entry, StrSlice file, uint16_t flags, const CallArgs& args) {
  const CallArgs outer = g_proc.args;
  const bool outer_number = g_proc.last_is_number;
  g_proc.args = args;
  const ErrCode rc = RunBody(entry, file, flags);
  g_proc.args = outer;
  g_proc.last_is_number = outer_number;
  return rc;
}

}  // namespace

void ProcRunnerRegister() { HookRegister<kHookProcRun>(&ProcRun); }

void ProcInit() {
  g_proc = ProcState();
  ProcRunnerRegister();
}

void ProcDone() { g_proc.tables.clear(); }

CommandHandler CommandHandlerSet(uint16_t n, CommandHandler handler) {
  assert(n < kCommandHandlers);
  const CommandHandler old = g_proc.handlers[n];
  g_proc.handlers[n] = handler;
  return old;
}

ErrCode ProcRun(StrSlice entry, StrSlice file, uint16_t flags) {
  CallArgs args;
  args.base = DynCount(kDynCallParams);   // the caller's pending arguments are not ours
  return RunCall(entry, file, flags, args);
}

ErrCode ProcExec(uint16_t slot, uint16_t flags) {
  Procedure* p = ProcAt(slot);
  if (p == nullptr) return ErrFail(kModExecRunTime, kErrStructMem, StrSlice());
  const uint16_t run_mark = StackMark();
  const uint16_t sets = OpenFileSetDepth();
  const uint8_t files = FileCount();
  p->index = p->start;
  p->depth = 0;
  p->status = 0;
  ErrCode rc = kOk;
  LongOperation running;
  for (;;) {
    ErrPendingClear();
    const uint16_t op = ProcStep(slot, flags, run_mark);
    if (op > kErrIncidents) {
      rc = op;
      break;
    }
    if (op < kOpFirstCommand) break;
    rc = RunCommand(slot, op);
    if (rc != kOk) break;
  }
  if ((flags & kRunLocal) && rc <= kErrTypes) {
    while (OpenFileSetDepth() > sets && OpenFileSet("RESTORE") == kOk) {
    }
    if (FileCount() > files) rc = CodeOr(rc, TempStructRelease());
    WinMetricsDefaults();
  }
  if (rc != kOk) {
    p = ProcAt(slot);
    p->status = rc;
    // The run's failure is the procedure module's, whichever layer noted it.
    if (IsError(rc)) ErrNote(2, kModMemAcums, rc, 0);
  }
  if (rc != kOk && p->current < p->count) {
    StackFrame frame;
    const uint16_t i = p->current;
    const StrSlice line = StrFormat(32, "Line: %u (+ remmarks):\r\n", static_cast<unsigned>(i + 1));
    IgnoreResult(IncidentAdd(rc,
                StrConcat(StrConcat(StrConcat(line, KeywordOf(p->statements[i].opcode)), " "),
                          ProcText(*p, i)),
                1));
  }
  StackRelease(run_mark);
  return rc;
}

ErrCode ProcCall(StrSlice text) {
  StackFrame frame;
  text = StrTrimBlanks(text);
  const uint16_t blank = StrFindChar(text, 0, ' ', false);
  const StrSlice head = blank == kNotFound ? text : StrSub(text, 0, blank);
  const StrSlice tail = blank == kNotFound ? StrSlice() : StrSub(text, static_cast<int16_t>(blank));
  const StrSlice arg_text = StrInner(tail, '(', false);
  const uint16_t flags = ListCount(head, ',') < 3
                             ? kRunLocal
                             : static_cast<uint16_t>(ExprInt(ListItem(head, ',', 3)) & 0xFF);
  CallArgs args;
  args.base = DynCount(kDynCallParams);
  ErrCode rc = kOk;
  if (StrTrimBlanks(arg_text).len != 0) {
    const StrSlice prepared = ExprPrepare(arg_text);
    if (!prepared.ok()) return StrErr(prepared);
    ParseState st = ExprStateOver(prepared);
    while (!st.AtEnd() && rc == kOk) {
      if (args.count >= kCommandMaxArgs) {
        rc = ErrFail(kModExecRunTime, kErrSyntax, "CALL");
        break;
      }
      const uint16_t mark = StackMark();
      bool is_text = false;
      rc = ExprNext(&st, &is_text);
      if (IsError(rc)) break;
      const char esc = kDynEmptyParam;
      rc = DynPush(kDynCallParams, rc == kErrNullExpr ? StrSlice(&esc, 1) : StackTop());
      StackRelease(mark);
      args.kinds[args.count++] = is_text ? 1 : 0;
    }
  }
  if (rc == kOk) {
    const StrSlice entry = CallName(ListItem(head, ',', 1));
    const StrSlice file = CallName(ListItem(head, ',', 2));
    rc = RunCall(entry, file, flags, args);
    if (rc == kOk && DynCount(kDynCallParams) != args.base) {
      rc = ErrFail(kModExecRunTime, kErrSyntax, "LOCALVARS");
    }
  }
  IgnoreResult(DynTruncate(kDynCallParams, args.base));
  return rc;
}

ErrCode ProcessChild(StrSlice) { return ErrFail(kModExecRunTime, kErrFeatureRemoved, "ProcessChild"); }

}  // namespace gestor
