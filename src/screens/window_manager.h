// The window manager: screen metrics and cell geometry, window creation by
// window kind, showing, the run loop, the window procedures of the system's
// windows, and the dispatch of action codes to the handler installed on a
// window.
//
// Every window is a top-level pop-up on the window stack (window_stack.h):
// a new window is owned by the top one and modal over it (the one below is
// disabled until the new one goes). Handlers installed with ScreenActionSet
// live in the window's stack slot, beside the screen instance it shows, so
// that windows without a screen (menus) are driven the same way.
//
// State: the window stack and the metrics; WinManagerReset clears them.
// What the screens supply comes through the service list
// (runtime/services.h).
#pragma once

#include <cstdint>

#include "platform/win_metrics.h"
#include "platform/window.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "screens/window_stack.h"

namespace gestor {

// --- Metrics ---------------------------------------------------------------------

// The base screen size set at start-up, in cells.
inline constexpr int16_t kStartColumns = 26;
inline constexpr int16_t kStartRows = 8;

void WinManagerReset();
// Connects the screen definitions to this window manager (false takes it
// back): the services they call (top window, labels, captions, metrics,
// cell size), the selection of the instance shown in a window that gets the
// focus, the handler lock and the attribute table of owner-drawn buttons.
void WinScreensConnect(bool connect);


// Cell geometry in pixels with the current font's cell.
int32_t ColumnX(int32_t col);
int32_t RowY(int32_t row);
int32_t CellsWidth(int32_t n);
int32_t RowsHeight(int32_t n);
// Content size of a window of `cols` by `rows` cells (margins, extra rows
// and spacing included, one cell more each way): the window's size.
WinRect ContentSize(int32_t cols, int32_t rows);
// The configured screen size (SCRWID, SCRHIG), else the platform's work area.
WinRect AvailableArea();
// The columns of the widest window that fits the available area (its
// content's extra cell left out): the screen columns a window sized to its
// own content may take, margins included.
int32_t AreaColumns();

// --- Windows -----------------------------------------------------------------------

// Window kinds.
inline constexpr uint8_t kWinKindMain = 0;
inline constexpr uint8_t kWinKindScreen = 3;
inline constexpr uint8_t kWinKindDialog = 5;
inline constexpr uint8_t kWinKindMaximized = 11;
inline constexpr uint8_t kWinKinds = 12;
inline constexpr uint32_t kWinStyle = 0x80C80080;
// Creation flags.
inline constexpr uint16_t kWinBesideFocus = 64;

// Creates a window of a kind (0..11) with `cols` by `rows` cells (65535: the
// metrics'), pushes it on the stack with value 65535 and gives it; kNoWin
// when the class or the window cannot be made (163 is noted for a kind of
// 12 or more). A null procedure takes the kind's own (main window for kinds
// 0 and 8..11, Accept dialog for 5, screen window for the others).
WinHandle WinCreate(uint8_t kind, uint16_t flags, StrSlice caption, uint16_t id, uint16_t cols,
                    uint16_t rows, WinProc proc);
// 2: show the top window normally; 65535: show it as its state says, paint
// it and give it the focus; 1 (state normal) and others: store the state.
void WinShow(uint16_t type);
// Destroys a window (popping it from the stack).
void WinClose(WinHandle win);
// Processes messages until the quit message, an empty stack, or (with a
// window) until that window is no longer on top. Without an input source it
// also returns once the queue is empty. Gives the quit code, else 0.
ErrCode RunLoop(WinHandle win = kNoWin);

// Widens a window, about its centre, until its client area is at least
// `client_width` pixels wide, within the available area.
void WinWiden(WinHandle win, int32_t client_width);
void WinCaption(WinHandle win, StrSlice text);
// Sets the text of a control of the top window; false when there is none.
bool ControlText(uint16_t id, StrSlice text);
// A right-aligned static text at (row, column) of the window, identifier
// 4000 + row * columns + column (an older one with that identifier goes).
WinHandle LabelCreate(WinHandle win, int16_t row, int16_t col, StrSlice text);
// The label nearest left of column `col` on `row` (a field's caption), or
// kNoWin.
WinHandle LabelBefore(WinHandle win, int16_t row, int16_t col);
// Fills the client area grey and draws the "\r"-separated lines centred.
void PaintCentred(WinHandle win, StrSlice text);

// The window procedures of the kinds.
intptr_t MainWindowProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t ScreenWindowProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t DialogWindowProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam);

inline constexpr uint32_t kMsgUserAction = 0x88E0;   // wparam: parameter of action 23
inline constexpr uint32_t kMsgPlatformNote = 0x88E1;

// --- Actions -----------------------------------------------------------------------

// Bits of an action's result below kErrTypes that speak to the window
// manager: with kActResultCloseBit the top window closes, and the bits of
// kActResultWindowBits are then cleared from the result the caller sees.
inline constexpr uint16_t kActResultCloseBit = 8;
inline constexpr uint16_t kActResultWindowBits = 4 | kActResultCloseBit | 16;
// The answers of a window's own confirm and closing handlers: the window is
// closing already (kWinActClosing), or is to be closed now.
inline constexpr ErrCode kActResultClosing = 4;
inline constexpr ErrCode kActResultClose = 16 | kActResultCloseBit;

// Installs the handlers and the confirm service (window_stack.h) on the
// window of the current screen (the top window); no change when the
// instance refuses them. 0, or 177 when no window is open.
ErrCode ScreenActionSet(WinActionFn action, WinAfterActionFn after, intptr_t data,
                        WinConfirmFn confirm = nullptr);
// The default window action: 29 closes the top window, 95 moves to the first
// editable field; others give 163.
ErrCode ScreenActionWinDefault(uint16_t action);
// Runs an action for a window or one of its controls (focus events of field
// controls, storing field texts, the handler of the window, closing on a
// result with bit 8, showing results above 121). Gives the handler's result.
ErrCode DispatchAction(WinHandle win, uint16_t action);
// A window's (or its control's) top-level window, when it is on the stack.
WinHandle WinOfControl(WinHandle win);

}  // namespace gestor
