// The web display: the engine's side of a browser session. The gateway
// (gestor-web) starts the engine with GESTOR_DISPLAY=web and GESTOR_WEB_FD
// naming one end of a stream socket pair; the display talks over it in lines
// of JSON, UTF-8, one object a line ending in "\n", at most kWebLineMax bytes
// (a longer line is dropped whole and reported on standard error).
//
// Engine to gateway: the messages of web_tree.h, sent whenever the screen
// changed and the engine waits for input, and {"t":"bye"} when the display
// stops. The gateway hands them to the browser as they are.
//
// Gateway to engine, taken one at a time while the engine waits for input
// and nothing else is queued (an event that needs several steps holds the
// ones after it back until it is done):
//   {"t":"hello"}                      a browser attached: send the whole
//                                      picture again (a reset and everything)
//   {"t":"key","key":"F8"}             press a key, named as in key scripts
//                                      (display_headless.h); unknown names
//                                      are ignored
//   {"t":"type","text":"abc"}          type characters (Latin-1 ones only)
//   {"t":"text","id":H,"value":"..."}  the edit H now holds VALUE: the focus
//                                      moves there as by a click, then the
//                                      characters that differ are typed over
//                                      the field's text, as a clerk would
//   {"t":"click","id":H}               a click on control H (its first cell)
//   {"t":"click","col":C,"row":R}      a click on a cell (the key bar too)
//   {"t":"focus","id":H}               a click on H unless it has the focus
//   {"t":"resize","cols":C,"rows":R}   the screen's new size in cells
// Unknown kinds and malformed lines are ignored. When the gateway closes its
// end, the run ends as a terminal that hung up does: Escape for each window
// until none is left (display.h), nothing half-typed stored.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/render.h"

namespace gestor {

inline constexpr size_t kWebLineMax = 64 * 1024;

// One event from the gateway: its kind, its texts and its numbers.
struct WebEvent {
  std::string type;
  std::map<std::string, std::string> texts;   // UTF-8 as sent
  std::map<std::string, int64_t> numbers;
};

// A flat JSON object of strings and integers; false when the line is not one.
[[nodiscard]] bool WebEventParse(std::string_view line, WebEvent* out);

// Starts the display on the descriptor of GESTOR_WEB_FD; false (with the
// reason) when it is missing or not a socket.
[[nodiscard]] bool WebStart(std::string* why);

// Renders the screen (the display's DisplayRender) into the grid it gives.
using WebRenderFn = const Grid& (*)();
enum class WebWaitResult : uint8_t { kInput, kNothing, kClosed };
// Sends what changed (rendered with `render`), then waits at most timeoutMs
// for events and applies them until one gives input. kClosed once the
// gateway is gone (the caller presses keys as a display without input).
[[nodiscard]] WebWaitResult WebWait(int timeoutMs, WebRenderFn render);
// Applies one event now; whether it pushed input. Events that need the
// focus to move first push a click and give false: they are applied again.
[[nodiscard]] bool WebEventApply(const WebEvent& ev, bool* done);
// Sends what changed, taking no input.
void WebUpdate(WebRenderFn render);
void WebStop();

}  // namespace gestor
