// Report engine: template lines, segments, details, breaks and page overflow.
#include "output/report_engine.h"

#include <cassert>
#include <cstdint>

#include "data/dictionary.h"
#include "data/relations.h"
#include "base/record_actions.h"
#include "base/streams.h"
#include "data/data_file.h"
#include "expr/bracket.h"
#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/formats.h"
#include "expr/variables.h"
#include "output/report_progress.h"
#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

namespace {

// The marker bytes that ReportLineParse searches a line body for; the first one found ends the
// layout.
constexpr StrSlice kMarkers = "\x17\x18\x19";
// The accumulator array: PrintSegment adds each numeric segment value into element TOTALBASE% plus
// the segment index.
constexpr StrSlice kAccumArray = "_#(";
// The BRKEND$ value used when a line has none; ReportDetails fills its "[$]" from st->break_key
// through BracketDollar.
constexpr StrSlice kDefaultBrkEnd = "(KEY$()>'[$]~')";
// The ATEND$ value used only when the _UPSTAT bit kUpStatNoRange is set (see ReportOption).
constexpr StrSlice kDefaultAtEnd = "StatMove('NEXT')==0";
constexpr uint16_t kUpStatNoRange = 4;   // _UPSTAT: the run starts at the current record
constexpr int kFooterRoom = 2;           // details end this many lines above a page-end line
constexpr int kBottomRoom = 3;           // ... or above the page length
constexpr int64_t kUnpaged = INT64_MAX;  // the last usable line without paging
constexpr uint16_t kSlotLimitsCondition = 1;   // group 9: the last dialog's condition
// The size of the buffer that ReportNextRecord reads one text-input line into.
constexpr uint16_t kInputLineMax = 1024;

// The template line at `index`, copied onto StrStack: a view into group 8
// would move as soon as an expression changes any DynStrings group.
StrSlice LineText(uint16_t index) { return StrCopy(DynGet(kDynProcTables, index)); }

// The NN field, the first two characters of a template line; PlaceLine uses the previous line's NN
// to turn a relative line into a distance.
uint16_t LineNN(uint16_t index) {
  const StrSlice line = DynGet(kDynProcTables, index);
  StackFrame frame;
  return static_cast<uint16_t>(StrToInt(StrSub(line, 0, 2)));
}

// Keeps only the first error in st->status, so later errors are returned but never overwrite it;
// returning rc lets callers write "return Fail(st, rc)".
ErrCode Fail(ReportState* st, ErrCode rc) {
  if (st->status == kOk) st->status = rc;
  return rc;
}

// Rounds the fixed-point result to 0 decimals at the current precision, then divides by the scale;
// empty text or a failed evaluation gives 0, so an unset option reads as 0.
int32_t EvalInt(StrSlice text) {
  StackFrame frame;
  if (text.len == 0) return 0;
  if (ExprEval(text).code != kOk) return 0;
  const int precis = SysVarGet(kSysPrecis);
  return static_cast<int32_t>(FixedRound(FixedOf(StackTop()), precis, 0) / PrecisScale());
}

// A device step of 0 is taken as 1, so line advances never stall.
uint16_t Step(const ReportState& st) { return st.device->step != 0 ? st.device->step : 1; }

// "a&&b" with each side in parentheses; either side alone when the other
// is empty. Pushed.
StrSlice JoinAnd(StrSlice a, StrSlice b) {
  // Either branch returns a fresh copy on StrStack, so the caller gets a pushed string even when
  // one side is empty.
  if (a.len == 0) return StrCopy(b);
  if (b.len == 0) return StrCopy(a);
  StackFrame frame;
  return frame.Return(StrConcat(StrConcat(StrWrap(a, '('), "&&"), StrWrap(b, '(')));
}

// Places the current line: target and column, and whether a conditional
// line is skipped. Gives true when the line applies.
bool PlaceLine(ReportState* st) {
  StackFrame frame;
  const ReportLine line = ReportLineParse(LineText(st->current));
  // Drops the previous line's marker flags but keeps the high byte and the detail and overflow
  // flags, which last beyond one line.
  st->flags &= kRepKeptOnPlace;
  st->column = line.column;
  st->target = line.nn;
  const bool conditional = line.nn == 0;
  const bool relative = !conditional && (line.marker_flags & kRepRelative) != 0;
  if (conditional) {
    // A failed condition is recorded in status and the line is skipped, because its truth is not
    // 1.
    const ErrCode truth = ExprTruth(line.condition);
    if (IsError(truth)) IgnoreResult(Fail(st, truth));
    if (truth != 1) return false;
  }
  if (relative || conditional) {
    const DeviceCtl& dev = *st->device;
    const int e = dev.column == 1 ? Step(*st) : 0;
    // On the first template line the previous NN is 0, so a relative line's NN counts from the
    // device line itself.
    const int previous = st->current > st->first ? LineNN(static_cast<uint16_t>(st->current - 1)) : 0;
    const int advance = relative ? line.nn - previous : Step(*st);
    const int64_t target = advance + static_cast<int64_t>(dev.line) - e;
    st->target = target < 1 ? 1 : static_cast<uint32_t>(target);
  }
  // Marker flags are added only here, so a skipped conditional line leaves them cleared.
  st->flags |= line.marker_flags;
  return true;
}

// Moves on to the next line that applies, wrapping to the first line
// during an overflow.
void NextLine(ReportState* st) {
  // Steps past conditional lines whose condition is false, stopping at the first line that
  // applies, on an error, or at the end.
  for (;;) {
    st->current++;
    if (st->current >= st->last) {
      // Outside an overflow, running past `last` sets kRepEnd and leaves current == last. During
      // an overflow it wraps to `first`, so the page headers print; OverflowStep notices the wrap
      // because current goes down.
      if ((st->flags & kRepOverflow) == 0) {
        st->flags |= kRepEnd;
        return;
      }
      st->current = st->first;
    }
    if (PlaceLine(st) || st->status != kOk) return;
  }
}

// The last page line usable by details (beyond any line without paging).
int64_t LastUsableLine(const ReportState& st) {
  const DeviceCtl& dev = *st.device;
  StackFrame frame;
  // MAXLINE% comes first, and a negative value counts back from the page length: -4 on a 66-line
  // device gives 62.
  int max = EvalInt(ReportOption(st, kOptMaxLine, false));
  if (max < 0) max += dev.lines;
  if (max != 0) return max;
  // Only page-end lines below the current line count; the first one found gives its NN minus
  // kFooterRoom.
  for (uint16_t i = static_cast<uint16_t>(st.current + 1); i < st.last; i++) {
    StackFrame line_frame;
    const ReportLine line = ReportLineParse(LineText(i));
    if ((line.marker_flags & kRepPageEnd) != 0) return line.nn - kFooterRoom;
  }
  // With no page-end line the limit is the page length minus kBottomRoom, or kUnpaged when the
  // device has no page length.
  return dev.lines == 0 ? kUnpaged : dev.lines - kBottomRoom;
}

// The line's LINESTEP% when positive, else the device step; ReportDetails adds it to the target
// before printing the next record.
uint16_t LineStep(const ReportState& st) {
  StackFrame frame;
  const int step = EvalInt(ReportOption(st, kOptLineStep, false));
  return step > 0 ? static_cast<uint16_t>(step) : Step(st);
}

// The picture made ready as a mask: the decimals digit after ",." and the
// bracket expressions. Pushed.
StrSlice PreparePicture(StrSlice pic) {
  StackFrame frame;
  // Example: in "999,.##" the ",." sits at 3, so after = 5, the last digit or '#' is at 6, end = 7
  // and width = 2; with 2 decimals the digits are "02", so the picture becomes "999,.02".
  const uint16_t marker = StrFindText(pic, ",.", true);
  // Requires at least one character after ",."; otherwise only the bracket expansion below
  // applies.
  if (marker != kNotFound && marker + 2 < pic.len) {
    const uint16_t after = static_cast<uint16_t>(marker + 2);
    int digit;
    if (pic.text[after] == '#') {
      digit = SysVarGet(kSysDx) != 0 ? SysVarGet(kSysDx) : SysVarGet(kSysPrecis);
    } else {
      // The text after ",." read as a number selects a redirect variable; its kind character gives
      // the decimals when it is a digit, else 0.
      const Redirect r = RedirectVarGet(static_cast<uint16_t>(StrToInt(StrSub(pic, static_cast<int16_t>(after)))));
      digit = r.err == kOk && r.kind >= '0' && r.kind <= '9' ? r.kind - '0' : 0;
    }
    uint16_t end = after;
    const uint16_t last = StrFindLastAny(pic, "#00123456789", true);
    // With no digit or '#' at or after `after`, the width stays 0 and nothing is inserted. A
    // decimals value longer than the width keeps only its last digits: 12 in a width of 1 gives
    // "2".
    if (last != kNotFound && last >= after) end = static_cast<uint16_t>(last + 1);
    const uint16_t width = static_cast<uint16_t>(end - after);
    const StrSlice digits = StrFormat(16, "%0*d", static_cast<int>(width), digit);
    pic = StrConcat(StrConcat(StrSub(pic, 0, after), StrSub(digits, static_cast<int16_t>(digits.len - width))),
                    StrSub(pic, static_cast<int16_t>(end)));
    pic = ReportMaskRewrite(pic);
  }
  // Bracket expressions are expanded in every picture, with or without ",.".
  return frame.Return(BracketExpand(pic, 0));
}

// Prints one segment: picture `pic`, expression `expr`, accumulator `acc`.
ErrCode PrintSegment(ReportState* st, StrSlice pic, StrSlice expr, uint16_t acc) {
  StackFrame frame;
  // With no expression the picture itself is printed as literal text.
  if (expr.len == 0) return DevicePrint(st->device, pic);
  const EvalResult result = ExprEval(expr);
  if (IsError(result.code)) return result.code;
  StrSlice value = StackTop();
  const bool is_text = result.kind == ValueKind::kText;
  if (!is_text) {
    const FixedNum number = FixedOf(value);
    // Numbers reach the accumulator even when the picture is empty, in which case nothing is
    // printed.
    if (acc != 0) {
      const ErrCode added = ArrayAddTo(kAccumArray, acc, number, true);
      if (IsError(added)) return added;
    }
    if (pic.len == 0) return kOk;
    // The number becomes text at the current precision before the mask is applied to it.
    value = FixedToText(number, SysVarGet(kSysPrecis));
  } else if (pic.len == 0) {
    // A text value with an empty picture is printed unmasked.
    return DevicePrint(st->device, value);
  }
  const StrSlice mask = PreparePicture(pic);
  if (!mask.ok()) return StrErr(mask);
  const StrSlice text = ApplyMask(mask, value, kMaskShown);
  if (!text.ok()) return StrErr(text);
  return DevicePrint(st->device, text);
}

// Walks back over `n` detail lines from the current one; kNoLine when the
// walk runs off the start of the template.
uint16_t DetailLineBack(const ReportState& st, int n) {
  // Only lines marked as detail lines are counted: going back 1 from a line reaches the nearest
  // earlier detail line. When n <= 0 the current line itself is returned.
  uint16_t i = st.current;
  while (n > 0) {
    if (i == st.first) return kNoLine;
    i--;
    StackFrame frame;
    if ((ReportLineParse(LineText(i)).marker_flags & kRepDetail) != 0) n--;
  }
  return i;
}

// After a header line printed during an overflow: resumes the details when
// CONTINUE% says so. 1 resumed, 0 not, or 132.
ErrCode ContinueCheck(ReportState* st) {
  StackFrame frame;
  // CONTINUE% has the form "limit:back"; with no value or no colon the details are not resumed.
  const StrSlice value = ReportOption(*st, kOptContinue, false);
  if (value.len == 0) return 0;
  const uint16_t colon = StrFindChar(value, 0, ':', true);
  if (colon == kNotFound) return 0;
  int limit = EvalInt(StrSub(value, 0, colon));
  const int back = EvalInt(StrSub(value, static_cast<int16_t>(colon + 1)));
  // A negative limit counts back from the page length, as MAXLINE% does.
  if (limit < 0) limit += st->device->lines;
  // Details resume only while the device line is still above the limit.
  if (static_cast<int64_t>(st->device->line) >= limit) return 0;
  st->flags &= static_cast<uint16_t>(~kRepDetail);
  // The step is read from the header line's own LINESTEP% before current moves to the detail line.
  const uint16_t step = LineStep(*st);
  const uint16_t line = DetailLineBack(*st, back);
  // A walk that runs off the template start is an execution error.
  if (line == kNoLine) return Fail(st, kErrProcExec);
  st->current = line;
  // The detail line resumes one step below the header just printed.
  st->target += step;
  {
    StackFrame line_frame;
    st->column = ReportLineParse(LineText(line)).column;
  }
  st->flags |= kRepDetail;
  return 1;
}

// The page overflow: footers below the details (doubled lines only, while
// there is room), then the page headers after wrapping, back to the line
// where the overflow started.
ErrCode OverflowStep(ReportState* st) {
  // `start` is the line that overflowed; the loop stops once a wrapped walk reaches it again.
  const uint16_t start = st->current;
  const uint16_t resume_flags = st->flags & kRepDetail;
  int max;
  {
    StackFrame frame;
    // MAXLINE% with 0 meaning the page length; it bounds only the footers.
    max = EvalInt(ReportOption(*st, kOptMaxLine, false));
    if (max < 0) max += st->device->lines;
    if (max == 0) max = st->device->lines;
  }
  bool wrapped = false;
  ErrCode rc = kOk;
  for (;;) {
    const uint16_t before = st->current;
    NextLine(st);
    if (st->status != kOk) return st->status;
    // NextLine only moves current down by wrapping to `first`.
    if (st->current <= before) wrapped = true;
    if (wrapped && st->current >= start) break;
    const bool footer = !wrapped;
    // Before the wrap, lines are footers and print only when doubled and while the device line is
    // below max; after the wrap, every applicable line before `start` prints as a header.
    if (footer && ((st->flags & kRepDoubled) == 0 || static_cast<int64_t>(st->device->line) >= max)) continue;
    rc = ReportPrintLine(st, kNoProgress);
    if (rc != kOk) return rc;
    const ErrCode resumed = ContinueCheck(st);
    if (IsError(resumed)) return resumed;
    // ContinueCheck has already moved current back to a detail line, so the walk ends there
    // instead of at `start`.
    if (resumed == 1) break;
  }
  // Only when the walk came back to `start` are its column and marker flags restored, with the
  // detail flag it had before.
  if (st->current == start) {
    // Back on the line that overflowed: take up its place again.
    StackFrame frame;
    const ReportLine line = ReportLineParse(LineText(start));
    st->column = line.column;
    st->flags = static_cast<uint16_t>((st->flags & ~kRepMarkerFlags) | line.marker_flags | resume_flags);
  }
  st->flags &= static_cast<uint16_t>(~kRepOverflow);
  return kOk;
}

// The nested level below the detail line at `current`.
ErrCode NestedLevel(ReportState* st) {
  // The outer detail line and flags are saved because NextLine on the copy and the inner detail
  // loop may change them.
  const uint16_t remembered = st->current;
  const uint16_t flags = st->flags;
  st->resume = kNoLine;
  const uint32_t base_target = st->target;
  // The next detail line runs as its own ReportDetails on a copy of the state, so the outer line
  // is not disturbed.
  ReportState inner = *st;
  NextLine(&inner);
  if (inner.status != kOk) return Fail(st, inner.status);
  // The inner level's first line prints one line step below the outer target.
  inner.target = LineStep(inner) + base_target;
  const ErrCode rc = ReportDetails(&inner);
  st->status = inner.status;
  // On an overflow the inner state takes over entirely, so the overflow runs from the inner line,
  // and `resume` records the outer line to return to afterwards.
  if ((inner.flags & kRepOverflow) != 0) {
    *st = inner;
    st->resume = remembered;
    return rc;
  }
  // Otherwise the outer level keeps its line and flags, takes the inner target (how far printing
  // got) and any cancel.
  st->target = inner.target;
  st->current = remembered;
  st->flags = flags | (inner.flags & kRepCancelled);
  return rc;
}

}  // namespace

