// The headless display: no terminal; input from a key script, screens to a
// dump file. Used by tests, batch runs and CI.
//
//   GESTOR_SIZE=COLSxROWS  display size in characters (default 80x25, at
//                          least 10x5; a bad value is reported, the default used)
//   GESTOR_KEYS=FILE       key script, one step a line:
//                            a key name: Enter Tab Shift+Tab Esc F1..F11 Up Down
//                              Left Right PgUp PgDn Home End Ctrl+End
//                              Backspace Delete Space (names match without case)
//                            type TEXT  the characters of TEXT (UTF-8 in the
//                              file, Latin-1 once read; others become '?')
//                            dump       append the rendered screen to the dump file
//                            wait PATH  hold the keys until the file PATH (a
//                              host path) exists, at most a minute: lets a
//                              test line up two runs that share data
//                            # ...      a comment; blank lines are skipped
//   GESTOR_SCREEN=FILE     receives the dumps: the grid rows as UTF-8 with
//                          trailing blanks removed, then a line "----". The
//                          file is emptied at start; a final dump is written
//                          at exit.
// A line that is none of these is reported on standard error and skipped.
// Each time the engine finds its queue empty, the next step runs; once the
// script is exhausted the display presses keys as DisplayIdlePress says.
// While a long run shows its progress, the dump steps and an Esc that come
// next in the script are taken at each refresh.
#pragma once

#include "platform/key_script.h"

namespace gestor {

bool HeadlessStart();
void HeadlessWait(int timeoutMs);
// During a long run: the script's next dump steps run, and an Esc step is
// taken in; any other step waits for the message loop.
void HeadlessPoll();
// A redraw outside the message loop: the display's grid is drawn again;
// the script waits for the message loop (a dump step that follows an action
// shows what the action left, not a frame of its progress).
void HeadlessUpdate();
void HeadlessStop();

}  // namespace gestor
