// Message boxes: layout, the nested loop and the keyboard answers.
#include "platform/msg_box.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/render.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// An answer code and its button label.
struct ButtonDef {
  int answer;
  const char16_t* label;
};

// Labels of the answers; the first letter answers by keyboard.
constexpr ButtonDef kButtons[] = {
    {kIdOk, u"Aceptar"},     {kIdCancel, u"Cancelar"}, {kIdAbort, u"Anular"},
    {kIdRetry, u"Reintentar"}, {kIdIgnore, u"Omitir"}, {kIdYes, u"S\u00ED"},
    {kIdNo, u"No"},
};

// An unknown answer shows as "?", which still gives the layout and the letter lookup a first
// character.
const char16_t* Label(int answer) {
  for (const ButtonDef& b : kButtons) {
    if (b.answer == answer) return b.label;
  }
  return u"?";
}

// Only the button bits of the style count; an unknown button style gets OK alone.
std::vector<int> Answers(uint32_t style) {
  switch (style & kMbButtonMask) {
    case kMbOkCancel: return {kIdOk, kIdCancel};
    case kMbAbortRetryIgnore: return {kIdAbort, kIdRetry, kIdIgnore};
    case kMbYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
    case kMbYesNo: return {kIdYes, kIdNo};
    case kMbRetryCancel: return {kIdRetry, kIdCancel};
    default: return {kIdOk};
  }
}

// Null means no icon, and then the text starts at column 1 rather than 5.
const char16_t* IconText(uint32_t style) {
  switch (style & kMbIconMask) {
    case kMbIconError: return u"(x)";
    case kMbIconQuestion: return u"(?)";
    case kMbIconExclamation: return u"(!)";
    case kMbIconInformation: return u"(i)";
    default: return nullptr;
  }
}

// What Esc answers: Cancel, or OK alone; 0 when Esc does nothing.
int EscapeAnswer(const std::vector<int>& answers) {
  if (std::find(answers.begin(), answers.end(), kIdCancel) != answers.end()) return kIdCancel;
  // Yes/No and Abort/Retry/Ignore have no Esc answer, so Esc and closing leave those boxes up.
  if (answers.size() == 1 && answers[0] == kIdOk) return kIdOk;
  return 0;
}

// The answer of a box that is closed without a choice.
int FallbackAnswer(const std::vector<int>& answers) {
  if (int a = EscapeAnswer(answers)) return a;
  // Yes/No closed without a choice answers No.
  if (std::find(answers.begin(), answers.end(), kIdNo) != answers.end()) return kIdNo;
  return answers.front();  // Abort of Abort/Retry/Ignore
}

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// The answer a letter key chooses, or 0.
int LetterAnswer(const std::vector<int>& answers, char16_t key) {
  for (int a : answers) {
    // The answers are tried in order and the first match wins; Yes ("Sí") answers to both S and Y,
    // and in OK/Cancel 'A' chooses OK and 'C' Cancel.
    if (Upper(Label(a)[0]) == key || (a == kIdYes && key == u'Y')) return a;
  }
  return 0;
}

// A box lives on the stack of PlatMessageBoxOwned while it is up; answer 0 means no choice yet.
struct Box {
  WinHandle win = kNoWin;
  uint32_t style = 0;
  std::vector<int> answers;
  int answer = 0;
};

struct BoxState {
  std::vector<Box*> open;  // boxes that are up, innermost last
};

BoxState g;

Box* BoxOf(WinHandle win) {
  for (Box* b : g.open) {
    // kNoWin never matches, even for a box whose window is still being created.
    if (b->win == win && win != kNoWin) return b;
  }
  return nullptr;
}

intptr_t BoxProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  Box* b = BoxOf(win);
  if (b != nullptr) {
    // The buttons' control ids are their answer codes (see BoxCreate), so the low 16 bits of the
    // click are the answer itself.
    if (msg == kMsgCommand && (wparam >> 16) == kNotifyClicked) {
      b->answer = static_cast<int>(wparam & 0xFFFF);
      return 0;
    }
    if (msg == kMsgClose) {
      // With no Esc answer the close is swallowed and the box stays up.
      if (int a = EscapeAnswer(b->answers)) b->answer = a;
      return 0;
    }
    if (msg == kMsgSetFocus) {  // the focus belongs on a button
      // The first button in child order takes the focus; every other message goes to the default
      // procedure below.
      WinHandle first = WindowNextChild(win, kNoWin);
      for (WinHandle c = first; c != kNoWin; c = WindowNextChild(win, c)) {
        if (WindowData(c)->kind == WinKind::kButton) {
          WindowFocusSet(c);
          break;
        }
      }
      return 0;
    }
  }
  return WindowDefProc(win, msg, wparam, lparam);
}