ReportLine ReportLineParse(StrSlice line) {
  ReportLine out;
  // A line shorter than five characters cannot hold NN and CCC and gives an empty ReportLine.
  if (!line.ok() || line.len < 5) return out;
  StackFrame frame;
  // Example: "05010" followed by "Name|###", a detail marker and "A,B /WD=40" gives nn 5, column
  // 10, layout "Name|###", exprs "A,B", options " /WD=40" and kRepDetail.
  out.nn = static_cast<uint16_t>(StrToInt(StrSub(line, 0, 2)));
  out.column = static_cast<uint16_t>(StrToInt(StrSub(line, 2, 3)));
  frame.Keep();
  StrSlice body = StrSub(line, 5);
  // A conditional line's condition runs up to the first TAB; with no TAB the whole body is the
  // condition and the layout is empty.
  if (out.nn == 0) {
    const uint16_t tab = StrFindChar(body, 0, '\t', true);
    out.condition = StrTrimBlanks(tab == kNotFound ? body : StrSub(body, 0, tab));
    body = tab == kNotFound ? StrSlice() : StrSub(body, static_cast<int16_t>(tab + 1));
    // An empty layout becomes one blank, so a conditional line that applies still prints one
    // segment.
    if (body.len == 0) body = " ";
  }
  const uint16_t mark = StrFindAny(body, 0, kMarkers, true);
  if (mark == kNotFound) {
    out.layout = body;
    return out;
  }
  out.layout = StrSub(body, 0, mark);
  const char m = body.text[mark];
  const bool doubled = mark + 1 < body.len && body.text[mark + 1] == m;
  // Lines with NN 0 get no marker flags, so a conditional line is never a detail or page-end line,
  // though its expressions are still split off.
  if (out.nn != 0) {
    out.marker_flags = m == kMarkPageEnd ? kRepPageEnd : m == kMarkRelative ? kRepRelative : kRepDetail;
    if (doubled) out.marker_flags |= kRepDoubled;
  }
  const StrSlice rest = StrSub(body, static_cast<int16_t>(mark + (doubled ? 2 : 1)));
  // Options begin at the first " /" and keep it; everything between the marker and there is the
  // expression list.
  const uint16_t opt = StrFindText(rest, " /", false);
  out.exprs = opt == kNotFound ? rest : StrSub(rest, 0, opt);
  out.options = opt == kNotFound ? StrSlice() : StrSub(rest, static_cast<int16_t>(opt));
  return out;
}

