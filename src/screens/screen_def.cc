// Screen definitions and instances: the two tables and their bookkeeping.
#include "screens/screen_def.h"

#include <cassert>
#include <cstring>

#include "data/dictionary.h"
#include "data/record_buffer.h"
#include "expr/bracket.h"
#include "expr/fixed_num.h"
#include "expr/formats.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/hooks.h"
#include "runtime/local_lists.h"
#include "runtime/mem_blocks.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/screen_win.h"

namespace gestor {

namespace {

// Indexes of the current definition and instance, and the number of items in LocalLists lists 4
// and 5. ScreenBuild, ScreenOpen and ScreenClose change the counts together with the lists, and
// ScreenCounts, ScreenDefCurrent and ScreenInstCurrent treat an index that is not below its count
// as "none".
struct ScreensState {
  uint16_t current_def = 0;
  uint16_t def_count = 0;
  uint16_t current_inst = 0;
  uint16_t inst_count = 0;
};
ScreensState g_screens;

// Set test on a short string of letters: true when c occurs anywhere in s.
bool Has(StrSlice s, char c) { return StrFindChar(s, 0, c, true) != kNotFound; }

// Type letters whose default field name is a text variable.
bool TextDefaultName(uint8_t type) { return Has("ABCDF", static_cast<char>(type)); }

// A list element as written: blanks trimmed and one pair of quotes removed.
StrSlice Element(StrSlice list, char sep, uint16_t n) {
  // For the list ` "CODE" ,B` with ',' as separator, element 1 gives CODE and element 2 gives B.
  return StrUnquote(StrTrimBlanks(ListItem(list, sep, n)));
}

// 1-based position of `name` among the elements of a comma list, 0.
uint16_t NamePos(StrSlice list, StrSlice name) {
  // An empty name never matches, so an unnamed field has no position in HIDDEN$, NOEDIT$ or EDIT$.
  if (name.len == 0) return 0;
  const uint16_t count = ListCount(list, ',');
  for (uint16_t i = 1; i <= count; i++) {
    if (StrEq(Element(list, ',', i), name)) return i;
  }
  return 0;
}

// A parameter's whole value, an evaluation error read as empty.
StrSlice Value(uint16_t n, StrSlice text) {
  // Later code reads the value as a list, so an error slice is turned into empty text rather than
  // passed on.
  const StrSlice v = ParamValue(n, kParamAll, text);
  return v.ok() ? v : StrSlice();
}

// The location of element i of the value at `loc` (trimmed, unquoted).
TextLoc ElementLoc(StrSlice text, TextLoc loc, uint16_t i) {
  // An absent value gives absent elements. An empty element keeps the value's start with length 0,
  // so it is found but empty.
  if (!loc.found()) return loc;
  const StrSlice item = Element(TextAt(text, loc), ',', i);
  if (item.len == 0) return TextLoc{loc.start, 0};
  return LocOf(text, item);
}

// `text` with a complete FD$ in front when the one it assigns (or the
// variable's) has fewer names than the fields: empty elements become
// "_SCRF<i>$" for text types and "_SCRF<i>#" for the others. *count takes
// the FD$ count when it was 0. Pushed when changed.
StrSlice WithFieldNames(StrSlice text, uint16_t* count, const ScreenField* fields) {
  // An FD$ assigned in the text is taken as written. Without one, the names come from the FD$
  // program variable, through ParamValue's fallback.
  const TextLoc loc = ParamLocate(kParFd, text);
  const StrSlice given = loc.found() ? TextAt(text, loc) : Value(kParFd, text);
  uint16_t n = *count;
  if (n == 0) n = ListCount(given, ',');
  if (n > kMaxScreenFields) n = kMaxScreenFields;
  *count = n;
  // The text is kept when the field count is 0 or when the text's own FD$ already has enough
  // names. Example: with 3 fields and FD$="A,B" a new list "A,B,_SCRF3#" is built, or "_SCRF3$"
  // when field 3 has a type from "ABCDF".
  if (n == 0 || (loc.found() && ListCount(given, ',') >= n)) return text;
  StrSlice list;
  for (uint16_t i = 1; i <= n && list.ok(); i++) {
    StrSlice e = Element(given, ',', i);
    // Element i of the list belongs to fields[i - 1]. The 16-byte format holds "_SCRF" plus at
    // most two digits, because n is capped at 80.
    if (e.len == 0) e = StrFormat(16, TextDefaultName(fields[i - 1].type) ? "_SCRF%u$" : "_SCRF%u#", i);
    list = i == 1 ? StrCopy(e) : StrConcat(StrConcat(list, ","), e);
  }
  StrSlice out = StrConcat(ParamName(kParFd), "=\"");
  out = StrConcat(StrConcat(out, list), "\"");
  // The new assignment is put in front of the old text with ':' between them. The old FD$ is kept
  // in the text.
  return text.len == 0 ? out : StrConcat(StrConcat(out, ":"), text);
}

// The follow-up and dependents of a field from its own parameter NAME$
// (used when PERFORM$ is absent): a value starting with "_" is all
// dependents; otherwise element 1 is the follow-up and the rest dependents.
void OwnFollowUp(StrSlice text, ScreenField* f) {
  // Releases the name with "$" added, which StrConcat pushes, when the function returns. The
  // locations stored in f point into `text` and stay valid.
  StackFrame frame;
  const StrSlice name = TextAt(text, f->name);
  if (name.len == 0) return;
  // The field's own follow-up list is the parameter named after the field plus "$". For field CODE
  // that is CODE$.
  const TextLoc loc = KeyLocate(text, StrConcat(name, "$"));
  if (!loc.found() || loc.len == 0) return;
  const StrSlice value = TextAt(text, loc);
  // Example: CODE$="_A,B" makes all of "_A,B" the dependents and leaves no follow-up.
  // CODE$="P,A,B" makes P the follow-up and "A,B" the dependents.
  if (value[0] == '_') {
    f->dependents = loc;
    f->follow_up = TextLoc{loc.start, 0};
    return;
  }
  const StrSlice first = ListItem(value, ',', 1);
  f->follow_up = first.len == 0 ? TextLoc{loc.start, 0} : LocOf(text, first);
  const StrSlice rest = ListRest(value, ',');
  f->dependents = rest.len == 0 ? TextLoc{loc.start, 0} : LocOf(text, rest);
}

// The texts of a screen's parameters that post-processing consults.
struct BuildLists {
  StrSlice filedef, hidden, noedit, edit, clear;
};

// Binding, edit order, flags, shown width and value offset of field i.
void FieldFinish(const ScreenDef& def, StrSlice text, const BuildLists& lists, uint16_t i,
                 ScreenField* f, uint16_t* total) {
  StackFrame frame;
  const StrSlice name = TextAt(text, f->name);
  // FILEDEF$ element i binds field i. Element field_count + 1 names the main file, and ScreenBuild
  // reads it.
  const StrSlice bind = StrTrimBlanks(ListItem(lists.filedef, ',', i));
  if (bind.len != 0) {
    FieldDef ref;
    ref.status = kErrSyntax;
    // Only a binding containing "{" is given to ParseFieldRef. Any other binding, or a failed
    // parse, is read as "file;field" numbers, so "3;7" binds file 3 field 7.
    if (Has(bind, '{')) ref = ParseFieldRef(bind);
    if (ref.status == kOk) {
      f->file = ref.file;
      f->file_field = ref.number;
    } else {
      f->file = static_cast<uint8_t>(StrToInt(StrTrimBlanks(ListItem(bind, ';', 1))));
      f->file_field = static_cast<uint16_t>(StrToInt(StrTrimBlanks(ListItem(bind, ';', 2))));
    }
  } else if ((def.load_flags & 4) != 0 && def.main_file != 0 && name.len != 0) {
    // Without a binding, load flags bit 4 binds a named field to the main file's field of the same
    // name. The loop has no break, so when several file fields match, the last one wins.
    const uint16_t count = FieldCount(def.main_file);
    for (uint16_t k = 1; k <= count; k++) {
      if (!StrEq(FieldName(def.main_file, k), name)) continue;
      const uint16_t width = FieldWidth(def.main_file, k);
      // The edit width follows the file width only while it still equals the value width, which
      // means WIDTHS$ did not set it.
      if (f->shown_width == static_cast<int16_t>(f->width)) f->shown_width = static_cast<int16_t>(width);
      f->file = def.main_file;
      f->file_field = k;
      f->type = 'A';
      f->width = width;
      f->display_width = static_cast<int16_t>(width);
    }
  }

  // A field bound to a data file other than the main file cannot be edited, unless it is the begin
  // field.
  const bool foreign = def.main_file != 0 && f->file != 0 && f->file != def.main_file;
  // Edit order is chosen in this sequence. An unnamed field gets its position. A name in HIDDEN$
  // gets 81. A name in NOEDIT$, or a foreign field, gets 0, except field begin_field. Any other
  // field gets its position in EDIT$, or its own number when EDIT$ does not list it.
  if (name.len == 0) {
    f->edit_order = static_cast<int16_t>(i);
  } else if (NamePos(lists.hidden, name) != 0) {
    f->edit_order = kEditHidden;
  } else if (i != def.begin_field && (NamePos(lists.noedit, name) != 0 || foreign)) {
    f->edit_order = 0;
  } else {
    const uint16_t pos = NamePos(lists.edit, name);
    f->edit_order = static_cast<int16_t>(pos != 0 ? pos : i);
  }

  uint16_t flags = 0;
  // A field is marked for clearing when its CLEAR$ element reads as 0. An absent element is given
  // to StrToInt as empty text.
  if (StrToInt(StrTrimBlanks(ListItem(lists.clear, ',', i))) == 0) flags |= kFieldClear;
  if (f->file != 0) flags |= kFieldFile;
  if (f->assignment.len != 0) flags |= kFieldAssign;
  if (f->file != 0 && f->file == def.main_file) flags |= kFieldMainFile;
  if (f->follow_up.len != 0) flags |= kFieldFollowUp;
  if (f->dependents.len != 0) flags |= kFieldDependents;
  const StrSlice windows = TextAt(text, f->windows);
  // Only the last ';' element of the field's WINDOWS$ text decides the windows flag.
  if (StrTrimBlanks(ListItem(windows, ';', ListCount(windows, ';'))).len != 0) flags |= kFieldWindows;
  if (f->edit_order != 0) flags |= kFieldEditable;
  if (f->alarm.len != 0) flags |= kFieldAlarm;
  f->flags = flags;

  // Example: 80 columns, left margin 2, column 70 give room 8, so a shown width of 12 becomes 8.
  // Room below 0 gives 0. With 0 columns reported, no clamp is made.
  const uint16_t columns = ScreenWinColumns();
  if (columns != 0) {
    const int32_t room = static_cast<int32_t>(columns) - ScreenWinLeftMargin() - f->column;
    if (f->shown_width > room) f->shown_width = static_cast<int16_t>(room);
    if (f->shown_width < 0) f->shown_width = 0;
  }
  // Offsets are running sums of display widths in field order. Widths 10 and 8 give offsets 0 and
  // 10 and a total of 18. A negative display width adds nothing.
  f->value_offset = *total;
  *total = static_cast<uint16_t>(*total + (f->display_width > 0 ? f->display_width : 0));
}

// Keeps the current definition in step with the instance and copies the definition's key map into
// the system variable. An index outside the list changes nothing.
void MakeCurrent(uint16_t n) {
  const ScreenInstance* inst = ScreenInstAt(n);
  if (inst == nullptr) return;
  g_screens.current_inst = n;
  g_screens.current_def = inst->definition;
  if (const ScreenDef* def = ScreenDefAt(inst->definition)) SysVarSet(kSysKeyMap, def->key_map);
}

// Type letters whose values FixedToText gives as numbers when a 4-byte number entry is written;
// 'N', 'L' and digits 1 to 9.
bool NumericType(uint8_t type) { return Has("NL123456789", static_cast<char>(type)); }

}  // namespace

void ScreensInit() { g_screens = ScreensState{}; }

void ScreensDone() {
  // Always takes item 0 until the list is empty, because LocalRemove moves the later items down.
  // Each instance's value block is freed before its list item.
  while (ScreenInstance* inst = ScreenInstAt(0)) {
    if (inst->values != nullptr) IgnoreResult(BlockFree(kOwnerScreens, inst->values));
    IgnoreResult(LocalRemove(kListScreens, 0));
  }
  while (ScreenDef* def = ScreenDefAt(0)) {
    if (def->block != nullptr) IgnoreResult(BlockFree(kOwnerScreens, def->block));
    IgnoreResult(LocalRemove(kListScreenDefs, 0));
  }
  g_screens = ScreensState{};
}

uint16_t ScreenCounts(int which) {
  switch (which) {
    case kCountCurrentDef:
      // With no definitions, current_def 0 is not below count 0, so the answer is 65535.
      return g_screens.current_def < g_screens.def_count ? g_screens.current_def : kNoScreen;
    case kCountDefs: return g_screens.def_count;
    case kCountCurrentInst:
      return g_screens.current_inst < g_screens.inst_count ? g_screens.current_inst : kNoScreen;
    case kCountInsts: return g_screens.inst_count;
    default: return kNoScreen;
  }
}

ScreenDef* ScreenDefAt(uint16_t index) {
  return static_cast<ScreenDef*>(LocalGet(kListScreenDefs, index));
}

ScreenInstance* ScreenInstAt(uint16_t index) {
  return static_cast<ScreenInstance*>(LocalGet(kListScreens, index));
}

ScreenDef* ScreenDefCurrent() {
  return g_screens.current_def < g_screens.def_count ? ScreenDefAt(g_screens.current_def) : nullptr;
}

ScreenInstance* ScreenInstCurrent() {
  return g_screens.current_inst < g_screens.inst_count ? ScreenInstAt(g_screens.current_inst)
                                                       : nullptr;
}

StrSlice ScreenDefParams() {
  const ScreenDef* def = ScreenDefCurrent();
  return def == nullptr ? StrSlice() : def->Params();
}

}  // namespace gestor