std::vector<std::u16string> Wrap(const char16_t* text, size_t width) {
  std::vector<std::u16string> out;
  std::u16string line;
  auto flush = [&]() {
    // An over-long line breaks at the last space at or before `width`; with no space there, it is
    // cut hard at `width`. At width 10, "uno dos tres cuatro" becomes "uno dos", "tres", "cuatro",
    // with the space after each break dropped.
    while (line.size() > width) {
      size_t cut = line.rfind(u' ', width);
      if (cut == std::u16string::npos || cut == 0) cut = width;
      out.push_back(line.substr(0, cut));
      line.erase(0, cut);
      if (!line.empty() && line[0] == u' ') line.erase(0, 1);
    }
    out.push_back(line);
    line.clear();
  };
  for (const char16_t* p = text; p != nullptr && *p != 0; p++) {
    if (*p == u'\r' || *p == u'\n') {
      // CR LF counts as one break; every break, even on an empty line, makes a line, so blank
      // lines survive.
      if (*p == u'\r' && p[1] == u'\n') p++;
      flush();
    } else {
      line += *p == u'\t' ? u' ' : *p;
    }
  }
  // The last flush always adds a line, so an empty text still gives one empty line.
  flush();
  return out;
}

// Builds the box window and its controls, centred on the work area.
WinHandle BoxCreate(WinHandle owner, const char16_t* text, const char16_t* caption,
                    const Box& box) {
  WindowClassRegister(kClassMsgBox, 0, BoxProc, kBrushLightGrey);
  WindowClassRegister(kClassAlertBox, 0, BoxProc, kBrushAlert);
  int32_t cw = CellWidth(), ch = CellHeight();
  // rows is the height of the work area in cells.
  int32_t cols = ScreenCols(), rows = WorkArea().Height() / ch;
  const char16_t* icon = IconText(box.style);
  int32_t textLeft = icon != nullptr ? 5 : 1;
  // The wrap width leaves room for the text's left column, the frame and a right margin, and is
  // never under 10.
  size_t wrapAt = static_cast<size_t>(std::max(10, cols - 4 - textLeft - 1));
  std::vector<std::u16string> lines = Wrap(text, wrapAt);
  // At most rows - 6 text lines are kept (frame, blank rows and button row); the rest is dropped.
  size_t maxLines = static_cast<size_t>(std::max(1, rows - 6));
  if (lines.size() > maxLines) lines.resize(maxLines);
  int32_t textWidth = 0;
  for (const auto& l : lines) textWidth = std::max(textWidth, static_cast<int32_t>(l.size()));
  int32_t buttonsWidth = 0;
  std::vector<int32_t> widths;
  for (int a : box.answers) {
    widths.push_back(static_cast<int32_t>(std::u16string(Label(a)).size()) + 4);
    buttonsWidth += widths.back() + 2;
  }
  // Each button is its label plus 4, with a 2-cell gap between buttons. OK/Cancel gives 11 + 2 +
  // 12 = 23.
  buttonsWidth -= 2;
  int32_t capLen = caption != nullptr ? static_cast<int32_t>(std::u16string(caption).size()) : 0;
  // The client area is at least 20 cells wide and wide enough for the text, the buttons and the
  // caption, then capped at two cells less than the screen.
  int32_t clientCols = std::max({textLeft + textWidth + 1, buttonsWidth + 2, capLen + 4, 20});
  clientCols = std::min(clientCols, std::max(1, cols - 2));
  // The client rows are a blank row, the text lines, a blank row, the button row and a blank row.
  int32_t clientRows = static_cast<int32_t>(lines.size()) + 4;
  // The frame (the caption on its top row) is a cell around the client area.
  int32_t winCols = clientCols + 2, winRows = clientRows + 2;
  int32_t x = std::max(0, (cols - winCols) / 2) * cw;
  int32_t y = std::max(0, (rows - winRows) / 2) * ch;
  // Error and exclamation boxes get the alert class and its brush.
  const bool alert = (box.style & kMbIconMask) == kMbIconError ||
                     (box.style & kMbIconMask) == kMbIconExclamation;
  WinHandle win = WindowCreate(kExStyleModalFrame, alert ? kClassAlertBox : kClassMsgBox, caption,
                               kStylePopup | kStyleCaption | kStyleSysMenu, x, y, winCols * cw,
                               winRows * ch, owner, 0);
  if (win == kNoWin) return kNoWin;
  uint32_t child = kStyleChild | kStyleVisible;
  // The static controls share id 0xFFFF; the buttons take their answer codes as ids, which
  // WindowChild, FocusStep and the click handling depend on.
  if (icon != nullptr) WindowCreate(0, kClassStatic, icon, child, cw, ch, 3 * cw, ch, win, 0xFFFF);
  for (size_t i = 0; i < lines.size(); i++) {
    WindowCreate(0, kClassStatic, lines[i].c_str(), child, textLeft * cw,
                 (1 + static_cast<int32_t>(i)) * ch, textWidth * cw, ch, win, 0xFFFF);
  }
  int32_t bx = std::max(0, (clientCols - buttonsWidth) / 2);
  int32_t by = clientRows - 2;
  for (size_t i = 0; i < box.answers.size(); i++) {
    WindowCreate(0, kClassButton, Label(box.answers[i]), child | kStyleTabStop, bx * cw, by * ch,
                 widths[i] * cw, ch, win, static_cast<uint16_t>(box.answers[i]));
    bx += widths[i] + 2;
  }
  return win;
}