// Option n is looked up by its name, item n of kReportOptions, in the current line's options.
StrSlice ReportOption(const ReportState& st, uint16_t n, bool with_default) {
  StackFrame frame;
  const ReportLine line = ReportLineParse(LineText(st.current));
  const StrSlice name = ListItem(kReportOptions, ',', n);
  StrSlice value = KeyValue(line.options, name, kKeyUnquote);
  if (value.len == 0 && with_default) {
    if (n == kOptBrkEnd) value = kDefaultBrkEnd;
    // The BREAK$ default "0" is never true, so pages break only on room.
    if (n == kOptBreak) value = "0";
    if (n == kOptAtEnd && SysVarTest(kSysUpStat, kUpStatNoRange)) value = kDefaultAtEnd;
  }
  return frame.Return(value);
}


ErrCode ReportPrintLine(ReportState* st, uint16_t progress_after) {
  StackFrame frame;
  DeviceCtl* dev = st->device;
  const ReportLine line = ReportLineParse(LineText(st->current));
  const ListParts pictures = ListSplit(line.layout, '|');
  if (pictures.err != kOk) return Fail(st, pictures.err);
  const ListParts exprs = ListSplit(line.exprs, ',');
  if (exprs.err != kOk) return Fail(st, exprs.err);
  // A TOTALBASE% of 0 turns the accumulators off; otherwise segment i adds into element base + i.
  const int32_t base = EvalInt(ReportOption(*st, kOptTotalBase, false));
  // WD goes through _DEVWID too, so that the read-back at the top of a page
  // keeps it.
  const uint16_t width = dev->width;
  const StrSlice wd = ReportOption(*st, kOptWd, false);
  if (wd.len != 0) {
    dev->width = static_cast<uint16_t>(EvalInt(wd));
    DeviceSyncVars(dev, false);
  }

  ErrCode rc = DeviceLocate(dev, st->target, st->column);
  // Read after DeviceLocate, so it shows whether this line lands at the top of a page.
  const bool starts_page = dev->line == 1;
  // Only a detail line outside an overflow counts here, so headers and footers printed in an
  // overflow never get field values.
  const bool detail = (st->flags & (kRepDetail | kRepOverflow)) == kRepDetail;
  const uint8_t file = ResolveDataFile(0);
  for (uint16_t i = 0; i < pictures.count && rc == kOk; i++) {
    StackFrame segment;
    StrSlice expr = i < exprs.count ? StrTrimBlanks(exprs.items[i]) : StrSlice();
    // An empty expression on a detail line falls back to field i + 1 of the data file, so an empty
    // expression list prints the fields in order.
    if (expr.len == 0 && detail && file != 0 && i < FieldCount(file)) {
      expr = FieldRefText(file, static_cast<uint16_t>(i + 1));
    }
    if (i == 0 && starts_page) DeviceSyncVars(dev, true);
    // Segments are separated by a single blank.
    if (i > 0) rc = DevicePrint(dev, " ");
    if (rc == kOk) {
      rc = PrintSegment(st, pictures.items[i], expr, base != 0 ? static_cast<uint16_t>(base + i) : 0);
    }
    // A cancel at the progress check only sets kRepCancelled; the rest of the line still prints.
    if (rc == kOk && i + 1 == progress_after && ProgressUpdate(st->progress_mode) != kOk) {
      st->flags |= kRepCancelled;
    }
  }
  if (wd.len != 0) {
    dev->width = width;
    DeviceSyncVars(dev, false);
  }
  return rc == kOk ? kOk : Fail(st, rc);
}

