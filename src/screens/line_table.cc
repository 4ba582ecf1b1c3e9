// The line tables of document windows.
#include "screens/line_table.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "data/dictionary.h"
#include "data/record_buffer.h"
#include "expr/evaluator.h"
#include "expr/formats.h"
#include "expr/variables.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/field_edit.h"
#include "screens/params.h"

namespace gestor {

namespace {

// ListPos returns the word's 1-based position, which indexes kModeCodes; 0 means the word is
// unknown.
constexpr StrSlice kModeWords = "ALONE,DOCUMENT,NAVIGATION";
constexpr uint8_t kModeCodes[] = {kModeAlone, kModeDocument, kModeNavigation};

// The vector index is the table's number, as kept in the instance's maintenance value. Null slots
// are reused by LineTableGet.
struct LineTables {
  std::vector<std::unique_ptr<LineTable>> tables;   // null: a free number
};

LineTables g_lines;

ScreenDef* Def() {
  const ScreenInstance* inst = ScreenInstCurrent();
  return inst != nullptr ? ScreenDefAt(inst->definition) : nullptr;
}

// This keeps _LLST in step with the rows in use; it is called after every change to used.
void MirrorUsed(const LineTable& t) { SysVarSet(kSysLLst, t.used); }

// Rows are 1-based, so row 1 starts at byte 0 of the rows block.
char* Cell(LineTable& t, uint16_t row, const LineColumn& c) {
  return t.rows.data() + static_cast<size_t>(row - 1) * t.row_width + c.offset;
}

// A data-file field reference NAME{FILE} (checked before parsing, so that
// plain expressions leave no incident behind).
bool LooksLikeFieldRef(StrSlice text) {
  return text.len > 2 && text[text.len - 1] == '}' && StrFindChar(text, 0, '{', false) != kNotFound;
}

// Columns are laid end to end: widths 10 and 5 give offsets 0 and 10 and a row width of 15.
void AddColumn(LineTable& t, LineColumn c) {
  c.offset = t.row_width;
  t.row_width = static_cast<uint16_t>(t.row_width + c.width);
  t.columns.push_back(std::move(c));
}

// The columns of the current screen: its line block (all its fields without
// one), then one per LNASSIGN$ element.
ErrCode BuildColumns(LineTable& t, const ScreenDef& def) {
  // A screen without a line block treats all of its fields, 1..field_count, as the block.
  const uint16_t first = def.bounds_first != 0 ? def.bounds_first : 1;
  const uint16_t last = def.bounds_first != 0 ? def.bounds_last : def.field_count;
  for (uint16_t n = first; n <= last; ++n) {
    const ScreenField& f = def.fields[n - 1];
    LineColumn c;
    c.width = static_cast<uint16_t>(f.display_width);
    // Only fields of the main file fill the record; the others stay in the table alone.
    c.file_field = f.file == def.main_file ? f.file_field : 0;
    c.screen_field = n;
    AddColumn(t, std::move(c));
  }
  StackFrame frame;
  const StrSlice assigns = StrCopy(ParamCurrent(kParLnAssign, kParamAll));
  const uint16_t count = assigns.len == 0 ? 0 : ListCount(assigns, ',');
  for (uint16_t e = 1; e <= count; ++e) {
    StackFrame each;
    const StrSlice element = StrTrimBlanks(ListItem(assigns, ',', e));
    LineColumn c;
    c.assign = element.str();
    const FieldList named = FieldsByName(element);
    // A field reference is tried first, then a screen field name, and last an expression. For an
    // expression, the width is the length of its value at build time.
    if (LooksLikeFieldRef(element) && ParseFieldRef(element).status == kOk) {
      const FieldDef fd = ParseFieldRef(element);
      c.width = fd.width;
      c.file_field = fd.file == def.main_file ? fd.number : 0;
    } else if (named.count != 0) {
      const ScreenField& f = def.fields[named.items[0] - 1];
      c.width = static_cast<uint16_t>(f.display_width);
      c.file_field = f.file == def.main_file ? f.file_field : 0;
    } else {
      const StrSlice value = ExprText(element);
      // Any failing element aborts the build, and LineTableGet then returns kErrInternal.
      if (!value.ok()) return StrErr(value);
      c.width = value.len;
    }
    AddColumn(t, std::move(c));
  }
  return kOk;
}

// The value a column takes from the screen: its field's current text, or
// its LNASSIGN$ element evaluated.
StrSlice ColumnValue(const LineColumn& c) {
  if (c.screen_field != 0) return StrCopy(FieldText(c.screen_field, kRegionCurrent));
  return ExprText(StrOf(c.assign));
}

// Whether field n is named among the dependents of a field other than the
// last one (a field that others compute).
bool ComputedByOthers(const ScreenDef& def, uint16_t n) {
  StackFrame frame;
  // The bound is i < field_count, so the dependents of the last field are not scanned.
  for (uint16_t i = 1; i < def.field_count; ++i) {
    const FieldList deps = FieldsByName(def.At(def.fields[i - 1].dependents));
    for (uint16_t j = 0; j < deps.count; ++j) {
      if (deps.items[j] == n) return true;
    }
  }
  return false;
}

}  // namespace

ErrCode LineTableGet(LineTable** table) {
  ScreenInstance* inst = ScreenInstCurrent();
  const ScreenDef* def = Def();
  if (inst == nullptr || def == nullptr) return kErrInternal;
  // An instance that already has a table reuses it; the settings are read only once.
  const uint16_t have = inst->maint_values[kMaintLines];
  if (have != kNoLineTable) {
    *table = LineTableAt(have);
    return *table != nullptr ? kOk : kErrInternal;
  }
  auto t = std::make_unique<LineTable>();
  {
    StackFrame frame;
    const int16_t max = ParamInt(ParamCurrent(kParMaxLin, kParamAll));
    // A MAXLIN% of zero or less falls back to 100 rows.
    t->capacity = max > 0 ? static_cast<uint16_t>(max) : kDefaultMaxLines;
    const uint16_t word = ListPos(kModeWords, StrTrimBlanks(ParamCurrent(kParMode, kParamAll)), ',');
    t->mode = word != 0 ? kModeCodes[word - 1] : kModeDocument;
  }
  if (BuildColumns(*t, *def) != kOk) return kErrInternal;
  // The whole block starts as spaces; LineBlank and the rows beyond used rely on that.
  t->rows.assign(static_cast<size_t>(t->capacity) * t->row_width, ' ');
  uint16_t index = 0;
  while (index < g_lines.tables.size() && g_lines.tables[index] != nullptr) ++index;
  if (index == kNoLineTable) return kErrInternal;
  if (index == g_lines.tables.size()) g_lines.tables.emplace_back();
  *table = t.get();
  g_lines.tables[index] = std::move(t);
  inst->maint_values[kMaintLines] = index;
  return kOk;
}

LineTable* LineTableAt(uint16_t index) {
  return index < g_lines.tables.size() ? g_lines.tables[index].get() : nullptr;
}

ErrCode LineTableRelease(uint16_t index) {
  if (LineTableAt(index) == nullptr) return kErrInternal;
  // The slot is left null and the vector never shrinks, so other tables keep their numbers.
  g_lines.tables[index].reset();
  return kOk;
}

// Swapping with an empty vector frees the slots' storage too. Any pointer from LineTableAt is
// invalid after this.
void LineTablesReset() { std::vector<std::unique_ptr<LineTable>>().swap(g_lines.tables); }

StrSlice LineCell(const LineTable& t, uint16_t row, uint16_t column) {
  if (row == kCurrentRow) row = t.current;
  // Reading is limited to the rows in use, while writing (LineCellSet) reaches up to the capacity.
  if (row < 1 || row > t.used || column < 1 || column > t.columns.size()) return StrSlice();
  const LineColumn& c = t.columns[column - 1];
  return StrCopy(StrSlice(t.rows.data() + static_cast<size_t>(row - 1) * t.row_width + c.offset, c.width));
}

ErrCode LineCellSet(LineTable& t, uint16_t row, uint16_t column, StrSlice text) {
  if (row == kCurrentRow) row = t.current;
  if (row < 1 || row > t.capacity || column < 1 || column > t.columns.size()) return kErrDataOutBound;
  if (!text.ok()) return StrErr(text);
  // Writing past the rows in use extends them one at a time: with used 2 and row 5, used goes to
  // 3, then 4, then 5. The rows in between stay blank.
  while (t.used < row) {
    ++t.used;   // the rows block is blank beyond the rows in use
    MirrorUsed(t);
  }
  const LineColumn& c = t.columns[column - 1];
  StackFrame frame;
  // memcpy copies exactly c.width bytes, so the fitted text must hold that many.
  const StrSlice fitted = FitToWidth('A', text, static_cast<int16_t>(c.width));
  if (!fitted.ok()) return StrErr(fitted);
  std::memcpy(Cell(t, row, c), fitted.text, c.width);
  return kOk;
}

ErrCode LineInsertDelete(LineTable& t, int n) {
  if (t.rows.empty() || n == 0) return kErrData;
  const int after = t.used + n;
  // after may reach capacity + 1, because an insert into a full table is allowed and its last row
  // drops off.
  if (after < 0 || after > t.capacity + 1) return kErrData;
  const size_t w = t.row_width;
  // Current 0 (the header) acts as row 1.
  const uint16_t at = t.current < 1 ? 1 : t.current;
  if (n > 0) {
    // Rows from the current line on move down; a full table drops its last.
    const int keep = static_cast<int>(t.capacity) - (at - 1) - n;
    if (keep > 0) {
      std::memmove(t.rows.data() + (at - 1 + n) * w, t.rows.data() + (at - 1) * w, keep * w);
    }
    const int blank = std::min<int>(n, t.capacity - (at - 1));
    if (blank > 0) std::memset(t.rows.data() + (at - 1) * w, ' ', blank * w);
    // used is clamped so it never exceeds the capacity.
    t.used = static_cast<uint16_t>(std::min<int>(t.used + n, t.capacity));
  } else {
    if (at > t.used) return kErrData;
    // Rows after the current one move up one; the freed last row is then blanked, so rows beyond
    // used stay blank.
    std::memmove(t.rows.data() + (at - 1) * w, t.rows.data() + at * w, (t.used - at) * w);
    std::memset(t.rows.data() + (t.used - 1) * w, ' ', w);
    --t.used;
  }
  MirrorUsed(t);
  t.flags |= kLinesChanged | kLinesUnsaved;
  return kOk;
}

ErrCode LineDeleteIf(LineTable& t, StrSlice text) {
  // A line not yet in use has nothing to delete, which counts as success.
  if (t.current > t.used) return kOk;
  StackFrame frame;
  const StrSlice condition = ListItem(text, ',', 1);
  if (condition.len != 0) {
    const ErrCode truth = ExprTruth(condition);
    // A false condition (0) or an error code is returned, and nothing is deleted.
    if (truth != 1) return truth;
  }
  const ErrCode rc = LineInsertDelete(t, -1);
  if (rc != kOk) return rc;
  const StrSlice after = ListItem(text, ',', 2);
  return after.len != 0 ? ExprRun(after) : kOk;
}

bool LineBlank(const LineTable& t, uint16_t r) {
  // Rows outside the capacity count as blank.
  if (r < 1 || r > t.capacity) return true;
  const char* row = t.rows.data() + static_cast<size_t>(r - 1) * t.row_width;
  for (uint16_t i = 0; i < t.row_width; ++i) {
    if (row[i] != ' ') return false;
  }
  return true;
}

void LineTrim(LineTable& t) {
  while (t.used > 1 && LineBlank(t, t.used)) --t.used;
  if (t.used == 0 && t.capacity != 0) t.used = 1;
  MirrorUsed(t);
  t.current = t.used;
}

bool LineDiffers(const LineTable& t) {
  // A line beyond those in use is compared with blanks, so any non-blank value counts as a change.
  const bool fresh = t.current > t.used;
  for (uint16_t c = 1; c <= t.columns.size(); ++c) {
    StackFrame frame;
    const LineColumn& col = t.columns[c - 1];
    const StrSlice value = ColumnValue(col);
    // A value that cannot be evaluated or fitted counts as a change, so LineStore marks the table
    // unsaved.
    if (!value.ok()) return true;
    const StrSlice fitted = FitToWidth('A', value, static_cast<int16_t>(col.width));
    if (!fitted.ok()) return true;
    if (fresh ? StrTrimBlanks(fitted).len != 0 : !StrEq(fitted, LineCell(t, t.current, c))) return true;
  }
  return false;
}

ErrCode LineStore(LineTable& t) {
  // The comparison must run before the cells are written, since afterwards they would always
  // match.
  if (t.current > t.used || LineDiffers(t)) t.flags |= kLinesUnsaved;
  for (uint16_t c = 1; c <= t.columns.size(); ++c) {
    StackFrame frame;
    const ErrCode rc = LineCellSet(t, t.current, c, ColumnValue(t.columns[c - 1]));
    if (rc != kOk) return rc;
  }
  return kOk;
}

ErrCode LineShow(LineTable& t) {
  const ScreenDef* def = Def();
  if (def == nullptr) return kErrScreenStruct;
  const uint8_t main = def->main_file;
  // A line not yet in use shows defaults rather than cells.
  const bool fresh = t.current > t.used;
  for (uint16_t c = 1; c <= t.columns.size(); ++c) {
    StackFrame frame;
    const LineColumn& col = t.columns[c - 1];
    StrSlice value;
    if (!fresh) {
      value = LineCell(t, t.current, c);
    } else if (col.screen_field != 0) {
      // A field other fields compute shows empty; any other field shows its assigned value.
      value = ComputedByOthers(*Def(), col.screen_field) ? StrSlice() : FieldValue(kFieldAssign, col.screen_field);
    } else {
      value = ExprText(StrOf(col.assign));
    }
    if (!value.ok()) return StrErr(value);
    ErrCode rc = kOk;
    // Screen columns go to their fields. LNASSIGN$ columns tied to a main-file field go to the
    // record, and the rest are only shown through the table.
    if (col.screen_field != 0) {
      rc = FieldPut(kModeEditLoad, col.screen_field, value);
    } else if (col.file_field != 0) {
      rc = SetField(main, col.file_field, value);
    }
    if (rc != kOk) return rc;
  }
  return kOk;
}

ErrCode LineFill(LineTable& t, StrSlice statements) {
  // The current line number is set before the first statement runs, so the statements and column
  // expressions can use it.
  SysVarSet(kSysLNum, t.current);
  StackFrame frame;
  const StrSlice before = ListItem(statements, ',', 1);
  if (before.len != 0) {
    const ErrCode rc = ExprRun(before);
    // Only errors stop the fill; incidents from the first statement let it go on.
    if (IsError(rc)) return rc;
  }
  for (uint16_t c = 1; c <= t.columns.size(); ++c) {
    StackFrame each;
    const LineColumn& col = t.columns[c - 1];
    const StrSlice value = col.screen_field != 0 ? FieldValue(kModeLoad, col.screen_field)
                                                  : ExprText(StrOf(col.assign));
    const ErrCode rc = LineCellSet(t, t.current, c, value);
    if (rc != kOk) return rc;
  }
  const StrSlice after = ListItem(statements, ',', 2);
  return after.len != 0 ? ExprRun(after) : kOk;
}

StrSlice LineTitle(const LineTable& t) {
  StackFrame frame;
  // For example, current 3 and used 12 give " 3 / 12", which is 7 characters and kept as is.
  // Current 10 gives " 10 / 12", which is 8 characters and becomes "10/12".
  StrSlice title = StrFormat(24, " %u / %u", t.current, t.used);
  if (title.len > 7) title = StrReplace(title, " ", "", true);
  // frame.Return keeps the title on the string stack after the frame ends.
  return frame.Return(title);
}

}  // namespace gestor