// Moves the focus among the buttons.
void FocusStep(const Box& b, int step) {
  WinHandle focus = WindowFocus();
  size_t n = b.answers.size(), at = 0;
  for (size_t i = 0; i < n; i++) {
    // When the focus is on no button, `at` stays 0.
    if (WindowChild(b.win, static_cast<uint16_t>(b.answers[i])) == focus) at = i;
  }
  // Adding n twice keeps the sum positive before the modulo. With n = 3: from 0 with step -1, (0 +
  // 3 + 2) % 3 = 2; from 2 with step +1, (2 + 3 + 4) % 3 = 0.
  at = (at + n + static_cast<size_t>(step + static_cast<int>(n))) % n;
  WindowFocusSet(WindowChild(b.win, static_cast<uint16_t>(b.answers[at])));
}

// Dialog keys of the box; true when the message was used up.
bool BoxKey(Box* b, const WinMsg& m) {
  // Only key-downs aimed at the box or its children are handled here; others go on to normal
  // dispatch.
  if (m.id != kMsgKeyDown || WindowTopLevel(m.win) != b->win) return false;
  switch (m.wparam) {
    case kKeyEscape:
      // Esc is used up even when it has no answer, so it never reaches the owner.
      if (int a = EscapeAnswer(b->answers)) b->answer = a;
      return true;
    case kKeyEnter: {
      WinHandle f = WindowFocus();
      // Enter answers only when the focus is a button of this box, but it is used up either way.
      if (WindowTopLevel(f) == b->win && WindowData(f)->kind == WinKind::kButton) {
        b->answer = WindowId(f);
      }
      return true;
    }
    case kKeyTab:
      FocusStep(*b, KeyDown(kKeyShift) ? -1 : 1);
      return true;
    case kKeyRight:
    case kKeyDown:
      FocusStep(*b, 1);
      return true;
    case kKeyLeft:
    case kKeyUp:
      FocusStep(*b, -1);
      return true;
    default:
      if (m.wparam >= 'A' && m.wparam <= 'Z') {
        // A letter is used up even when no answer matches it.
        if (int a = LetterAnswer(b->answers, static_cast<char16_t>(m.wparam))) b->answer = a;
        return true;
      }
      return false;
  }
}

}  // namespace

