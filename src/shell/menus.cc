// Menus, the menu window and the status line (see the header).
#include "shell/menus.h"

#include <algorithm>
#include <string>

#include "expr/dates.h"
#include "expr/scr_stat.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "screens/key_map.h"
#include "screens/menu_grid.h"
#include "screens/params.h"
#include "screens/window_manager.h"
#include "screens/actions.h"
#include "base/environment.h"
#include "base/folders.h"

namespace gestor {

namespace {

constexpr uint8_t kGridOptions = 255;
// Cells an item's button takes beyond its text: the brackets.
constexpr int32_t kItemFrameCells = 2;
constexpr uint16_t kScrStatMenu = kScrCollectLabels | kScrFileOptional;

// The part of the menu text before the path, and the path without its
// parentheses (views).
StrSlice MenuHead(StrSlice menu) {
  const uint16_t open = StrFindChar(menu, 0, '(', true);
  return open == kNotFound ? menu : StrSub(menu, 0, open);
}

StrSlice MenuPath(StrSlice menu) {
  const uint16_t open = StrFindChar(menu, 0, '(', true);
  if (open == kNotFound) return StrSlice();
  StrSlice inner = StrSub(menu, static_cast<int16_t>(open + 1));
  return inner.len == 0 ? inner : StrSub(inner, 0, static_cast<uint16_t>(inner.len - 1));
}

uint16_t TabCount(StrSlice line) {
  uint16_t n = 0;
  for (uint16_t i = 0; i < line.len; i++) n += line[i] == '\t';
  return n;
}

// The action of an item without one: the next level of the same menu.
StrSlice DefaultAction(StrSlice menu, uint16_t item) {
  StrSlice path = MenuPath(menu);
  StrSlice step = StrFormat(8, "%u", item);
  StrSlice inner = path.len == 0 ? step : StrJoin(path, ",", step);
  StrSlice text = StrConcat("Menu ", MenuHead(menu));
  text = StrConcat(text, ",(");
  text = StrConcat(text, inner);
  return StrConcat(text, ")");
}

}  // namespace

void MenusReset() { StatusLineReset(); }


bool MenuFileFound(StrSlice menu, StrSlice* file_name) {
  *file_name = NameOfKind(StrTrimBlanks(ListItem(MenuHead(menu), ',', 1)), kKindStartMenu);
  StackFrame frame;
  return FolderSearch(EnvGet(kEnvDataFolders), *file_name).len != 0;
}

MenuLevel MenuRead(StrSlice menu) {
  StackFrame frame;
  MenuLevel level{StrSlice(), DynCount(kDynMenuActions), 0, kOk};
  StrSlice path = MenuPath(menu);
  const uint16_t depth = path.len == 0 ? 0 : ListCount(path, ',');
  StrSlice name = StrTrimBlanks(ListItem(MenuHead(menu), ',', 1));
  StrSlice file = FolderSearch(EnvGet(kEnvDataFolders), NameOfKind(name, kKindStartMenu));

  // The file's lines go through the line queue, after whatever it holds.
  const uint16_t first = DynCount(kDynFileLines);
  uint16_t lines = 0;
  if (file.len != 0) {
    lines = SectionRead(file, kLineWhole, 0, kDynFileLines);
    if (lines == kSectionFail) {
      while (DynCount(kDynFileLines) > first) IgnoreResult(DynDelete(kDynFileLines, first));
      lines = 0;
      if (SectionError() != kErrFileNotFound) level.status = SectionError();
    }
  }

  // The label list is rebuilt at this mark for each item; `keep` is the
  // mark just above it.
  const uint16_t labels_mark = StackMark();
  uint16_t keep = labels_mark;
  StrSlice labels;
  uint16_t d = 0, j = 0;
  uint16_t taken = 0;
  for (; taken < lines; taken++) {
    StackRelease(keep);
    StrSlice line = StrCopy(DynGet(kDynFileLines, first));
    IgnoreResult(DynDelete(kDynFileLines, first));
    StrSlice body = StrTrim(line, " \t\r", kTrimBoth);
    if (body.len == 0) continue;   // blank lines are no items
    const uint16_t t = TabCount(line);
    // A line above the level reached ends its subtree: the wanted level (or
    // the parent on the path) has no more lines.
    if (t < d) {
      taken++;
      break;
    }
    if (t == d && d < depth) {
      if (ListItemInt(path, ',', static_cast<uint16_t>(d + 1)) == j && labels.len == 0) {
        d++;
        j = 0;
      } else {
        j++;
      }
      continue;
    }
    if (d != depth || t != depth) continue;
    StrSlice label = StrTrim(ListItem(body, ',', 1), " \t", kTrimBoth);
    const uint16_t comma = StrFindChar(body, 0, ',', false);
    StrSlice action = comma == kNotFound ? StrSlice()
                                         : StrTrim(StrSub(body, static_cast<int16_t>(comma + 1)),
                                                   " \t", kTrimBoth);
    if (action.len == 0) action = DefaultAction(menu, level.count);
    const ErrCode set = DynSet(kDynMenuActions, static_cast<uint16_t>(level.base + level.count), action);
    if (set != kOk) {
      level.status = ErrFail(kModDynStrings, set, menu);
      taken++;
      break;
    }
    level.count++;
    labels = StackMoveDown(labels_mark, StrJoin(labels, ",", label));
    keep = StackMark();
  }
  for (; taken < lines; taken++) IgnoreResult(DynDelete(kDynFileLines, first));
  StackRelease(keep);
  level.labels = frame.Return(labels);
  return level;
}

ErrCode MenuChoose(WinHandle win, uint16_t item) {
  const WinSlot* slot = WinSlotOf(win);
  if (slot == nullptr) return kErrScreenStruct;
  StackFrame frame;
  StrSlice action = StrCopy(DynGet(kDynMenuActions, static_cast<uint16_t>(slot->data + item)));
  if (action.len == 0) return kOk;
  return ActionRun(action);
}

ErrCode MenuWindowAction(uint16_t action, intptr_t data) {
  switch (ActionOf(action)) {
    case kWinActMenuItem:
      // The dispatcher has shown what went wrong.
      IgnoreResult(MenuChoose(WinTop(), ActionParam(action)));
      return kOk;
    case kWinActCloseMain:
    case kWinActClosing:
      IgnoreResult(DynTruncate(kDynMenuActions, static_cast<uint16_t>(data)));
      return kActResultClosing;
    case kWinActHelp:
      IgnoreResult(ActionRun("Help"));
      return kOk;
    default:
      return kOk;
  }
}

ErrCode MenuOpen(StrSlice menu) {
  StackFrame frame;
  // A menu that cannot be read whole opens no window: its error is shown.
  MenuLevel level = MenuRead(menu);
  if (level.status != kOk) {
    IgnoreResult(DynTruncate(kDynMenuActions, level.base));
    return level.status;
  }
  StrSlice head = MenuHead(menu);
  int16_t cols = ListItemInt(head, ',', 3);
  int16_t rows = ListItemInt(head, ',', 4);
  WinOverrideMetricsSet(0, 1, 1, 0);
  // A menu narrower than its longest item with its brackets is widened to
  // it, within the screen: nothing of an item is cut.
  const int32_t shown = cols > 0 ? cols : WinMetricsCurrent().cols;
  const int32_t wanted = std::min<int32_t>(GridLongest(level.labels) + kItemFrameCells, AreaColumns());
  if (shown < wanted) cols = static_cast<int16_t>(wanted);
  SysVarSetBits(kSysScrStat, kScrStatMenu, true);
  const WinHandle win = WinCreate(kWinKindMain, 0, StatusLine(StrSlice()), 0,
                                  cols > 0 ? static_cast<uint16_t>(cols) : kNoValue,
                                  rows > 0 ? static_cast<uint16_t>(rows) : kNoValue, MainWindowProc);
  if (win == kNoWin) {
    WinOverrideMetricsSet(0, 0, 0, 0);
    IgnoreResult(DynTruncate(kDynMenuActions, level.base));
    return kErrWinControl;
  }
  MenuGrid(win, level.labels, kMenuFirstId, kGridOptions);
  WinOverrideMetricsSet(0, 0, 0, 0);
  IgnoreResult(ScreenActionSet(MenuWindowAction, nullptr, level.base));
  if (WinSlot* slot = WinSlotOf(win)) slot->focus_child = WindowChild(win, kMenuFirstId);
  WinShow(kNoValue);
  return kOk;
}

}  // namespace gestor
