// Screens from the definition files: PPN parameters, PAN field and label lines.
#include "screens/screen_load.h"

#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "screens/params.h"
#include "screens/screen_win.h"

namespace gestor {

namespace {

constexpr uint16_t kCompatNoRedirect = 1024;   // _COMPAT: "V" fields keep their letter
constexpr int16_t kDateCells = 8;              // a date is shown in at most 8 cells
// Returned for a label that cannot be pushed or shown, instead of the callee's own code.
constexpr ErrCode kLabelFailed = 0xFFFF;
constexpr char kStatusMark[] = "<?>";

// Reads two characters at `at` as a number; an `at` past the end gives 0.
int16_t TwoDigits(StrSlice text, uint16_t at) {
  return at < text.len ? StrToInt(StrSub(text, static_cast<int16_t>(at), 2)) : 0;
}

// Records the failure of a section line: the line is the incident.
ErrCode LineFailed(ErrCode code, StrSlice line) { return ErrFail(kModScreens, code, line); }

// A label line: the status-line mark at (1,1), else a label shown in the
// top window or collected on group 38.
ErrCode LabelHandle(const ScreenLine& line, uint16_t stat) {
  // The mark counts only at row 1, column 1. The text after it becomes the caption, and a caption
  // failure still returns kOk.
  const StrSlice mark(kStatusMark);
  if (line.row == 1 && line.column == 1 && line.label.len >= mark.len &&
      StrEq(StrSub(line.label, 0, mark.len), mark)) {
    IgnoreResult(ScreenWinCaption(StrSub(line.label, static_cast<int16_t>(mark.len))));
    return kOk;
  }
  // With label collection on, labels go to kDynLabels instead of the window.
  if ((stat & kScrCollectLabels) != 0) {
    return DynPush(kDynLabels, line.label) == kOk ? kOk : kLabelFailed;
  }
  return ScreenWinLabel(line.row, line.column, line.label) == kOk ? kOk : kLabelFailed;
}

// Reads the screen section: field lines into `fields` (when not null) and
// label lines to the label handler, in file order, stopping at the first
// line that fails. *count takes the number of fields read.
ErrCode SectionFields(StrSlice file, uint16_t number, uint16_t stat, ScreenField* fields,
                      uint16_t* count) {
  StackFrame frame;
  // Section lines are appended after the group's existing entries, read from `before` on, then
  // deleted back to `before`, on failure too, so the group ends at its old size.
  const uint16_t before = DynCount(kDynFileLines);
  const uint16_t lines = SectionRead(file, kLineScreen, number, kDynFileLines);
  ErrCode rc = kOk;
  if (lines == kSectionFail) {
    // Other read errors are passed on. A missing file is an error unless kScrFileOptional is set;
    // in that case the loop is skipped and *count stays 0.
    if (SectionError() != kErrFileNotFound) {
      rc = SectionError();   // read only in part: recorded already
    } else {
      rc = (stat & kScrFileOptional) != 0 ? kOk : LineFailed(kErrFileNotFound, file);
    }
  }
  *count = 0;
  // The loop stops at the first line whose label or field fails.
  for (uint16_t k = 0; rc == kOk && lines != kSectionFail && k < lines; k++) {
    const StrSlice text = StrCopy(DynGet(kDynFileLines, static_cast<uint16_t>(before + k)));
    const ScreenLine line = ScreenLineParse(text);
    // Labels are handled even when `fields` is null. Field lines are taken only into a non-null
    // array, and lines of any other kind are skipped.
    if (line.kind == '0') {
      rc = LabelHandle(line, stat);
    } else if (line.kind == '1' && fields != nullptr) {
      if (line.field.status != kOk) {
        rc = LineFailed(line.field.status, text);
      } else if (*count >= kMaxScreenFields) {
        rc = LineFailed(kErrDataOutBound, text);
      } else {
        fields[(*count)++] = line.field;
      }
    }
  }
  while (DynCount(kDynFileLines) > before) IgnoreResult(DynDelete(kDynFileLines, before));
  return rc;
}

}  // namespace

// "INV;Entry,3,80,25,2" gives base "INV", name "Entry" and number 3; "INV,3,80,25,2" has no name,
// so it composes "INV" + "3" = "INV3".
ScreenCall ScreenCallParse(StrSlice call) {
  ScreenCall out;
  const StrSlice head = ListItem(call, ',', 1);
  out.base = StrTrimBlanks(ListItem(head, ';', 1));
  out.number = static_cast<uint16_t>(ListItemInt(call, ',', 2));
  const StrSlice name = StrTrimBlanks(ListItem(head, ';', 2));
  out.name = name.len != 0 ? name : StrConcat(out.base, StrTrimBlanks(ListItem(call, ',', 2)));
  out.columns = ListItemInt(call, ',', 3);
  out.rows = ListItemInt(call, ',', 4);
  out.main_file = static_cast<uint8_t>(ListItemInt(call, ',', 5));
  // A call of five elements or fewer keeps -1.
  out.option = ListCount(call, ',') <= 5 ? -1 : ListItemInt(call, ',', 6);
  out.kind = ListItemInt(call, ',', 7);
  out.pending = ListItem(call, ',', 8);
  out.caller_text = ListItem(call, ',', 9);
  out.wmax_row = ListItemInt(call, ',', 10);
  return out;
}

// Fixed layout: kind at 0, row at 1-2, column at 3-4, then either the label from 5 or file 5-6,
// file field 7-8, width 9-10 and type at 11. "10305020710N" gives row 3, column 5, file 2, field
// 7, width 10, type 'N'.
ScreenLine ScreenLineParse(StrSlice text) {
  ScreenLine line;
  if (!text.ok() || text.len == 0) return line;
  line.kind = text.text[0];
  line.row = TwoDigits(text, 1);
  line.column = TwoDigits(text, 3);
  if (line.kind == '0') {
    line.label = StrSub(text, 5);
    return line;
  }
  if (line.kind != '1') return line;
  ScreenField& f = line.field;
  f.row = line.row;
  f.column = line.column;
  f.file = static_cast<uint8_t>(TwoDigits(text, 5));
  f.file_field = static_cast<uint16_t>(TwoDigits(text, 7));
  int16_t width = TwoDigits(text, 9);
  // A line without a character at 11 gets a blank type.
  f.type = text.len > 11 ? static_cast<uint8_t>(text[11]) : ' ';
  if (f.type == 'V' && !SysVarTest(kSysCompat, kCompatNoRedirect)) {
    // For a "V" field the width digits name the variable, and its type and width replace the
    // line's own.
    const Redirect r = RedirectVarGet(static_cast<uint16_t>(width));
    if (r.err != kOk) {
      f.status = r.err;
      return line;
    }
    f.type = static_cast<uint8_t>(r.kind);
    width = r.value;
  }
  // A negative width is stored as 0.
  if (width < 0) width = 0;
  f.width = static_cast<uint16_t>(width);
  // Only dates are limited: a 'D' field of width 10 shows 8 cells while width and shown_width stay
  // 10.
  f.display_width = f.type == 'D' && width > kDateCells ? kDateCells : width;
  f.shown_width = width;
  return line;
}

namespace {

// SCREENSIZE$ of a parameter text (its elements evaluated; 0 keeps), the
// call's columns and rows where it gives none.
void ApplyScreenSize(StrSlice params, int16_t columns, int16_t rows) {
  StackFrame frame;
  const StrSlice size = ParamValue(kParScreenSize, kParamAll, params);
  int16_t v[6];
  for (uint16_t k = 0; k < 6; k++) v[k] = ParamInt(StrTrimBlanks(ListItem(size, ',', k + 1)));
  // Only the first two elements fall back to the call's values when 0; the other four go to the
  // window as given.
  ScreenWinMetrics(v[0] != 0 ? v[0] : columns, v[1] != 0 ? v[1] : rows, v[2], v[3], v[4], v[5]);
}

}  // namespace

void ScreenCallMetrics(StrSlice call) {
  StackFrame frame;
  const ScreenCall sc = ScreenCallParse(call);
  // The parameter section is pushed on kDynDefParams, its last entry copied, and the group cut
  // back to `depth`, so the call leaves the group as it was. When the section fails, `params`
  // stays empty.
  const uint16_t depth = DynCount(kDynDefParams);
  StrSlice params;
  if (SectionParams(DefFileName(sc.base, kDefParams), kLineParams, sc.number) == kOk) {
    params = StrCopy(DynLast(kDynDefParams));
  }
  IgnoreResult(DynTruncate(kDynDefParams, depth));
  ApplyScreenSize(params, sc.columns, sc.rows);
}

ErrCode ScreenLoad(StrSlice base, StrSlice name, uint16_t number, int16_t columns, int16_t rows,
                   uint8_t main_file, StrSlice pending) {
  StackFrame frame;
  // kScrLoadCleared is cleared before the bits are read, so `stat` never carries it.
  SysVarSetBits(kSysScrStat, kScrLoadCleared, false);
  const uint16_t stat = static_cast<uint16_t>(SysVarGet(kSysScrStat));
  const StrSlice pan = DefFileName(base, kDefScreens);
  uint16_t d = ScreenDefFind(name);
  ErrCode rc = kOk;
  // A new definition is built from the PPN and PAN sections. An existing one is selected and
  // shared, and only its label lines are read again (`fields` null).
  if (d == kNoScreen) {
    const uint16_t depth = DynCount(kDynDefParams);
    rc = SectionParams(DefFileName(base, kDefParams), kLineParams, number);
    // A missing parameter section becomes one empty entry, so DynLast below has something to read.
    if (rc == kSectionFail) rc = DynPush(kDynDefParams, StrSlice());
    if (rc == kOk) {
      ApplyScreenSize(StrCopy(DynLast(kDynDefParams)), columns, rows);
      ScreenField fields[kMaxScreenFields];
      uint16_t count = 0;
      rc = SectionFields(pan, number, stat, fields, &count);
      if (rc == kOk) {
        ScreenDef def;
        def.field_count = count;
        def.main_file = main_file;
        // Only the low 8 bits of the status are kept with the definition.
        def.load_flags = static_cast<uint8_t>(stat & 0xFF);
        rc = ScreenBuild(def, fields, name);
      }
    }
    IgnoreResult(DynTruncate(kDynDefParams, depth));
  } else {
    ScreenDefSelect(d);
    uint16_t count = 0;
    rc = SectionFields(pan, number, stat, nullptr, &count);
  }
  if (rc == kOk) {
    // The use count is raised before the open and lowered again when the open fails, so a failed
    // load leaves it unchanged.
    ScreenDefCurrent()->use_count++;
    rc = ScreenOpen();
    if (rc != kOk) ScreenDefCurrent()->use_count--;
    if (rc == kOk && (stat & kScrNoLossQuestion)) ScreenInstCurrent()->flags |= kInstNoLossQuestion;
  }
  // The pending command is pushed only after a successful open.
  if (rc == kOk && pending.len != 0) rc = DynPush(kDynPendingField, pending);
  // These three bits apply to one load only and are cleared whatever `rc` is.
  SysVarSetBits(kSysScrStat, kScrCollectLabels | kScrFileOptional | kScrBindByName, false);
  return rc;
}

}  // namespace gestor