uint16_t ReportNextRecord(ReportState* st, StrSlice condition) {
  StackFrame frame;
  const StrSlice at_end = ReportOption(*st, kOptAtEnd, true);
  // When ATEND$ is set, its truth alone answers, and no record is moved.
  if (at_end.len != 0) return ExprTruth(at_end);
  if (st->input != 0) {
    // Text input: the previous line is dropped, then the next line is pushed with its line end
    // trimmed; a failed read means the end.
    IgnoreResult(DynPop(kDynReturnValue));
    char line[kInputLineMax];
    const uint16_t n = StreamRead(st->input, kStreamHere, kStreamLine, line, sizeof line);
    if (n == kStreamFail) return 0;
    const ErrCode rc = DynPush(kDynReturnValue, StrTrim(StrSlice(line, n), "\r\n", kTrimRight));
    return rc == kOk ? ErrCode{1} : rc;
  }
  const uint8_t file = ResolveDataFile(0);
  if (file == 0) return 0;
  // The walk stops before moving when the current record is outside the break key's bounds.
  if (BoundCheck(file, 0, st->break_key) != kWalkInside) return 0;
  // After moving to the next record, FileLocate skips on to one that meets the condition.
  ErrCode r = LocateMove(file, kActNext, st->break_key);
  if (r == kWalkInside) r = FileLocate(file, kActNext, condition, st->break_key, LocateEach{}, nullptr);
  // Errors and codes from kErrCancelled up, other than kWalkOutside, are passed on to the caller;
  // kWalkOutside ends the group.
  if (IsError(r) || (r >= kErrCancelled && r != kWalkOutside)) return r;
  return r == kWalkInside ? 1 : 0;
}

