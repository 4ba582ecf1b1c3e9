// Key bar hints of the stack's windows (see the header).
#include "screens/key_hints.h"

#include "expr/sys_vars.h"
#include "platform/render.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"
#include "screens/control_ids.h"
#include "screens/field_edit.h"
#include "screens/screen_def.h"
#include "screens/key_map.h"
#include "screens/window_stack.h"

namespace gestor {

namespace {

// Ranks: what is kept longest on a narrow row.
constexpr uint8_t kRankLeave = 0;     // Escape
constexpr uint8_t kRankRecord = 1;    // the record keys and their buttons
constexpr uint8_t kRankMove = 2;      // previous and next record
constexpr uint8_t kRankHelp = 3;
constexpr uint8_t kRankField = 4;     // undo in a field

// Words of message 0134.
constexpr uint16_t kWordChoose = 1;
constexpr uint16_t kWordUndo = 2;
constexpr uint16_t kWordButtons = 3;

constexpr uint16_t kMenuIdFirst = 1500;
constexpr uint16_t kMenuIdLimit = 1700;
// The record action that saves (position in kRecordActions).
constexpr uint8_t kRecordSave = 8;

// The keys in the order the bar shows them, with their key codes.
struct BarKey {
  uint8_t code;
  uint16_t key;
  uint8_t mods;
};
constexpr BarKey kBarKeys[] = {
    {kKeyCodeF1, kKeyF1, 0},          {kKeyCodeF1 + 1, kKeyF1 + 1, 0},
    {kKeyCodeF1 + 2, kKeyF1 + 2, 0},  {kKeyCodeF1 + 3, kKeyF1 + 3, 0},
    {kKeyCodeF1 + 4, kKeyF1 + 4, 0},  {kKeyCodeF1 + 5, kKeyF1 + 5, 0},
    {kKeyCodeF1 + 6, kKeyF1 + 6, 0},  {kKeyCodeF1 + 7, kKeyF1 + 7, 0},
    {kKeyCodeF1 + 8, kKeyF1 + 8, 0},  {kKeyCodeF1 + 9, kKeyF1 + 9, 0},
    {kKeyCodeF1 + 10, kKeyF11, 0},    {kKeyCodePageUp, kKeyPageUp, 0},
    {kKeyCodePageDown, kKeyPageDown, 0}, {kKeyCodeCtrlEnd, kKeyEnd, kModControl},
    {kKeyCodeEscape, kKeyEscape, 0},
};

std::string Word(StrSlice message, uint16_t n) {
  StackFrame frame;
  return ListItem(Msg(message), ',', n).str();
}

// The caption of an enabled, visible button of the window; empty for none.
std::string ButtonCaption(WinHandle win, uint16_t id) {
  const WinHandle b = WindowChild(win, id);
  const WinData* d = WindowData(b);
  if (d == nullptr || !d->Visible() || !d->Enabled()) return std::string();
  StackFrame frame;
  const std::string text = NarrowText(d->text);
  return StrTrimBlanks(StrOf(text)).str();
}

void Add(std::vector<KeyHint>* hints, uint16_t key, uint8_t mods, std::string label, uint8_t rank) {
  if (label.empty()) return;
  for (const KeyHint& h : *hints) {
    if (h.label == label) return;   // one key per deed: F10 and F11 both annul
  }
  KeyHint h;
  h.key = key;
  h.mods = mods;
  h.name = KeyName(key, mods);
  h.label = std::move(label);
  h.rank = rank;
  hints->push_back(std::move(h));
}

// Whether the window shows an enabled toolbar button.
bool HasBar(WinHandle win) {
  for (uint16_t id = kIdToolbarBase; IsToolbarId(id); id++) {
    if (!ButtonCaption(win, id).empty()) return true;
  }
  return false;
}

bool IsMenuButton(const WinData* d) {
  return d != nullptr && d->kind == WinKind::kButton && d->id >= kMenuIdFirst && d->id < kMenuIdLimit;
}

}  // namespace

bool ScreenKeyHints(WinHandle active, std::vector<KeyHint>* hints) {
  if (WinSlotOf(active) == nullptr) return false;
  const WinHandle focus = WindowFocus();
  const WinData* focused = WindowTopLevel(focus) == active ? WindowData(focus) : nullptr;
  const std::string leave = Word("0130", 1);
  if (IsMenuButton(focused)) {
    Add(hints, kKeyEnter, 0, Word("0134", kWordChoose), kRankRecord);
    Add(hints, kKeyF1, 0, Word("0070", 1), kRankHelp);
    Add(hints, kKeyEscape, 0, leave, kRankLeave);
    return true;
  }
  if (focused != nullptr && focused->kind == WinKind::kButton && focused->Enabled()) {
    Add(hints, kKeyEnter, 0, ButtonCaption(active, focused->id), kRankRecord);
  }
  const bool inField = focused != nullptr && focused->kind == WinKind::kEdit && IsFieldId(focused->id);
  const ScreenInstance* inst = ScreenInstCurrent();
  const bool firstField = inField && inst != nullptr && FieldNext(inst->current_field, -1) == kNoField;
  const bool toBar = firstField && HasBar(active);
  const int keymap = SysVarGet(kSysKeyMap);
  for (const BarKey& k : kBarKeys) {
    if (toBar && k.code == kKeyCodePageUp) {
      // Shift+Tab from the first field goes on to the toolbar.
      Add(hints, kKeyTab, kModShift, Word("0134", kWordButtons), kRankMove);
    }
    const uint16_t action = KeyAction(keymap, k.code);
    switch (ActionOf(action)) {
      case kWinActToolbar: {
        const uint8_t param = ActionParam(action);
        const bool move = k.code == kKeyCodePageUp || k.code == kKeyCodePageDown;
        Add(hints, k.key, k.mods, ButtonCaption(active, kIdToolbarBase + param),
            move ? kRankMove : kRankRecord);
        break;
      }
      case kWinActHelp:
        Add(hints, k.key, k.mods, Word("0070", 1), kRankHelp);
        break;
      case kWinActUndoField:
        if (inField) Add(hints, k.key, k.mods, Word("0134", kWordUndo), kRankField);
        break;
      case kWinActAfterBlock: {
        // Ctrl+End completes the record or the dialog: it saves, or confirms.
        std::string label = ButtonCaption(active, kIdToolbarBase + kRecordSave);
        if (label.empty()) label = ButtonCaption(active, kIdOkButton);
        Add(hints, k.key, k.mods, label, kRankRecord);
        break;
      }
      case kWinActCancel:
        // A dialog that asks for values is cancelled; other windows left.
        Add(hints, k.key, k.mods, WindowChild(active, kIdOkButton) != kNoWin ? Word("0020", 1) : leave,
            kRankLeave);
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace gestor
