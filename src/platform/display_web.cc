// The web display: JSON lines over the gateway's socket (see the header).
#include "platform/display_web.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/key_script.h"
#include "platform/web_tree.h"
#include "platform/window.h"

namespace gestor {

namespace {

// The screen sizes a resize may ask for.
constexpr int32_t kMinCols = 10, kMinRows = 5, kMaxCols = 400, kMaxRows = 200;
// Each recv takes at most this many bytes; whatever stays in the socket makes the next poll return
// at once.
constexpr size_t kReadChunk = 4096;

// All of the display's state sits in the one global `g`, reset whole by WebStart and WebStop.
struct WebState {
  int fd = -1;
  bool closed = false;
  // SendChanges empties `sent` while this is set, so the diff against nothing sends the whole
  // picture.
  bool hello = false;           // the whole picture is owed
  WebTreeState sent;
  std::string partial;          // bytes of a line not ended yet
  bool skipping = false;        // inside a line longer than kWebLineMax
  std::deque<WebEvent> events;
  // Set after a text event has pushed its click. When the same event runs again and the focus
  // still is not there, the event gives up instead of clicking forever.
  WinHandle clicked = kNoWin;   // the edit a text event clicked to reach
};

WebState g;

// The lines go out as one buffer, each ended by '\n'. MSG_NOSIGNAL turns a gone peer into an error
// instead of SIGPIPE. A failed or zero-byte send marks the socket closed, and every later send is
// skipped.
void SendLines(const std::vector<std::string>& lines) {
  if (g.closed || lines.empty()) return;
  std::string all;
  for (const std::string& l : lines) {
    all += l;
    all += '\n';
  }
  for (size_t at = 0; at < all.size();) {
    const ssize_t n = send(g.fd, all.data() + at, all.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      g.closed = true;
      return;
    }
    at += static_cast<size_t>(n);
  }
}

void SendChanges(WebRenderFn render) {
  if (g.closed) return;
  if (g.hello) g.sent = WebTreeState();
  // A nonzero `sent.cols` means some picture has already gone out. Without it the very first call
  // would send nothing when the screen is not marked dirty.
  if (!g.hello && !ScreenDirty() && g.sent.cols != 0) return;
  g.hello = false;
  std::vector<std::string> lines;
  WebTreeDiff(render(), &g.sent, &lines);
  SendLines(lines);
}

// A hello is never queued: it only sets the flag, and the next SendChanges answers it.
void TakeLine(std::string_view line) {
  WebEvent ev;
  if (!WebEventParse(line, &ev)) return;
  if (ev.type == "hello") {
    g.hello = true;
  } else {
    g.events.push_back(std::move(ev));
  }
}

// Reads what the socket holds into whole lines; false at its end.
bool ReadEvents() {
  char buf[kReadChunk];
  const ssize_t n = recv(g.fd, buf, sizeof buf, MSG_DONTWAIT);
  if (n == 0) return false;
  // Nothing waiting, or an interrupted read, counts as still open with nothing read.
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  for (ssize_t i = 0; i < n; i++) {
    if (buf[i] == '\n') {
      // A newline ends the line. The tail of an over-long line is thrown away here, and reading
      // starts clean after it.
      if (!g.skipping) TakeLine(g.partial);
      g.partial.clear();
      g.skipping = false;
    } else if (!g.skipping) {
      g.partial += buf[i];
      // Past the limit the line is reported once and dropped. Bytes up to its newline are then
      // skipped.
      if (g.partial.size() > kWebLineMax) {
        std::fprintf(stderr, "gestor: a line from the web gateway is over %zu bytes; dropped\n",
                     kWebLineMax);
        g.partial.clear();
        g.skipping = true;
      }
    }
  }
  return true;
}

// A missing key reads as 0 here and as an empty string in Text, so an event without its fields
// fails the later range or lookup checks.
int64_t Number(const WebEvent& ev, const char* name) {
  const auto it = ev.numbers.find(name);
  return it != ev.numbers.end() ? it->second : 0;
}

std::string Text(const WebEvent& ev, const char* name) {
  const auto it = ev.texts.find(name);
  return it != ev.texts.end() ? it->second : std::string();
}

void PushClick(int32_t col, int32_t row) {
  InputEvent click;
  click.kind = InputKind::kClick;
  click.col = static_cast<int16_t>(col);
  click.row = static_cast<int16_t>(row);
  InputPush(click);
}

// A click on a control; false when it is not on the screen.
bool ClickControl(WinHandle win) {
  const WinData* d = WindowData(win);
  if (d == nullptr || d->TopLevel() || !WindowIsVisible(win)) return false;
  const CellRect cells = WindowCells(win);
  if (cells.Empty()) return false;
  PushClick(cells.left, cells.top);
  return true;
}

// The text event: reach the field, then type what differs.
bool ApplyText(const WebEvent& ev, bool* done) {
  const auto win = static_cast<WinHandle>(Number(ev, "id"));
  const WinData* d = WindowData(win);
  if (d == nullptr || d->kind != WinKind::kEdit) return false;
  if (WindowFocus() != win) {
    if (g.clicked == win || !ClickControl(win)) {
      g.clicked = kNoWin;   // the field would not take the focus: nothing is typed
      return false;
    }
    g.clicked = win;
    *done = false;
    return true;
  }
  g.clicked = kNoWin;
  const std::string now = NarrowText(d->text);
  const std::string want = Utf8ToLatin1(Text(ev, "value"));
  size_t same = 0;
  while (same < now.size() && same < want.size() && now[same] == want[same]) same++;
  // Identical texts push nothing, and the event is dropped as done.
  if (same == now.size() && same == want.size()) return false;
  MsgSend(win, kEditSetSel, same, -1);
  if (same == want.size()) {
    InputPush(InputKeyEvent(kKeyBackspace));
    return true;
  }
  for (size_t i = same; i < want.size(); i++) {
    InputPush(InputCharEvent(static_cast<uint8_t>(want[i])));
  }
  return true;
}

// Events are applied in order. One that pushed input ends the call, so input reaches the engine
// one event at a time. An event with `done` cleared stays at the front and is applied again on the
// next call.
bool ApplyEvents() {
  while (!g.events.empty()) {
    bool done = true;
    const bool pushed = WebEventApply(g.events.front(), &done);
    if (done) g.events.pop_front();
    if (pushed) return true;
  }
  return false;
}

// A JSON string at s[*at] (the opening quote); false when malformed.
bool ParseString(std::string_view s, size_t* at, std::string* out) {
  size_t i = *at + 1;
  for (; i < s.size() && s[i] != '"'; i++) {
    if (s[i] != '\\') {
      *out += s[i];
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case 'n': *out += '\n'; break;
      case 't': *out += '\t'; break;
      case 'r': *out += '\r'; break;
      case 'b': *out += '\b'; break;
      case 'f': *out += '\f'; break;
      case 'u': {
        // The four hex digits sit at i+1..i+4, so all of them must lie inside the string.
        if (i + 4 >= s.size()) return false;
        uint32_t cp = 0;
        for (size_t k = 1; k <= 4; k++) {
          const char h = s[i + k];
          const int v = h >= '0' && h <= '9' ? h - '0'
                        : h >= 'a' && h <= 'f' ? h - 'a' + 10
                        : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
          if (v < 0) return false;
          cp = cp * 16 + static_cast<uint32_t>(v);
        }
        AppendUtf8(cp, out);
        i += 4;
        break;
      }
      default: *out += s[i]; break;   // \" \\ \/
    }
  }
  // The string ran out before its closing quote.
  if (i >= s.size()) return false;
  *at = i + 1;
  return true;
}

void SkipBlanks(std::string_view s, size_t* at) {
  while (*at < s.size() && (s[*at] == ' ' || s[*at] == '\t' || s[*at] == '\r')) ++*at;
}

}  // namespace

// Only a single flat object is taken: string values, or integers with an optional minus sign.
// Floats, booleans, null, arrays and nested objects all fail. A repeated key keeps its last value.
// The "t" text must be present, so "{}" is refused.
bool WebEventParse(std::string_view s, WebEvent* out) {
  *out = WebEvent();
  size_t at = 0;
  SkipBlanks(s, &at);
  if (at >= s.size() || s[at++] != '{') return false;
  SkipBlanks(s, &at);
  if (at < s.size() && s[at] == '}') return false;   // no kind
  while (at < s.size()) {
    std::string key;
    if (s[at] != '"' || !ParseString(s, &at, &key)) return false;
    SkipBlanks(s, &at);
    if (at >= s.size() || s[at++] != ':') return false;
    SkipBlanks(s, &at);
    if (at >= s.size()) return false;
    if (s[at] == '"') {
      std::string value;
      if (!ParseString(s, &at, &value)) return false;
      out->texts[key] = std::move(value);
    } else {
      const size_t start = at;
      if (s[at] == '-') at++;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') at++;
      const std::string digits(s.substr(start, at - start));
      // At most 18 digits keeps every value below 10^18, so strtoll cannot overflow int64.
      if (digits.empty() || digits == "-" || digits.size() > 18) return false;
      out->numbers[key] = std::strtoll(digits.c_str(), nullptr, 10);
    }
    SkipBlanks(s, &at);
    if (at < s.size() && s[at] == ',') {
      at++;
      SkipBlanks(s, &at);
      continue;
    }
    if (at < s.size() && s[at] == '}') {
      at++;
      SkipBlanks(s, &at);
      // Only blanks may follow the closing brace.
      if (at != s.size()) return false;
      const auto kind = out->texts.find("t");
      if (kind == out->texts.end()) return false;
      out->type = kind->second;
      return true;
    }
    return false;
  }
  return false;
}

// `done` starts true, so every kind except a text event still waiting for its click is dropped
// after one try. A false result tells the caller to go on to the next event.
bool WebEventApply(const WebEvent& ev, bool* done) {
  *done = true;
  if (ev.type == "key") {
    // Unknown key names, or script steps that are not keys, push nothing.
    const ScriptStep step = KeyScriptParse(Text(ev, "key"));
    if (step.kind != ScriptStep::kKey) return false;
    InputPush(step.key);
    return true;
  }
  if (ev.type == "type") {
    const std::string text = Utf8ToLatin1(Text(ev, "text"));
    for (char c : text) InputPush(InputCharEvent(static_cast<uint8_t>(c)));
    return !text.empty();
  }
  if (ev.type == "text") return ApplyText(ev, done);
  if (ev.type == "click") {
    // An id takes precedence over col and row.
    if (ev.numbers.count("id") != 0) return ClickControl(static_cast<WinHandle>(Number(ev, "id")));
    const int64_t col = Number(ev, "col"), row = Number(ev, "row");
    // The range check comes before the cast to int32_t, so huge numbers from the line cannot wrap
    // into a valid cell.
    if (col < 0 || row < 0 || col >= ScreenCols() || row >= ScreenRows()) return false;
    PushClick(static_cast<int32_t>(col), static_cast<int32_t>(row));
    return true;
  }
  if (ev.type == "focus") {
    const auto win = static_cast<WinHandle>(Number(ev, "id"));
    return WindowFocus() != win && ClickControl(win);
  }
  if (ev.type == "resize") {
    const int64_t cols = Number(ev, "cols"), rows = Number(ev, "rows");
    if (cols < kMinCols || rows < kMinRows || cols > kMaxCols || rows > kMaxRows) return false;
    InputEvent size;
    size.kind = InputKind::kResize;
    size.col = static_cast<int16_t>(cols);
    size.row = static_cast<int16_t>(rows);
    InputPush(size);
    return true;
  }
  return false;
}

// GESTOR_WEB_FD must be a whole decimal number naming an open socket. For example, "7x" fails the
// end check and "-1" fails the sign check.
bool WebStart(std::string* why) {
  g = WebState();
  const char* fdText = std::getenv("GESTOR_WEB_FD");
  char* end = nullptr;
  const long fd = fdText != nullptr ? std::strtol(fdText, &end, 10) : -1;
  struct stat st;
  if (fdText == nullptr || end == fdText || *end != 0 || fd < 0 || fstat(static_cast<int>(fd), &st) != 0 ||
      !S_ISSOCK(st.st_mode)) {
    *why = "GESTOR_WEB_FD does not name the gateway's socket";
    return false;
  }
  g.fd = static_cast<int>(fd);
  // The first send after a start carries the whole picture, even before the browser says hello.
  g.hello = true;
  int32_t cols = 80, rows = 25;
  if (const char* size = std::getenv("GESTOR_SIZE"); size != nullptr && size[0] != 0) {
    if (!ScreenSizeParse(size, &cols, &rows)) {
      std::fprintf(stderr, "gestor: GESTOR_SIZE=%s is not COLSxROWS (at least 10x5); using 80x25\n",
                   size);
    }
  }
  ScreenSizeSet(cols, rows);
  ScreenDirtySet(true);
  return true;
}

// Queued events come first, so pending input is not delayed by a redraw. Then changes are sent,
// then the socket is polled. Anything read is followed by another send, so a hello gets its
// picture at once, before the new events are applied.
WebWaitResult WebWait(int timeoutMs, WebRenderFn render) {
  if (g.fd < 0) return WebWaitResult::kClosed;
  if (ApplyEvents()) return WebWaitResult::kInput;
  SendChanges(render);
  if (g.closed) return WebWaitResult::kClosed;
  pollfd pfd{g.fd, POLLIN, 0};
  if (poll(&pfd, 1, timeoutMs) > 0) {
    if (!ReadEvents()) {
      g.closed = true;
      return WebWaitResult::kClosed;
    }
    SendChanges(render);   // a hello is answered at once
  }
  return ApplyEvents() ? WebWaitResult::kInput : WebWaitResult::kNothing;
}

void WebUpdate(WebRenderFn render) { SendChanges(render); }

void WebStop() {
  if (g.fd >= 0) {
    // The goodbye line is sent before closing; SendLines skips it when the peer is already gone.
    SendLines({"{\"t\":\"bye\"}"});
    close(g.fd);
  }
  g = WebState();
}

}  // namespace gestor