namespace gestor {

// --- Building and opening ------------------------------------------------------------

ErrCode ScreenBuild(const ScreenDef& in, ScreenField* fields, StrSlice name) {
  // Releases every text pushed while building. The final text is copied into the block before the
  // return.
  StackFrame frame;
  ScreenDef def = in;
  // Copies the top parameter text, then may put a full FD$ in front of it and may set the field
  // count from that FD$. All TextLocs below refer to this text, which is stored in the block.
  StrSlice text = WithFieldNames(StrCopy(DynLast(kDynDefParams)), &def.field_count, fields);
  if (!text.ok()) return StrErr(text);
  if (!name.ok()) return StrErr(name);

  const TextLoc fd = ParamLocate(kParFd, text);
  const TextLoc assign = ParamLocate(kParAssign, text);
  const TextLoc alarm = ParamLocate(kParAlarm, text);
  const TextLoc perform = ParamLocate(kParPerform, text);
  const TextLoc dependents = ParamLocate(kParUpdFields, text);
  const TextLoc windows = ParamLocate(kParWindows, text);
  const StrSlice names = TextAt(text, fd);

  // Bounds already given by the caller are kept. BOUNDS$ names the first and last fields of the
  // line block, and they become positions in FD$. A name not in FD$ gives 0.
  if (def.bounds_first == 0 && def.field_count != 0) {
    const StrSlice bounds = Value(kParBounds, text);
    def.bounds_first = NamePos(names, Element(bounds, ',', 1));
    def.bounds_last = NamePos(names, Element(bounds, ',', 2));
  }
  const int16_t begin = ParamNumberIn(kParBeginFld, kParamAll, text);
  // BEGINFLD% 3 gives begin field 2. A value of 1 or less, or a failed evaluation, gives 0.
  def.begin_field = begin > 1 ? static_cast<uint16_t>(begin - 1) : 0;
  // Records how many relational-update slots DynStrings holds when the definition is built.
  def.slot_base = DynCount(kDynDataFiles);
  def.total_width = 0;
  const StrSlice filedef = Value(kParFileDef, text);
  if (def.main_file == 0) {
    // With 4 fields, FILEDEF$ element 5 names the main file. A main file given by the caller is
    // kept.
    const StrSlice main = StrTrimBlanks(ListItem(filedef, ',', static_cast<uint16_t>(def.field_count + 1)));
    if (main.len != 0) def.main_file = FileNumber(main);
  }
  def.index_options = 0;
  if (ParamNumberIn(kParUnicNdx, kParamAll, text) != 0) def.index_options |= kIndexUnique;
  if (ParamNumberIn(kParAutoNdx, kParamAll, text) != 0) def.index_options |= kIndexAuto;
  def.key_map = static_cast<uint8_t>(ParamNumberIn(kParKeyMap, kParamAll, text));
  SysVarSet(kSysKeyMap, def.key_map);
  def.set_loc = ParamLocate(kParSet, text);
  def.first_key_loc = ElementLoc(text, ParamLocate(kParIk1, text), 1);
  def.options_loc = ParamLocate(kParRelOpt, text);
  const int16_t capacity = ParamNumberIn(kParMaxIdsAttr, kParamAll, text);
  def.attr_capacity = capacity > 0 ? static_cast<uint16_t>(capacity) : 0;

  const StrSlice widths = Value(kParWidths, text);
  const StrSlice types = Value(kParTypes, text);
  for (uint16_t i = 1; i <= def.field_count; i++) {
    ScreenField& f = fields[i - 1];
    f.status = kOk;
    f.name = ElementLoc(text, fd, i);
    f.assignment = ElementLoc(text, assign, i);
    f.alarm = ElementLoc(text, alarm, i);
    f.follow_up = ElementLoc(text, perform, i);
    f.dependents = ElementLoc(text, dependents, i);
    f.windows = ElementLoc(text, windows, i);
    f.shown_width = static_cast<int16_t>(f.width);
    const int16_t shown = StrToInt(StrTrimBlanks(ListItem(widths, ',', i)));
    if (shown != 0) f.shown_width = shown;
    const StrSlice code = StrTrimBlanks(ListItem(types, ',', i));
    // Only a number names a type; words such as "S" are not read as 1.
    if (code.len != 0 && code[0] >= '0' && code[0] <= '9' && StrToInt(code) != 0) {
      // A numeric code replaces the type letter with that number's byte, for example "3" gives 3.
      // The type then no longer matches the letters or digit characters that FieldStore and
      // NumericType test.
      f.type = static_cast<uint8_t>(StrToInt(code));
    }
    // PERFORM$ absent: each field's follow-up and dependents come from its own NAME$ parameter
    // instead.
    if (!perform.found()) OwnFollowUp(text, &f);
  }

  BuildLists lists;
  lists.filedef = filedef;
  lists.hidden = Value(kParHidden, text);
  // NOEDIT$ may hold bracket forms, which are expanded first. A failed expansion leaves no field
  // marked non-editable by that list.
  lists.noedit = BracketExpand(Value(kParNoEdit, text), 0);
  if (!lists.noedit.ok()) lists.noedit = StrSlice();
  lists.edit = Value(kParEdit, text);
  lists.clear = Value(kParClear, text);
  for (uint16_t i = 1; i <= def.field_count; i++) {
    FieldFinish(def, text, lists, i, &fields[i - 1], &def.total_width);
  }

  // One block: fields, name, parameter text, then the attribute words.
  const uint32_t fields_size = static_cast<uint32_t>(def.field_count) * sizeof(ScreenField);
  // Rounds up to an even offset so the 16-bit attribute words are aligned. Example: fields 100 +
  // name 5 + text 40 = 145, which rounds to 146. A capacity of 3 then gives 146 + 12 = 158 bytes:
  // ids first, then values.
  const uint32_t attrs_at = (fields_size + name.len + text.len + 1u) & ~1u;
  const uint32_t size = attrs_at + 4u * def.attr_capacity;
  // A zero size is raised to 1 so the allocator is never asked for 0 bytes. Attribute ids are set
  // by ScreenAttrSet; an id of 0 marks a free entry.
  char* block = static_cast<char*>(BlockAlloc(kOwnerScreens, size != 0 ? size : 1, 0));
  if (block == nullptr) return kErrOutOfMemory;
  if (fields_size != 0) std::memcpy(block, fields, fields_size);
  if (name.len != 0) std::memcpy(block + fields_size, name.text, name.len);
  if (text.len != 0) std::memcpy(block + fields_size + name.len, text.text, text.len);
  def.block = block;
  def.fields = reinterpret_cast<ScreenField*>(block);
  def.name = block + fields_size;
  def.name_len = name.len;
  def.params = block + fields_size + name.len;
  def.params_len = text.len;
  def.attr_ids = reinterpret_cast<uint16_t*>(block + attrs_at);
  def.attr_values = def.attr_ids + def.attr_capacity;
  // The definition is copied into the list by value. Its pointers lead into `block`, which the
  // list item owns from here and ScreenClose or ScreensDone frees.
  if (LocalSet(kListScreenDefs, g_screens.def_count, &def, sizeof def) == nullptr) {
    IgnoreResult(BlockFree(kOwnerScreens, block));
    return kErrOutOfMemory;
  }
  // The new definition is appended at index def_count and becomes current.
  g_screens.current_def = g_screens.def_count++;
  return kOk;
}

ErrCode ScreenOpen() {
  const ScreenDef* def = ScreenDefCurrent();
  if (def == nullptr) return kErrScreenStruct;
  ScreenInstance inst;
  inst.definition = g_screens.current_def;
  inst.main_file = def->main_file;
  ScreenWinCellMetrics(inst.cell_metrics);
  const int16_t index = ParamNumberIn(kParIndex, kParamAll, def->Params());
  // INDEX% below 1, or failing to evaluate, opens on index 1.
  inst.index = index > 0 ? static_cast<uint16_t>(index) : 1;
  inst.window = ScreenWinTop();
  const uint32_t record = def->main_file != 0 ? RecordLength(def->main_file) : 0;
  // Layout: current and previous values take total_width bytes each, followed by two record copies
  // of RecordLength bytes each. Without a main file both copies are empty.
  const uint32_t size = 2u * def->total_width + 2u * record;
  // Filled with spaces, so every field starts blank in all four regions.
  inst.values = static_cast<char*>(BlockAlloc(kOwnerScreens, size != 0 ? size : 1, ' '));
  if (inst.values == nullptr) return kErrOutOfMemory;
  inst.current = inst.values;
  inst.previous = inst.current + def->total_width;
  inst.record_copy = inst.previous + def->total_width;
  inst.record_copy2 = inst.record_copy + record;
  if (LocalSet(kListScreens, g_screens.inst_count, &inst, sizeof inst) == nullptr) {
    IgnoreResult(BlockFree(kOwnerScreens, inst.values));
    return kErrOutOfMemory;
  }
  MakeCurrent(g_screens.inst_count++);
  return kOk;
}

uint16_t ScreenSelect(uint16_t n) {
  // 65535, an index out of range, or the current instance leaves the selection as it is and only
  // reports it.
  if (n != kNoScreen && n < g_screens.inst_count && n != g_screens.current_inst) {
    const ScreenInstance* cur = ScreenInstCurrent();
    if (cur != nullptr && (cur->flags & kInstNoHandler) == 0 && cur->main_file != 0) {
      const StrSlice record = RecordText(cur->main_file, kRecordWhole);
      // The whole record text must be exactly twice RecordLength. It then fills regions 3 and 4
      // together, which follow each other in the block.
      const uint32_t room = 2u * RecordLength(cur->main_file);
      if (record.ok() && record.len == room) std::memcpy(cur->record_copy, record.text, record.len);
    }
    MakeCurrent(n);
  }
  // With no instance open the answer is 0, not 65535.
  return g_screens.inst_count == 0 ? 0 : g_screens.current_inst;
}

ErrCode ScreenClose(uint16_t n) {
  // 65535 stands for the current instance.
  if (n == kNoScreen) n = g_screens.current_inst;
  ScreenInstance* inst = ScreenInstAt(n);
  if (n >= g_screens.inst_count || inst == nullptr) return kErrScreenStruct;
  const uint16_t d = inst->definition;
  ScreenDef* def = ScreenDefAt(d);
  if (def == nullptr) return kErrScreenStruct;
  IgnoreResult(BlockFree(kOwnerScreens, inst->values));
  IgnoreResult(LocalRemove(kListScreens, n));
  g_screens.inst_count--;
  // The instances after n moved down one place; the current one with them.
  if (g_screens.current_inst > n) g_screens.current_inst--;
  // Closing the last instance in the list moves the current one to the new last instance.
  if (g_screens.current_inst >= g_screens.inst_count && g_screens.inst_count != 0) {
    g_screens.current_inst = static_cast<uint16_t>(g_screens.inst_count - 1);
  }
  // When the use count reaches 0, or was already 0, the definition's block and list item are
  // freed.
  if (def->use_count > 0) def->use_count--;
  if (def->use_count == 0) {
    IgnoreResult(BlockFree(kOwnerScreens, def->block));
    IgnoreResult(LocalRemove(kListScreenDefs, d));
    g_screens.def_count--;
    // Definition indexes above d move down one place, so every remaining instance's definition
    // number is lowered to match.
    for (uint16_t k = 0; k < g_screens.inst_count; k++) {
      ScreenInstance* other = ScreenInstAt(k);
      if (other->definition > d) other->definition--;
    }
    if (g_screens.current_def > d) g_screens.current_def--;
  }
  if (g_screens.inst_count != 0) {
    MakeCurrent(g_screens.current_inst);
  } else {
    g_screens.current_inst = 0;
    // With no instances left, the current definition is clamped to the last one that remains, or
    // 0.
    if (g_screens.current_def >= g_screens.def_count) {
      g_screens.current_def = g_screens.def_count != 0 ? static_cast<uint16_t>(g_screens.def_count - 1) : 0;
    }
  }
  ScreenWinMetricsReset();
  return kOk;
}

uint16_t ScreenDefFind(StrSlice name) {
  // The search runs from the newest definition back, so the latest of two definitions with the
  // same name is found.
  for (uint16_t d = g_screens.def_count; d > 0; d--) {
    const ScreenDef* def = ScreenDefAt(static_cast<uint16_t>(d - 1));
    if (def != nullptr && StrCompare(def->Name(), name) == 0) return static_cast<uint16_t>(d - 1);
  }
  return kNoScreen;
}

void ScreenDefSelect(uint16_t d) {
  if (d < g_screens.def_count) g_screens.current_def = d;
}

// --- Control attributes of the current screen ----------------------------------

bool ScreenAttrSet(uint16_t id, uint16_t value) {
  ScreenDef* def = ScreenDefCurrent();
  if (def == nullptr || id == 0) return false;
  // slot starts at capacity, meaning none found. A matching id wins over a free entry found
  // earlier. Otherwise the first free entry is used.
  uint16_t slot = def->attr_capacity;
  for (uint16_t k = 0; k < def->attr_capacity; k++) {
    if (def->attr_ids[k] == id) {
      slot = k;
      break;
    }
    // Only the first free entry is remembered, because slot changes only while it still equals
    // capacity.
    if (def->attr_ids[k] == 0 && slot == def->attr_capacity) slot = k;
  }
  if (slot == def->attr_capacity) return false;
  def->attr_ids[slot] = id;
  def->attr_values[slot] = value;
  return true;
}

int32_t ScreenAttrGet(uint16_t id) {
  const ScreenDef* def = ScreenDefCurrent();
  // Id 0 marks free entries, so asking for 0 always gives kAttrNone.
  if (def == nullptr || id == 0) return kAttrNone;
  for (uint16_t k = 0; k < def->attr_capacity; k++) {
    if (def->attr_ids[k] == id) return def->attr_values[k];
  }
  return kAttrNone;
}

// --- Fields of the current screen -------------------------------------------------

ScreenField FieldDefOfScreen(uint16_t n) {
  ScreenField out;
  const ScreenDef* def = ScreenDefCurrent();
  if (def == nullptr) {
    out.status = kErrScreenStruct;
  } else if (n == 0 || n > def->field_count) {
    // An out-of-range number returns a field with default values and only its status set.
    out.status = (def->load_flags & 2) != 0 ? kErrUndefWarning : kErrDataOutBound;
  } else {
    out = def->fields[n - 1];
  }
  return out;
}

StrSlice FieldText(uint16_t n, uint8_t region) {
  const ScreenInstance* inst = ScreenInstCurrent();
  const ScreenDef* def = inst != nullptr ? ScreenDefAt(inst->definition) : nullptr;
  if (def == nullptr) return StrSlice::Err(kErrScreenStruct);
  // Regions 1 to 4 map to the bases below. A field whose display width is 0 or negative gives an
  // empty view.
  if (n == 0 || n > def->field_count || region < kRegionCurrent || region > kRegionRecord2) {
    return StrSlice::Err(kErrDataOutBound);
  }
  // The base pointers are laid out in region order, so region r uses bases[r - 1].
  const char* bases[] = {inst->current, inst->previous, inst->record_copy, inst->record_copy2};
  const ScreenField& f = def->fields[n - 1];
  const uint16_t width = f.display_width > 0 ? static_cast<uint16_t>(f.display_width) : 0;
  return StrSlice(bases[region - 1] + f.value_offset, width);
}

StrSlice FieldStore(uint16_t n, StrSlice text) {
  if (!text.ok()) return text;
  const StrSlice place = FieldText(n, kRegionCurrent);
  if (!place.ok()) return place;
  const ScreenField& f = ScreenDefAt(ScreenInstCurrent()->definition)->fields[n - 1];
  StackFrame frame;
  // Numbers are fitted with their decimals ("." as the point); other
  // types are aligned and cut by their type, into the cells the field has
  // (a long date lives in 8).
  const char type = static_cast<char>(f.type);
  // The value width is cut to the cells in the buffer. For a long date the field may be wider than
  // its 8 cells.
  const uint16_t width = f.width < place.len ? f.width : place.len;
  const StrSlice fitted = type == 'N' || (type >= '1' && type <= '9')
                              ? FieldFormat(type, width, text)
                              : FitToWidth(type, text, static_cast<int16_t>(width));
  if (!fitted.ok()) return frame.Return(fitted);
  char* out = const_cast<char*>(place.text);
  // A fitted text longer than the cells is cut, and a shorter one is padded with spaces. The cells
  // are rewritten completely either way.
  const uint16_t copy = fitted.len < place.len ? fitted.len : place.len;
  std::memcpy(out, fitted.text, copy);
  std::memset(out + copy, ' ', place.len - copy);
  return place;
}

FieldList FieldsByName(StrSlice names) {
  FieldList out;
  const ScreenDef* def = ScreenDefCurrent();
  if (def == nullptr || !names.ok()) return out;
  StackFrame frame;
  // ';' is accepted as a separator by turning it into ','.
  const StrSlice list = StrTranslate(names, ";", ",");
  const uint16_t count = ListCount(list, ',');
  for (uint16_t k = 1; k <= count; k++) {
    const StrSlice name = Element(list, ',', k);
    if (name.len == 0) continue;
    // Every field with that name is added once for each time the name appears in the list. The
    // list stops at 80 entries.
    for (uint16_t i = 1; i <= def->field_count && out.count < kMaxScreenFields; i++) {
      if (StrEq(def->At(def->fields[i - 1].name), name)) out.items[out.count++] = i;
    }
  }
  return out;
}

FieldList FieldsWithFlags(uint16_t mask, uint16_t first, uint16_t last) {
  FieldList out;
  const ScreenDef* def = ScreenDefCurrent();
  if (def == nullptr) return out;
  if ((mask & kFieldEditable) != 0) {
    // Edit orders are visited from first to last, but never past field_count. Hidden fields, which
    // have order 81, are left out because field_count is at most 80.
    for (uint16_t order = first; order <= last && order <= def->field_count; order++) {
      for (uint16_t i = 1; i <= def->field_count; i++) {
        if (def->fields[i - 1].edit_order == static_cast<int16_t>(order) &&
            out.count < kMaxScreenFields) {
          out.items[out.count++] = i;
        }
      }
    }
    return out;
  }
  // Field numbers start at 1, so a first of 0 is read as 1. Field_count is at most 80, so the list
  // cannot overflow.
  for (uint16_t i = first < 1 ? 1 : first; i <= last && i <= def->field_count; i++) {
    if (mask == 0 || (def->fields[i - 1].flags & mask) != 0) out.items[out.count++] = i;
  }
  return out;
}

StrSlice ScreenFieldResolve(StrSlice name, uint16_t mode) {
  const ScreenInstance* inst = ScreenInstCurrent();
  const ScreenDef* def = inst != nullptr ? ScreenDefAt(inst->definition) : nullptr;
  if (def == nullptr || !name.ok() || name.len == 0) return StrSlice::Err(kErrData);
  uint16_t n = 0;
  for (uint16_t i = 1; i <= def->field_count && n == 0; i++) {
    if (StrEq(def->At(def->fields[i - 1].name), name)) n = i;
  }
  if (n == 0) return StrSlice::Err(kErrData);
  const uint8_t type = def->fields[n - 1].type;
  if (mode == kResolveWrite) {
    // In write mode the value to store is the top StrStack entry.
    StrSlice value = StackTop();
    // A number entry is 4 bytes; a text-named field always gets text.
    if (NumericType(type) && VarKindOf(name) != kKindText && value.len == 4) {
      value = FixedToText(FixedOf(value), SysVarGet(kSysPrecis));
    }
    return FieldStore(n, value);
  }
  const StrSlice text = FieldText(n, mode == kResolveReadPrevious ? kRegionPrevious : kRegionCurrent);
  // An empty or blank logical field reads as "0".
  if (type == 'L' && text.ok() && (text.len == 0 || text[0] == ' ')) return StrSlice("0");
  return text;
}

void ScreenFieldHookRegister() { HookRegister<kHookScreenField>(ScreenFieldResolve); }

}  // namespace gestor
