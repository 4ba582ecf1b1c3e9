// Screen definitions and open screens.
//
// A ScreenDef is a loaded screen: its fields (ScreenField), name, window
// parameter text and control attribute table, all held in one memory block
// (owner 20); per-field expressions stay in the parameter text and are
// addressed by TextLoc. Definitions live in LocalLists list 4, shared by all
// their instances; a definition is freed with its last instance.
//
// A ScreenInstance is a screen open in a window, in LocalLists list 5, with a
// value buffer (one block, owner 20) of four regions: current values,
// previous values, and two copies of the main file's record. A field's text
// is its display-width bytes at its value offset in a region.
//
// Pointers to definitions and instances stay valid until a definition or
// instance is added or removed. The tables live from ScreensInit to
// ScreensDone; ScreensDone must run before LocalLists are freed.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "screens/params.h"

namespace gestor {

inline constexpr uint16_t kOwnerScreens = 20;
inline constexpr uint16_t kMaxScreenFields = 80;
inline constexpr int16_t kEditHidden = 81;
inline constexpr uint16_t kNoScreen = 0xFFFF;

// Field flags; the value-computation modes use the same bit values.
inline constexpr uint16_t kFieldClear = 1;
inline constexpr uint16_t kFieldFile = 2;
inline constexpr uint16_t kFieldAssign = 4;
inline constexpr uint16_t kFieldMainFile = 16;
inline constexpr uint16_t kFieldFollowUp = 32;
inline constexpr uint16_t kFieldDependents = 64;
inline constexpr uint16_t kFieldWindows = 256;
inline constexpr uint16_t kFieldEditable = 512;
inline constexpr uint16_t kFieldAlarm = 1024;

struct ScreenField {
  uint16_t status = 0;        // 0, or the error met while defining the field
  int16_t row = 0;            // 1-based cells
  int16_t column = 0;
  int16_t display_width = 0;  // cells in the value buffer (dates at most 8)
  uint16_t width = 0;         // width of the value
  int16_t shown_width = 0;    // width of the edit control
  int16_t edit_order = 0;     // 0 not editable, 81 hidden
  uint8_t file = 0;           // bound data file, 0 = none
  uint16_t file_field = 0;
  uint16_t flags = 0;
  TextLoc name, assignment, alarm, follow_up, dependents, windows;
  uint16_t value_offset = 0;
  uint8_t type = 0;           // type letter
};

// Index options of a definition.
inline constexpr uint8_t kIndexUnique = 1;   // UNICNDX% not 0
inline constexpr uint8_t kIndexAuto = 2;     // AUTONDX% not 0

struct ScreenDef {
  uint16_t use_count = 0;
  uint16_t field_count = 0;
  uint16_t bounds_first = 0;   // line block, 0 = none
  uint16_t bounds_last = 0;
  uint16_t begin_field = 0;    // BEGINFLD% - 1, at least 0
  uint16_t slot_base = 0;      // relational-update slots when built
  uint16_t total_width = 0;    // one region of the value buffer
  uint8_t main_file = 0;
  uint8_t index_options = 0;
  uint8_t load_flags = 0;      // low bits of _SCRSTAT when loaded
  uint8_t window_flags = 0;
  uint8_t key_map = 0;
  void* block = nullptr;       // fields, name, parameter text, attributes
  const char* name = nullptr;
  uint16_t name_len = 0;
  const char* params = nullptr;
  uint16_t params_len = 0;
  ScreenField* fields = nullptr;
  TextLoc set_loc, first_key_loc, options_loc;
  uint16_t attr_capacity = 0;
  uint16_t* attr_ids = nullptr;
  uint16_t* attr_values = nullptr;