int PlatMessageBoxOwned(WinHandle owner, const char16_t* text, const char16_t* caption,
                        uint32_t style) {
  Box box;
  box.style = style;
  box.answers = Answers(style);
  // Without an input source, no box is shown and the fallback answers at once: OK/Cancel gives
  // Cancel.
  if (!InputSourceActive()) return FallbackAnswer(box.answers);
  owner = WindowTopLevel(owner);
  WinHandle prevFocus = WindowFocus();
  // The owner is enabled again later only if it was enabled before, so a box opened over a
  // disabled owner leaves it disabled.
  bool ownerWasDisabled = owner != kNoWin && WindowEnable(owner, false);
  box.win = BoxCreate(owner, text != nullptr ? text : u"", caption != nullptr ? caption : u"", box);
  if (box.win == kNoWin) {
    if (owner != kNoWin && !ownerWasDisabled) WindowEnable(owner, true);
    return FallbackAnswer(box.answers);
  }
  // The box is now reachable from BoxProc; this entry points into this stack frame, so it must be
  // erased before the function returns.
  g.open.push_back(&box);
  size_t def = (style & kMbDefButton3) ? 2 : (style & kMbDefButton2) ? 1 : 0;
  // A default button past the last answer falls back to the first: DefButton3 with OK/Cancel
  // focuses OK.
  if (def >= box.answers.size()) def = 0;
  WindowShow(box.win, kShowNormal);
  WindowFocusSet(WindowChild(box.win, static_cast<uint16_t>(box.answers[def])));

  bool quit = false;
  WinMsg quitMsg{};
  // The loop ends on a choice, or when something else destroys the box window.
  while (box.answer == 0 && WindowExists(box.win)) {
    WinMsg m;
    if (!MsgPeek(&m, true)) continue;  // MsgPeek waited for input
    // A quit message ends the box and is posted again after the cleanup, so the outer message loop
    // still sees it.
    if (m.id == kMsgQuit) {
      quit = true;
      quitMsg = m;
      break;
    }
    // The box's own keys are checked before translation, so letters and dialog keys never turn
    // into character messages.
    if (BoxKey(&box, m)) continue;
    MsgTranslate(m);
    MsgDispatch(m);
  }
  // A box destroyed, or left by quit, without a choice takes the fallback answer.
  if (box.answer == 0) box.answer = FallbackAnswer(box.answers);
  g.open.erase(std::find(g.open.begin(), g.open.end(), &box));
  if (owner != kNoWin && !ownerWasDisabled) WindowEnable(owner, true);
  WindowDestroy(box.win);
  // The focus returns to where it was, or to the owner if that window is gone.
  if (WindowExists(prevFocus)) {
    WindowFocusSet(prevFocus);
  } else if (WindowExists(owner)) {
    WindowFocusSet(owner);
  }
  if (quit) MsgPost(kNoWin, quitMsg.id, quitMsg.wparam, quitMsg.lparam);
  return box.answer;
}

int PlatMessageBox(const char16_t* text, const char16_t* caption, uint32_t style) {
  return PlatMessageBoxOwned(WindowActive(), text, caption, style);
}

namespace {

// The 16-bit form of an engine text; widened plainly into `keep` when the
// string stack is full.
const char16_t* WideOf(StrSlice s, std::u16string* keep) {
  if (const char16_t* w = StrWide(s)) return w;
  // The fallback widens each byte into one UTF-16 unit; `keep` belongs to the caller and has to
  // outlive the returned pointer.
  for (uint16_t i = 0; s.ok() && i < s.len; i++) keep->push_back(static_cast<char16_t>(s[i]));
  return keep->c_str();
}

}  // namespace

int PlatMsgBoxDriver(StrSlice text, StrSlice caption, uint32_t style) {
  // With no top-level window up, the queued messages are flushed before the box opens.
  if (WindowNextTopLevel(kNoWin) == kNoWin) MsgFlush();
  // The frame keeps StrWide's copies alive until PlatMessageBox returns.
  StackFrame frame;
  std::u16string keepText, keepCaption;
  const char16_t* t = WideOf(text, &keepText);
  const char16_t* c = WideOf(caption, &keepCaption);
  return PlatMessageBox(t, c, style);
}


bool MsgBoxIs(WinHandle win) { return BoxOf(win) != nullptr; }

InputEvent MsgBoxFallbackInput(WinHandle win) {
  Box* b = BoxOf(win);
  // Input that closes a box with no keyboard: Esc when the box has an Esc answer (or the window is
  // not a box), else the first letter of its fallback answer. Yes/No gets 'N' and
  // Abort/Retry/Ignore gets 'A'.
  if (b == nullptr || EscapeAnswer(b->answers) != 0) return InputKeyEvent(kKeyEscape);
  int a = FallbackAnswer(b->answers);
  return InputCharEvent(static_cast<uint8_t>(Upper(Label(a)[0])));
}

}  // namespace gestor
