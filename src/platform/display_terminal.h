// The terminal display: ncurses (wide-character build) on standard input and
// output. Grid cells (Latin-1) become wide characters at the boundary; input
// characters above 255 cannot be typed into the engine and are dropped. Keys
// include F1..F11, Shift+Tab, Page Up/Down and Ctrl+End; a mouse click
// becomes a click on the cell; a resize changes the screen size. Leaving
// restores the terminal, also on exit() and on a fatal signal.
#pragma once

namespace gestor {

// False when the terminal cannot be set up (nothing is left changed).
bool TerminalStart();
// Redraws when the screen changed, then waits up to `timeoutMs` for input
// (poll on standard input) and pushes what arrived.
void TerminalWait(int timeoutMs);
void TerminalStop();

}  // namespace gestor