  StrSlice Name() const { return StrSlice(name, name_len); }
  StrSlice Params() const { return StrSlice(params, params_len); }
  // The text at a location of the parameter text (empty when absent).
  StrSlice At(TextLoc loc) const { return TextAt(Params(), loc); }
};

// Handlers of an instance (installed by the window manager).
using ScreenActionFn = ErrCode (*)(uint16_t action);
using ScreenAfterActionFn = uint16_t (*)(uint8_t edit_state, uint8_t key_map, uint16_t action);

inline constexpr uint16_t kInstNoHandler = 128;
// _SCRSTAT had kScrNoLossQuestion when the screen was loaded.
inline constexpr uint16_t kInstNoLossQuestion = 256;

// Regions of the value buffer.
inline constexpr uint8_t kRegionCurrent = 1;
inline constexpr uint8_t kRegionPrevious = 2;
inline constexpr uint8_t kRegionRecord = 3;
inline constexpr uint8_t kRegionRecord2 = 4;

struct ScreenInstance {
  uint16_t definition = 0;
  uint8_t main_file = 0;
  uint16_t cell_metrics[2] = {0, 0};
  uint16_t current_field = 0;
  uint16_t index = 1;              // INDEX%
  uint16_t maint_values[3] = {0, 0, 0};
  uint8_t edit_state = 0;
  uint16_t flags = 0;
  WinHandle window = 0;
  ScreenActionFn action = nullptr;
  ScreenAfterActionFn after_action = nullptr;
  void* handler_data = nullptr;
  char* values = nullptr;          // the value buffer block
  char* current = nullptr;         // region 1
  char* previous = nullptr;        // region 2
  char* record_copy = nullptr;     // region 3
  char* record_copy2 = nullptr;    // region 4
};

// --- Tables ----------------------------------------------------------------------

void ScreensInit();
// Frees every instance and definition (their blocks and list items).
void ScreensDone();

inline constexpr int kCountCurrentDef = 0;
inline constexpr int kCountDefs = 1;
inline constexpr int kCountCurrentInst = 2;
inline constexpr int kCountInsts = 3;
// The number asked for; the current ones give 65535 when not below their count.
uint16_t ScreenCounts(int which);

// The current definition / instance, or null. The pointers stay valid only
// until the next screen is loaded or opened (a dialog opened from an action
// moves the tables): fetch them again after any call that may open one.
ScreenDef* ScreenDefCurrent();
ScreenInstance* ScreenInstCurrent();
ScreenDef* ScreenDefAt(uint16_t index);
ScreenInstance* ScreenInstAt(uint16_t index);
// The current definition's parameter text (empty without one).
StrSlice ScreenDefParams();

// --- Building and opening ------------------------------------------------------------

// Builds a definition from `def` (field count, bounds, main file and load
// flags filled in), the first def->field_count entries of `fields` (an
// array of kMaxScreenFields with row, column, widths, type and file binding
// filled in; entries up to the FD$ count are used when the count is 0), the
// screen's name and the parameter text on top of DynStrings group 31.
// Stores it at the end of the screen table and makes it current. 0, or 145
// when memory runs out.
ErrCode ScreenBuild(const ScreenDef& def, ScreenField* fields, StrSlice name);
// Opens an instance of the current definition (value buffer filled with
// spaces) and makes it current. 0, 177 without a definition, 145.
ErrCode ScreenOpen();
// Makes instance n current (65535: keep), saving the record of the one left
// when it has handlers and a main file. The current instance number (0 when
// none is open).
uint16_t ScreenSelect(uint16_t n);
// Closes instance n (65535: the current one) and, with its last instance,
// its definition; the window metrics return to their defaults. 0 or 177.
ErrCode ScreenClose(uint16_t n);
// The index of the definition named `name`, searched from the last one
// backwards; kNoScreen when absent.
uint16_t ScreenDefFind(StrSlice name);
// Makes definition d current (for loading an already loaded screen).
void ScreenDefSelect(uint16_t d);

// --- Control attributes of the current screen ----------------------------------
// MAX_IDS_ATTR% entries of (control id, value); id 0 marks a free entry.

inline constexpr int32_t kAttrNone = -1;
// Sets the value of control `id` in its entry or the first free one; false
// when there is no definition, the id is 0 or the table is full.
bool ScreenAttrSet(uint16_t id, uint16_t value);
// The value of control `id`, or kAttrNone.
int32_t ScreenAttrGet(uint16_t id);

// --- Fields of the current screen -------------------------------------------------

// A copy of field n of the current definition; for a number out of range
// its status is 124 (load flags bit 2) or 168, without a definition 177.
ScreenField FieldDefOfScreen(uint16_t n);
// The field's text in a region of the current instance (a view into the
// value buffer); error slice 168 for a bad field or region, 177 without an
// instance.
StrSlice FieldText(uint16_t n, uint8_t region);
// Formats `text` for the field's type and width and writes it into the
// current values; gives the stored text (a view) or an error slice.
StrSlice FieldStore(uint16_t n, StrSlice text);

struct FieldList {
  uint16_t count = 0;
  uint16_t items[kMaxScreenFields] = {};
};
// Field numbers whose name equals a name of the comma (or ";") list, in the
// list's order.
FieldList FieldsByName(StrSlice names);
// Fields first..last with any of the mask's flags (0: all); with mask bit
// 512 the fields whose edit order is in first..last, by edit order.
FieldList FieldsWithFlags(uint16_t mask, uint16_t first, uint16_t last);

// The screen-field resolver of the variable store (hook 0): the text of the
// current screen's field named `name` (mode 1 current, 2 previous value), or
// in mode 5 the top StrStack entry stored into it; error slice 163 when no
// field has that name.
StrSlice ScreenFieldResolve(StrSlice name, uint16_t mode);
// Registers ScreenFieldResolve as hook 0 (start-up, after the system
// variables).
void ScreenFieldHookRegister();

}  // namespace gestor