ErrCode ReportDetails(ReportState* st) {
  const uint16_t d = st->current;
  // Look ahead: nested when the next applicable line is the next detail line.
  bool nested = st->resume != kNoLine;
  {
    ReportState ahead = *st;
    NextLine(&ahead);
    // Nested only when the next applicable line is the very next template line and is itself a
    // detail line.
    if (ahead.status == kOk && (ahead.flags & kRepEnd) == 0 && ahead.current == d + 1) {
      StackFrame frame;
      nested = nested || (ReportLineParse(LineText(ahead.current)).marker_flags & kRepDetail) != 0;
    }
  }
  StackFrame frame;
  const StrSlice limits = DynGet(kDynMessages, kSlotLimitsCondition);
  // The record condition joins the last dialog's limits, the run's condition and COND$, with any
  // empty part left out.
  StrSlice condition = JoinAnd(StrCopy(limits), st->process_condition);
  condition = JoinAnd(condition, ReportOption(*st, kOptCond, false));
  const StrSlice brk_end = BracketDollar(ReportOption(*st, kOptBrkEnd, true), st->break_key);
  const StrSlice brk = ReportOption(*st, kOptBreak, true);

  // `g` is the step added before the next record prints; 0 on the first pass, so the first detail
  // line prints at its placed target.
  uint16_t g = 0;
  bool printed = false;
  ErrCode rc = kOk;
  for (;;) {
    StackFrame pass;
    const ErrCode truth = ExprTruth(condition);
    if (IsError(truth)) return Fail(st, truth);
    bool room = true;
    if (truth == 1) {
      st->target += g;
      const int64_t last = LastUsableLine(*st);
      StackFrame option;
      const int extra = EvalInt(ReportOption(*st, kOptExtraStep, false));
      room = last >= static_cast<int64_t>(st->target) + extra;
      if (room) {
        rc = ReportPrintLine(st, 1);
        if (rc != kOk) return rc;
        g = LineStep(*st);
        printed = true;
      }
    }
    if (room && nested) {
      rc = NestedLevel(st);
      if (rc != kOk) return rc;
    }
    if ((st->flags & (kRepOverflow | kRepCancelled)) != 0) break;
    uint16_t next = 1;
    // Without room `next` stays 1 and the record is not moved, so the same record prints again
    // after the overflow.
    if (room) {
      next = ReportNextRecord(st, condition);
      if (next >= kErrCancelled) {
        if (IsError(next)) IgnoreResult(Fail(st, next));
        break;
      }
    }
    bool group_end = next == 0;
    if (!group_end) {
      const ErrCode ended = ExprTruth(brk_end);
      if (IsError(ended)) return Fail(st, ended);
      group_end = ended == 1;
    }
    if (group_end) {
      // The group has ended: clearing the detail flag lets ReportRun go on to the next template
      // line.
      st->flags &= static_cast<uint16_t>(~(kRepGroup | kRepDetail | kRepOverflow));
      break;
    }
    const ErrCode page_break = ExprTruth(brk);
    if (IsError(page_break)) return Fail(st, page_break);
    // A page break is taken for a true BREAK$ once something has printed, when the target reaches
    // the last usable line, or when there was no room.
    if ((page_break == 1 && printed) || static_cast<int64_t>(st->target) >= LastUsableLine(*st) || !room) {
      st->flags |= kRepOverflow;
      break;
    }
  }
  if (nested) {
    // After a nested overflow, current returns to the outer line; after a group end, it moves to
    // the nested line so the next NextLine steps past it.
    if (st->resume != kNoLine) {
      st->current = st->resume;
    } else if ((st->flags & kRepDetail) == 0) {
      st->current = static_cast<uint16_t>(d + 1);
    }
  }
  return st->status;
}

