// The terminal display: ncurses (wide-character build) on standard input and
// output. Grid cells (Latin-1) become wide characters at the boundary; input
// characters above 255 cannot be typed into the engine and are dropped. Keys
// include F1..F11, Shift+Tab, Page Up/Down and Ctrl+End; a mouse click
// becomes a click on the cell; a resize changes the screen size and redraws
// everything.
//
// Looks become colour pairs, or bold, reverse and underline when the
// terminal has no colours or the NO_COLOR environment variable is set (not
// empty). Frames use the terminal's line-drawing characters: Unicode box
// drawing in a UTF-8 locale (double lines for the active window), the
// alternate character set otherwise (the active window's frame in bold).
// Leaving restores the terminal and leaves nothing of the picture on the
// shell's screen, also on exit() and on a fatal signal.
#pragma once

#include <string>

namespace gestor {

// False, with the reason in `why`, when the terminal cannot be used: TERM is
// unset or unknown, or the terminal cannot move its cursor (TERM=dumb).
// Nothing is left changed then.
bool TerminalStart(std::string* why);
// Redraws when the screen changed, then waits up to `timeoutMs` for input
// (poll on standard input) and pushes what arrived.
void TerminalWait(int timeoutMs);
// Draws what changed, without waiting for input or reading any.
void TerminalUpdate();
// Puts the terminal back as it was: the picture cleared, the modes
// restored. Safe to call more than once and when the terminal is not in use.
void TerminalRestore();
// Restores the terminal and frees the display.
void TerminalStop();

}  // namespace gestor
