// Menus: the menu file (lines of items nested by tabs, each a label and an
// optional action), the selection of one level of it by a menu
// call, the menu window and its handler, and the status line used
// as the menu window's title.
//
// Menu call: "NAME,1[,cols,rows][,(i,j,...)]": the menu file
// NAME.PMT and, in parentheses, the 0-based item number at each depth on
// the way to the wanted level. The actions of an open menu window's items
// are kept in DynStrings group 5 from the window's base on; the window
// removes them when it closes (windows close in reverse order).
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "screens/status_line.h"

namespace gestor {

inline constexpr uint16_t kMenuFirstId = 1500;

// Opens a menu window for a menu text (the "Menu" action). 0, or 179
// when the window cannot be made.
ErrCode MenuOpen(StrSlice menu);

struct MenuLevel {
  StrSlice labels;   // comma list of the level's labels, pushed
  uint16_t base;     // group 5 index of the first item's action
  uint16_t count;    // number of items
  ErrCode status;    // 0, or why the menu could not be read whole
};
// Reads the level the menu text selects; stores the items' actions in
// group 5 from its current count on. A missing menu file gives an empty
// level; one that cannot be read whole (a line over the limit, more items
// than group 5 holds) gives its error as the status, already recorded.
MenuLevel MenuRead(StrSlice menu);
// True when the menu file a menu text names is in the data folders; gives
// the file's name (pushed) in `file_name` either way.
bool MenuFileFound(StrSlice menu, StrSlice* file_name);
// Runs item `item` (0-based) of a menu window through the main dispatcher.
ErrCode MenuChoose(WinHandle win, uint16_t item);
// The handler of menu windows: 16 runs the item in the high byte, 17 and
// 28 release the window's actions and answer 4 (close), 19 opens the help
// index. `data` is the window's base in group 5.
ErrCode MenuWindowAction(uint16_t action, intptr_t data);

void MenusReset();

}  // namespace gestor