ErrCode ReportRun(ReportState* st) {
  assert(st->device != nullptr && st->first <= st->last);
  st->current = st->first;
  st->flags = 0;
  st->resume = kNoLine;
  DeviceSyncVars(st->device, false);
  // An empty template ends at once; otherwise a first line that does not apply is skipped with
  // NextLine.
  if (st->first == st->last) {
    st->flags |= kRepEnd;
  } else if (!PlaceLine(st) && st->status == kOk) {
    NextLine(st);
  }
  while (st->status == kOk && (st->flags & (kRepEnd | kRepCancelled)) == 0) {
    const bool overflow = (st->flags & kRepOverflow) != 0;
    ErrCode rc;
    if (overflow) {
      rc = OverflowStep(st);
    } else if ((st->flags & kRepDetail) != 0) {
      rc = ReportDetails(st);
    } else {
      rc = ReportPrintLine(st, kNoProgress);
    }
    if (rc != kOk) IgnoreResult(Fail(st, rc));
    if (st->status != kOk) break;
    // During or right after an overflow, current is not advanced: the overflow goes on with
    // OverflowStep, or the detail line it stopped on runs again.
    if (overflow || (st->flags & kRepOverflow) != 0) continue;
    NextLine(st);
  }
  if (st->status != kOk) return st->status;
  if ((st->flags & kRepCancelled) != 0) return kErrCancelled;
  return DeviceLocate(st->device, 1, 1);
}

}  // namespace gestor
