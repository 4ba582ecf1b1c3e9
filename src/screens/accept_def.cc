// Accept definitions: parsing the field list and building its screen.
#include "screens/accept_def.h"

#include "data/dictionary.h"
#include "expr/evaluator.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/screen_def.h"
#include "screens/screen_win.h"

namespace gestor {

namespace {

// The label of every field adds at most 8 / count of its first characters to the screen name, and
// no more labels are added once the name reaches this length.
constexpr uint16_t kMaxAcceptName = 8;
// Position in this list is 1-based: ">" is 1 and "<>" is 6. RefLabel uses that position to take
// the word at the same place of the comma list in message kOperatorWords.
constexpr char kOperators[] = ">,<,==,>=,<=,<>";
constexpr char kOperatorWords[] = "0080";

// The label of a field reference with an optional operator after it, or an
// error slice 65535 when `part` is not such a reference.
StrSlice RefLabel(StrSlice part, uint16_t number, FieldDef* ref) {
  const uint16_t close = StrFindChar(part, 0, '}', false);
  // Not a reference when the part is empty, starts with a quote (a literal label), has no '}', or
  // has its first '{' after that '}'.
  if (part.len == 0 || part[0] == '\'' || part[0] == '"' || close == kNotFound ||
      StrFindChar(part, 0, '{', false) > close) {
    // kErrNothing means "a plain label, not a reference", so AcceptFieldParse can tell it from a
    // real parse error.
    return StrSlice::Err(kErrNothing);
  }
  const StrSlice op = StrTrimBlanks(StrSub(part, static_cast<int16_t>(close + 1)));
  uint16_t which = op.len == 0 ? 0 : ListPos(kOperators, op, ',');
  // Trailing text that is none of the six operators makes the part a plain label, which is then
  // evaluated as an expression.
  if (op.len != 0 && which == 0) return StrSlice::Err(kErrNothing);
  *ref = ParseFieldRef(StrSub(part, 0, static_cast<uint16_t>(close + 1)));
  if (ref->status != kOk) return StrSlice::Err(ref->status);
  // With no operator, field 1 gets ">=" (position 4) and field 2 gets "<=" (position 5), so the
  // first two references read as a from/to pair. Fields 3 and later get no words.
  if (op.len == 0 && number <= 2) which = number == 1 ? 4 : 5;   // ">=" then "<="
  const StrSlice words = which == 0 ? StrSlice() : ListItem(Msg(kOperatorWords), ',', which);
  // For example, "NAME{1}" as field 2 becomes the dictionary name of field NAME, the fifth
  // operator word, then ":".
  return StrConcat(StrConcat(FieldName(ref->file, ref->number), words), ":");
}

}  // namespace

AcceptDef AcceptDefSplit(StrSlice definition) {
  AcceptDef out;
  // An error slice passed in is copied to both parts, so a caller that checks fields.ok() sees it.
  if (!definition.ok()) {
    out.fields = out.params = definition;
    return out;
  }
  // ';' stands in for ':' only when the text has no ':' at all. A single ':' keeps every ';' as
  // written.
  if (StrFindChar(definition, 0, ':', false) == kNotFound && StrFindChar(definition, 0, ';', false) != kNotFound) {
    definition = StrReplace(definition, ";", ":", false);
    if (!definition.ok()) {
      out.fields = out.params = definition;
      return out;
    }
  }
  // Example: "'A':'N5' /FD$=x" gives cut 8, fields "'A':'N5'" and params "FD$=x", which start 2
  // bytes after the cut.
  const uint16_t cut = StrFindText(definition, " /", false);
  if (cut == kNotFound) {
    out.fields = definition;
  } else {
    out.fields = StrSub(definition, 0, cut);
    out.params = StrSub(definition, static_cast<int16_t>(cut + 2));
  }
  return out;
}

AcceptField AcceptFieldParse(StrSlice field, uint16_t number) {
  AcceptField out;
  // Everything pushed while parsing is released on return, except the label that frame.Return
  // keeps.
  StackFrame frame;
  uint16_t end = field.len;
  for (StrSlice mark : {StrSlice("/ROW"), StrSlice("/COL")}) {
    const uint16_t at = StrFindText(field, mark, false);
    if (at == kNotFound) continue;
    // The number is read 5 bytes after the mark's start, past the four letters and one separator,
    // as in "/ROW=3".
    const int16_t value = StrToInt(StrSub(field, static_cast<int16_t>(at + 5)));
    (mark[1] == 'R' ? out.row : out.col) = value;
    // The text ends at the earlier of the two marks, so neither placement reaches the ':' parts.
    if (at < end) end = at;
  }
  out.text = StrSub(field, 0, end);
  const uint16_t parts = ListCount(out.text, ':');
  const StrSlice part1 = StrTrimBlanks(ListItem(out.text, ':', 1));
  const StrSlice part2 = StrTrimBlanks(ListItem(out.text, ':', 2));
  out.target = StrTrimBlanks(ListItem(out.text, ':', 3));
  out.default_value = StrTrimBlanks(ListItem(out.text, ':', 4));
  out.target2 = StrTrimBlanks(ListItem(out.text, ':', 5));

  FieldDef ref;
  StrSlice label = RefLabel(part1, number, &ref);
  const bool is_ref = label.ok();
  // A real error, such as a bad NAME{FILE}, stops the parse. Only kErrNothing falls through to the
  // plain-label path.
  if (!is_ref && StrErr(label) != kErrNothing) {
    out.status = StrErr(label);
    return out;
  }
  // Parsing part 1 again yields its reference error. If that parse succeeds anyway, kErrSyntax is
  // reported.
  if (!is_ref && parts <= 1) {
    // A field of one part must be a reference.
    ref = ParseFieldRef(part1);
    out.status = ref.status != kOk ? ErrCode{ref.status} : kErrSyntax;
    return out;
  }
  if (!is_ref) label = part1.len == 0 ? StrSlice() : ExprText(part1);
  if (!label.ok()) {
    out.status = StrErr(label);
    return out;
  }
  if (label.len != 0 && label[0] == '{') {
    // A leading "{row,col}" is looked for in the evaluated label. For example "{3,5}Name:" gives
    // label_row 3, label_col 5 and label "Name:".
    const uint16_t close = StrFindChar(label, 0, '}', true);
    if (close != kNotFound) {
      const StrSlice place = StrSub(label, 1, static_cast<uint16_t>(close - 1));
      out.label_row = ListItemInt(place, ',', 1);
      out.label_col = ListItemInt(place, ',', 2);
      label = StrSub(label, static_cast<int16_t>(close + 1));
    }
  }
  if (is_ref) {
    out.file = ref.file;
    out.file_field = ref.number;
    out.type = static_cast<char>(ref.type);
    out.width = ref.width;
  }
  // Part 2 overrides any dictionary type and width: its value's first character is the type and
  // the rest the width. So "N5" gives 'N' and 5, and a width that is not positive becomes 0.
  if (part2.len != 0) {
    const StrSlice type = ExprText(part2);
    if (!type.ok()) {
      out.status = StrErr(type);
      return out;
    }
    if (type.len != 0) {
      out.type = type.text[0];
      const int16_t width = StrToInt(StrSub(type, 1));
      out.width = width > 0 ? static_cast<uint16_t>(width) : 0;
    }
  }
  // Keep the one pushed result (the label) and the views into `field`.
  out.label = frame.Return(label);
  return out;
}

ErrCode AcceptScreenBuild(StrSlice definition, uint16_t options) {
  StackFrame frame;
  const AcceptDef parts = AcceptDefSplit(definition);
  if (!parts.fields.ok()) return StrErr(parts.fields);
  uint16_t count = ListCount(parts.fields, ',');
  if (count > kMaxScreenFields) return kErrDataOutBound;

  AcceptField accept[kMaxScreenFields];
  ScreenField fields[kMaxScreenFields];
  uint16_t longest = 1;
  for (uint16_t i = 1; i <= count; i++) {
    const StrSlice text = ListItem(parts.fields, ',', i);
    AcceptField& a = accept[i - 1];
    // Passing the 1-based position lets RefLabel give fields 1 and 2 their default operators.
    a = AcceptFieldParse(text, i);
    if (a.status != kOk) {
      ErrNote(1, kModScreens, a.status, 0);
      // The first failing field stops the build; its own text is recorded as the incident.
      return IncidentAdd(a.status, text, 1);
    }
    if (a.label.len > longest) longest = a.label.len;
  }

  ScreenDef def;
  def.field_count = count;
  int16_t next_col = 0;
  for (uint16_t i = 1; i <= count; i++) {
    const AcceptField& a = accept[i - 1];
    ScreenField& f = fields[i - 1];
    // By default field i sits on row i, starting at the longest label's length. Labels of lengths
    // 5 and 3 put both fields at column 5.
    f.row = static_cast<int16_t>(i);
    f.column = static_cast<int16_t>(longest);
    if (a.label_row != 0 || a.label_col != 0) {
      f.row = a.label_row;
      // A braced label places its field right after itself, at label_col plus the label's length.
      f.column = static_cast<int16_t>(a.label_col + a.label.len);
    }
    if (a.row != 0) f.row = a.row;
    if (a.col != 0) f.column = a.col;
    if ((options & kAcceptOneRow) != 0) {
      f.row = accept[0].row != 0 ? accept[0].row : 1;
      // On one row, each field after the first starts one column past the previous one's width. A
      // field at column 5, 10 wide, puts the next at column 16.
      if (i > 1) f.column = next_col;
    }
    f.type = static_cast<uint8_t>(a.type);
    f.width = a.width;
    // A 'D' field is displayed at most 8 wide, while shown_width keeps the full width.
    f.display_width = static_cast<int16_t>(a.type == 'D' && a.width > 8 ? 8 : a.width);
    f.shown_width = static_cast<int16_t>(a.width);
    f.file = a.file;
    f.file_field = a.file_field;
    f.edit_order = static_cast<int16_t>(i);
    next_col = static_cast<int16_t>(f.column + f.width + 1);
  }
  if ((options & kAcceptOneRow) != 0 && count != 0) {
    def.bounds_first = 1;
    def.bounds_last = count;
  }

  // The name: the first 8 / count characters of each label, up to 8 or more.
  const uint16_t each = count == 0 ? kMaxAcceptName : static_cast<uint16_t>(kMaxAcceptName / count);
  StrSlice name;
  // For example, 3 fields give 2 characters each and a 6-character name. With 9 or more fields
  // each is 0, so 1 character each is used until the name reaches 8.
  for (uint16_t i = 1; i <= count && name.ok() && name.len < kMaxAcceptName; i++) {
    name = StrConcat(name, StrSub(accept[i - 1].label, 0, each != 0 ? each : 1));
  }
  if (!name.ok()) return StrErr(name);

  // The depth is remembered so the params pushed for ScreenBuild are dropped on every path out.
  const uint16_t depth = DynCount(kDynDefParams);
  ErrCode rc = DynPush(kDynDefParams, parts.params);
  if (rc == kOk) rc = ScreenBuild(def, fields, name);
  if (rc == kOk) rc = ScreenOpen();
  const bool opened = rc == kOk;
  if (opened) {
    // The dialog's hold on its definition, released when its instance closes.
    ScreenDef* built = ScreenDefCurrent();
    AssertFail(built != nullptr, "AcceptWinSelect");
    if (built != nullptr) built->use_count++;
  }
  for (uint16_t i = 1; rc == kOk && (options & kAcceptOneRow) == 0 && i <= count; i++) {
    const AcceptField& a = accept[i - 1];
    if (a.label.len == 0) continue;
    const ScreenField& f = ScreenDefCurrent()->fields[i - 1];
    const bool braced = a.label_row != 0 || a.label_col != 0;
    // Unbraced labels end just where their field begins (column minus label length), so they
    // follow a field moved by "/COL".
    rc = ScreenWinLabel(braced ? a.label_row : f.row,
                        braced ? a.label_col : static_cast<int16_t>(f.column - a.label.len), a.label);
  }
  // A dialog with a different name forgets the answers AcceptDefaults would otherwise offer as
  // defaults.
  if (rc == kOk && !StrEq(DynGet(kDynMessages, kDynSlotAcceptName), name)) {
    rc = DynSet(kDynMessages, kDynSlotAcceptValues, StrSlice());
    if (rc == kOk) rc = DynSet(kDynMessages, kDynSlotAcceptName, name);
  }
  // A screen opened here is closed again when a later step fails.
  if (rc != kOk && opened) IgnoreResult(ScreenClose(kNoScreen));
  IgnoreResult(DynTruncate(kDynDefParams, depth));
  return rc;
}

}  // namespace gestor
