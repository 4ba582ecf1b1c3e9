// Accept dialogs.
#include "screens/accept_dialog.h"

#include <algorithm>

#include "base/streams.h"
#include "expr/evaluator.h"
#include "expr/variables.h"
#include "platform/render.h"
#include "platform/window.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "screens/accept_def.h"
#include "screens/button_bars.h"
#include "screens/field_controls.h"
#include "screens/field_edit.h"
#include "screens/key_map.h"
#include "screens/params.h"
#include "screens/screen_def.h"
#include "screens/window_manager.h"
#include "screens/window_stack.h"
#include "screens/actions.h"

namespace gestor {
namespace {

// This bit of kSysAuxStat is set while AcceptDefaults loads fields; its earlier state is restored
// afterwards.
constexpr uint16_t kAuxStatDefaults = 64;
constexpr int16_t kMinDialogCols = 25;
// The same margin is given to the window metrics in AcceptBuild and is taken off the screen width
// when autosizing.
constexpr int16_t kLeftMargin = 2;

// The auxiliary windows built in.
constexpr StrSlice kCalculator = "Calculator";
// Opened when a field's windows entry is "Calculator", as an Accept action run through
// FieldWindows.
constexpr StrSlice kCalculatorDef =
    "Accept 'Kgs:':'26','Tot:':'26' /FD$=\"_SUM#,_TOT#\":ASSIGN$=\",_SUM#+_TOT#\":_SUM#$=\"_TOT#\""
    ":NO_EDIT$=\"_TOT#\"";
constexpr StrSlice kAddApplet = "Add_Applet";
constexpr StrSlice kAddAppletDef =
    "Accept 'Kgs:':'26':,'Tot:':'26' /ASSIGN$=\"0,_SCRF1#+_SCRF2#\":_SCRF1#$=\"_SCRF2#,_SCRF1#\""
    ":NOEDIT$=\"_SCRF2#\":WRITE$=\"_clc#=_SCRF2#\"";

// 'N' and the digits '1' to '9' are the numeric types; every other type is text, whose answers are
// right-trimmed and quoted in conditions.
bool IsTextType(char t) { return !(t == 'N' || (t >= '1' && t <= '9')); }

// The field list: the Accept text up to its first blank outside quotes.
StrSlice FieldListOf(StrSlice definition) { return AcceptDefSplit(definition).fields; }

// Sizes the dialog window to its screen: autosized (option 64) to the
// fields, at most as wide as the screen, moved left or up to stay inside
// the available area.
void DialogSize(WinHandle win, uint16_t options) {
  const ScreenDef* def = ScreenDefCurrent();
  // Nothing is resized without a current screen definition or a window.
  if (def == nullptr || win == kNoWin) return;
  const WinMetrics m = WinMetricsCurrent();
  int32_t cols = m.cols;
  int32_t rows = m.rows;
  if (options & kAcceptAutoSize) {
    cols = kMinDialogCols;
    rows = 1;
    for (uint16_t i = 0; i < def->field_count; ++i) {
      const ScreenField& f = def->fields[i];
      // The width is the furthest field end, at least 25. A field at column 6 displayed 30 wide
      // needs 36.
      if (f.column + f.display_width > cols) cols = f.column + f.display_width;
    }
    // Its title shows whole too (the frame takes a corner and a line piece
    // on each side of it, and a blank pads it each side), within the screen.
    const auto title = static_cast<int32_t>(WindowText(win).size());
    if (title != 0) cols = std::max(cols, title + kTitleFrameCells - 1 - kLeftMargin);
    const int32_t most = m.cols - kLeftMargin;
    if (cols > most) cols = most > 1 ? most : 1;
    // The height is the row of the last field, not the largest row.
    if (def->field_count != 0) rows = def->fields[def->field_count - 1].row;
  }
  const WinRect size = ContentSize(cols, rows);
  const WinRect area = AvailableArea();
  const WinRect at = WindowRect(win);
  int32_t width = size.right - size.left;
  int32_t height = size.bottom - size.top;
  const int32_t area_w = area.right - area.left;
  const int32_t area_h = area.bottom - area.top;
  // The window is cut to the available area, then shifted left or up so its far edge stays inside.
  // At x 60 and width 30 in an area ending at 80, x becomes 50.
  if (width > area_w) width = area_w;
  if (height > area_h) height = area_h;
  int32_t x = at.left;
  int32_t y = at.top;
  if (x + width > area.right) x = area.right - width;
  if (y + height > area.bottom) y = area.bottom - height;
  if (x < 1) x = 1;
  if (y < 1) y = 1;
  WindowMove(win, x, y, width, height);
}

// An answer enclosed in quotes for the values list; 163 when it holds
// both kinds.
StrSlice Quoted(StrSlice answer) {
  const bool single = StrFindChar(answer, 0, '\'', true) != kNotFound;
  const bool dbl = StrFindChar(answer, 0, '"', true) != kNotFound;
  // An answer holding both quote kinds cannot be quoted, so the error slice stops collecting.
  if (single && dbl) return StrSlice::Err(kErrData);
  // An answer holding a single quote is wrapped in double quotes, and any other in single quotes.
  // So it's becomes "it's".
  const StrSlice q = single ? StrSlice("\"") : StrSlice("'");
  return StrConcat(StrConcat(q, answer), q);
}

// Batch input: the next line of the input file _INHND names (a file
// slot; the standard streams below 3 never count), pushed; an error slice
// when there is none.
constexpr uint16_t kFirstFileSlot = 3;
constexpr uint16_t kBatchLineMax = 1024;
StrSlice BatchLine() {
  const int16_t slot = SysVarGet(kSysInHnd);
  if (slot < static_cast<int16_t>(kFirstFileSlot) || !StreamValid(static_cast<uint16_t>(slot))) {
    // kErrNoData tells AcceptRun there is no batch input and the dialog should be shown.
    return StrSlice::Err(kErrNoData);
  }
  // The line is read into a pushed 1024-byte entry, and the returned view points into it.
  if (StackPush(kBatchLineMax) != kOk) return StrSlice::Err(kErrOutOfMemory);
  char* buffer = StackTopData();
  uint16_t got = 0;
  const ErrCode rc = StreamReadLine(static_cast<uint16_t>(slot), buffer, kBatchLineMax, &got);
  // End of input also gives kErrNoData, so AcceptRun falls back to showing the dialog.
  if (rc == kErrNoData) return StrSlice::Err(kErrNoData);
  // An answer longer than a line may be is refused, never cut.
  if (rc != kOk) return StrSlice::Err(ErrFail(kModStreams, rc, StrSlice()));
  StrSlice line(buffer, got);
  while (line.len != 0 && (line[line.len - 1] == '\n' || line[line.len - 1] == '\r')) line.len--;
  return line;
}

ErrCode ProcessAccept(StrSlice definition, StrSlice caption, AcceptAnswer* answer) {
  const uint16_t mark = StackMark();
  const AcceptResult r = AcceptRun(caption, definition, true);
  if (r.status != kOk) {
    StackRelease(mark);
    // A cancel counts as success with has_values left unset. On failure everything pushed since
    // the mark is released, while successful results stay pushed.
    return r.status == kErrCancelled ? kOk : r.status;
  }
  answer->has_values = true;
  answer->values = r.values;
  answer->condition = r.condition;
  return kOk;
}

}  // namespace

void AcceptConnect(bool connect) { ServiceRegister<kSvcAcceptRun>(connect ? ProcessAccept : nullptr); }

// Each field gets its evaluated default part, or else the remembered answer at the same position,
// unquoted. Loading stops at the first field FieldPut refuses.
ErrCode AcceptDefaults(StrSlice fields) {
  StackFrame frame;
  const bool had = SysVarTest(kSysAuxStat, kAuxStatDefaults);
  SysVarSetBits(kSysAuxStat, kAuxStatDefaults, true);
  const StrSlice remembered = StrCopy(DynGet(kDynMessages, kDynSlotAcceptValues));
  const uint16_t count = ListCount(fields, ',');
  ErrCode rc = kOk;
  ListWalker walk(fields, ',');
  ListWalker before(remembered, ',');
  for (uint16_t i = 1; i <= count && rc == kOk; ++i) {
    // Each field's pushes are released before the next field is parsed.
    StackFrame step;
    const AcceptField a = AcceptFieldParse(walk.Next(), i);
    const StrSlice old = before.Next();
    StrSlice value;
    if (a.default_value.len != 0) {
      value = ExprText(a.default_value);
    } else {
      value = StrUnquote(StrTrimBlanks(old));
    }
    rc = FieldPut(kModeEditLoad, i, value);
  }
  SysVarSetBits(kSysAuxStat, kAuxStatDefaults, had);
  return rc;
}

ErrCode AcceptBuild(StrSlice caption, StrSlice definition, uint16_t options, uint32_t window,
                    AcceptHandler handler) {
  StackFrame frame;
  WinOverrideMetricsSet(kLeftMargin, 1, 2, 0);
  WinHandle win = window;
  if (win == kNoWin) {
    win = WinCreate(kWinKindDialog, 0, caption, 0, 0xFFFF, 0xFFFF, nullptr);
    if (win == kNoWin) {
      // The metrics override is reset before failing, because no window could be made.
      WinMetricsDefaults();
      return kErrWinControl;
    }
  }
  // Sized to its own fields, a dialog may take the screen's width: the
  // fields' shown widths and the window are limited by the screen's columns,
  // not by the window metrics' default.
  if (options & kAcceptAutoSize) WinOverrideSizeSet(static_cast<int16_t>(AreaColumns()), WinMetricsCurrent().rows);
  ErrCode rc = AcceptScreenBuild(definition, options);
  if (rc == kOk) {
    ScreenWindowBind();
    rc = ScreenSetWin(2);
  }
  // Defaults are loaded only after the screen is bound to its window.
  if (rc == kOk) rc = AcceptDefaults(FieldListOf(definition));
  if (rc == kOk) rc = ScreenActionSet(handler != nullptr ? handler : DefaultWindowHandler, nullptr, 0);
  if (rc == kOk) {
    DialogSize(win, options);
    OkButton(win);
  }
  if (options & kAcceptAutoSize) WinMetricsDefaults();
  SysVarSet(kSysLastKey, kKeyCodeOther);
  // Only a window made here is closed on failure; a caller's window is left open. Its screen is
  // closed first when bound to it.
  if (rc != kOk && window == kNoWin) {
    if (ScreenInstCurrent() != nullptr && ScreenInstCurrent()->window == win) IgnoreResult(ScreenClose(0xFFFF));
    WinClose(win);
  }
  return rc;
}

AcceptResult AcceptResults(StrSlice definition, uint16_t key, uint16_t instance) {
  const uint16_t mark = StackMark();
  AcceptResult out;
  out.key = key;
  // Only Enter, Tab and Ctrl+End collect answers. Any other key cancels, but the instance is still
  // closed.
  out.status = (key == kKeyCodeEnter || key == kKeyCodeTab || key == kKeyCodeCtrlEnd) ? kOk : kErrCancelled;
  IgnoreResult(DynSet(kDynMessages, kDynSlotAcceptCondition, StrSlice()));
  // Closing the instance shifts later instances down by one. So a selected instance 3, with
  // instance 2 closed, is selected again as 2.
  const uint16_t before = ScreenCounts(kCountCurrentInst);
  ScreenSelect(instance);
  StrSlice values;
  StrSlice condition;
  if (out.status == kOk) {
    const StrSlice fields = FieldListOf(definition);
    const uint16_t count = ListCount(fields, ',');
    ListWalker walk(fields, ',');
    for (uint16_t i = 1; i <= count && out.status == kOk; ++i) {
      const AcceptField a = AcceptFieldParse(walk.Next(), i);
      // The variable named by part 3 receives the answer, or the part 1 reference when part 3 is
      // empty. A field with neither is a data error.
      StrSlice b = ListItem(a.text, ':', 3);
      if (b.len == 0) b = ListItem(a.text, ':', 1);
      b = StrTrimBlanks(b);
      if (b.len == 0) {
        out.status = kErrData;
        break;
      }
      ParseState st = ExprStateOver(ExprPrepare(b));
      // Only the first token is read. A lone variable with nothing after it can be assigned to,
      // and an odd operand kind marks a text value.
      ExprToken(&st);
      if (IsError(st.status)) {
        out.status = st.status;
        break;
      }
      const bool plain_var = st.op == kOpNone && st.AtEnd() &&
                             (st.kind == kOpdIntVar || st.kind == kOpdTextVar || st.kind == kOpdNumVar);
      const bool is_text = (st.kind & 1) != 0;
      StrSlice answer = FieldText(i, kRegionCurrent);
      if (!answer.ok()) {
        out.status = StrErr(answer);
        break;
      }
      // Part 5 is always assigned when present; otherwise the part 3/1 text is assigned only when
      // it is a lone variable.
      const StrSlice target = a.target2.len != 0 ? a.target2 : (plain_var ? b : StrSlice());
      if (target.len != 0) {
        const ErrCode rc = VarAssignText(target, answer, is_text);
        if (IsError(rc)) {
          out.status = rc;
          break;
        }
      }
      if (is_text || IsTextType(a.type)) answer = StrTrimBlanks(answer, kTrimRight);
      const StrSlice quoted = Quoted(answer);
      if (!quoted.ok()) {
        out.status = StrErr(quoted);
        break;
      }
      values = StrJoin(values, ",", quoted);
      const StrSlice trimmed = StrTrimBlanks(answer);
      // A reference followed by an operator adds the text plus the trimmed answer to the
      // condition, joined with "&&". For example "CODE>=" with answer " 12 " adds "CODE>=12".
      if (st.op != kOpNone && trimmed.len != 0) {
        const StrSlice part =
            StrConcat(b, IsTextType(a.type) ? Quoted(StrTrimBlanks(answer, kTrimRight)) : trimmed);
        condition = StrJoin(condition, "&&", part);
      }
    }
  }
  IgnoreResult(ScreenClose(instance));
  if (before != kNoScreen && before != instance) {
    ScreenSelect(before < instance ? before : static_cast<uint16_t>(before - 1));
  }
  // Ctrl+End is reported, and left in kSysLastKey, as Enter.
  if (out.key == kKeyCodeCtrlEnd) {
    out.key = kKeyCodeEnter;
    SysVarSet(kSysLastKey, kKeyCodeEnter);
  }
  if (out.status == kOk) {
    IgnoreResult(DynSet(kDynMessages, kDynSlotAcceptValues, values));
    IgnoreResult(DynSet(kDynMessages, kDynSlotAcceptCondition, condition));
    StrSlice kept[] = {values, condition};
    // On success both texts are stored for the next defaults and moved down to the mark, so they
    // outlive the release of the work above it.
    IgnoreResult(StackMoveDownMany(mark, {&kept[0], &kept[1]}));
    out.values = kept[0];
    out.condition = kept[1];
  } else {
    StackRelease(mark);
  }
  return out;
}

AcceptResult AcceptRun(StrSlice caption, StrSlice definition, bool collect) {
  const WinHandle top = WinTop();
  const int16_t edited = SysVarGet(kSysCurEdFld);
  AcceptResult out;
  {
    // When kSysInHnd names an open file, its next line is the whole answer and no dialog is shown.
    StackFrame frame;
    const StrSlice line = BatchLine();
    if (line.ok()) {
      out.values = frame.Return(line);
      return out;
    }
    if (StrErr(line) != kErrNoData) {
      out.status = StrErr(line);   // an input line that cannot be taken whole
      return out;
    }
  }
  // The dialog is always autosized in a new window with the default handler.
  out.status = AcceptBuild(caption, definition, kAcceptAutoSize, kNoWin, nullptr);
  if (out.status != kOk) {
    SysVarSet(kSysCurEdFld, edited);
    return out;
  }
  const uint16_t instance = ScreenCounts(kCountCurrentInst);
  const WinHandle win = WinTop();
  WinShow(0xFFFF);
  IgnoreResult(RunLoop(win));
  if (WindowExists(win) && WinSlotOf(win) != nullptr) {
    // The input ran out with the dialog still open: a cancel.
    SysVarSet(kSysLastKey, kKeyCodeEscape);
    WinClose(win);
  }
  if (top != kNoWin && WindowExists(top)) {
    WindowEnable(top, true);
    WindowFocusSet(top);
  }
  // The key that ended the loop is read from kSysLastKey.
  out.key = static_cast<uint16_t>(SysVarGet(kSysLastKey));
  // When collect is false and the key is Enter, the instance is left open and no answers are
  // gathered here.
  if (collect || out.key != kKeyCodeEnter) out = AcceptResults(definition, out.key, instance);
  SysVarSet(kSysCurEdFld, edited);
  return out;
}

AcceptResult AcceptAskThen(StrSlice caption, StrSlice definition, AcceptContinuation then) {
  AcceptResult r = AcceptRun(caption, definition, false);
  // After an OK or a cancel the definition is pushed onto kDynScreenStack, and the continuation
  // gets the key. Its status is merged in through CodeOr.
  if (r.status == kOk || r.status == kErrCancelled) {
    const ErrCode rc = DynPush(kDynScreenStack, definition);
    if (rc != kOk) {
      r.status = rc;
    } else if (then != nullptr) {
      r.status = CodeOr(r.status, then(r.key));
    }
  }
  return r;
}

AcceptResult AcceptCollect(StrSlice definition) {
  // Answers are gathered from the instance after the current one, ended by the last key pressed.
  const uint16_t next = static_cast<uint16_t>(ScreenCounts(kCountCurrentInst) + 1);
  return AcceptResults(definition, static_cast<uint16_t>(SysVarGet(kSysLastKey)), next);
}

ErrCode CheckListEdit(StrSlice caption, StrSlice labels, uint16_t var) {
  StackFrame frame;
  const uint16_t count = ListCount(labels, ',');
  if (labels.len == 0 || count == 0) return kErrCancelled;
  const auto bits = static_cast<uint16_t>(SysVarGet(var));
  StrSlice definition;
  ListWalker walk(labels, ',');
  for (uint16_t i = 1; i <= count; ++i) {
    const StrSlice label = StrUnquote(StrTrimBlanks(walk.Next()));
    // Each label becomes a one-wide 'L' field whose default is bit i-1 of the variable. Labels
    // "A,B" with value 2 give "'A:':'L1'::0,'B:':'L1'::1".
    const StrSlice field = StrFormat(static_cast<uint16_t>(label.len + 16), "'%s:':'L1'::%s",
                                     StrCString(label), (bits >> (i - 1)) & 1 ? "1" : "0");
    definition = StrJoin(definition, ",", field);
  }
  if (!definition.ok()) return StrErr(definition);
  const AcceptResult r = AcceptAsk(caption, definition);
  if (r.status != kOk) return r.status;
  ListWalker values(r.values, ',');
  for (uint16_t i = 1; i <= count; ++i) {
    // Each answer that is not 0 sets its bit and every other answer clears it. Only bits of the
    // first count labels change.
    const bool on = StrToInt(StrUnquote(StrTrimBlanks(values.Next()))) != 0;
    SysVarSetBits(var, static_cast<uint16_t>(1u << (i - 1)), on);
  }
  return kOk;
}

ErrCode FieldWindows() {
  const ScreenInstance* inst = ScreenInstCurrent();
  const ScreenDef* def = ScreenDefCurrent();
  if (inst == nullptr || def == nullptr) return kErrScreenStruct;
  const uint16_t c = inst->current_field;
  // The current field is recorded even when no window is opened.
  SysVarSet(kSysCurEdFld, c);
  if (c == 0 || c > def->field_count) return kOk;
  StackFrame frame;
  const StrSlice windows = StrCopy(def->At(def->fields[c - 1].windows));
  const StrSlice help = StrCopy(ParamCurrent(kParHelp, kParamAll));
  const uint16_t entries = windows.len != 0 ? ListCount(windows, ';') : 0;
  const uint16_t with_help = help.len != 0 ? 1 : 0;
  // The list (help first, then the entries' titles) is not offered for a
  // choice: one entry is taken, several take none.
  const uint16_t choice = entries + with_help == 1 ? 1 : 0;
  if (choice == 0) return kOk;
  StrSlice call;
  if (with_help != 0) {
    // A help list of several items gets the field number as two digits, so "CUST,X" with field 3
    // gives "CUST,X03". A single item gets ",3".
    const StrSlice page = ListCount(help, ',') > 1 ? StrFormat(static_cast<uint16_t>(help.len + 4), "%s%02u",
                                                                StrCString(help), c)
                                                  : StrFormat(static_cast<uint16_t>(help.len + 8), "%s,%u",
                                                                StrCString(help), c);
    call = StrConcat("Help ", page);
  } else {
    const StrSlice entry = StrTrimBlanks(ListItem(windows, ';', choice));
    if (StrEq(entry, kCalculator)) {
      call = kCalculatorDef;
    } else if (StrEq(entry, kAddApplet)) {
      call = kAddAppletDef;
    } else {
      call = entry;
      // An entry that is no known action is run as "MantMain" with the entry as its argument.
      if (ActionNumberOf(ActionParse(entry).code) == 0) call = StrConcat("MantMain ", entry);
    }
  }
  if (!call.ok()) return StrErr(call);
  const ParsedAction action = ActionParse(call);
  const uint16_t verb = ActionNumberOf(action.code);
  // Any action other than an Accept is run as it stands and its status returned.
  if (verb != kActAccept && verb != kActAcceptRun) return ActionRun(call);
  const AcceptResult r = AcceptAsk(StrSlice(), action.args);
  if (r.status != kOk || r.values.len == 0) return r.status == kErrCancelled ? kOk : r.status;
  const uint16_t last = ListCount(r.values, ',');
  // The last answer of the dialog is loaded into the current field.
  const StrSlice value = StrUnquote(StrTrimBlanks(ListItem(r.values, ',', last)));
  return FieldPut(kModeEditLoad, c, value);
}

}  // namespace gestor
