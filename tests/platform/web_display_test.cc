// The web display: the window tree as JSON messages and their changes, the
// events a browser sends, and the channel to the gateway.
#include "platform/display_web.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/web_tree.h"
#include "platform_fixture.h"

namespace gestor {
namespace {

// A substring test; most checks below look for a fragment of the JSON text rather than the whole
// message.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  // Every line is followed by a newline, so one search can cover all the messages of a diff.
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// The message of a kind among lines; empty when none.
std::string Message(const std::vector<std::string>& lines, const std::string& kind) {
  for (const std::string& l : lines) {
    // This is a prefix test at position 0. It matches only when "t" is the first key, and returns
    // the first such line.
    if (l.rfind("{\"t\":\"" + kind + "\"", 0) == 0) return l;
  }
  return std::string();
}

class WebTreeTest : public PlatformTest {
 protected:
  void SetUp() override {
    // The tree tests use a 40 x 12 screen, so the first reset reports those sizes.
    PlatformTest::SetUp();
    ScreenSizeSet(40, 12);
    win_ = TopWindow(u"Clientes", 1, 1, 30, 8);
    // The static sits just before the edit on the same row. The tree then gives the edit the label
    // "Nombre" and points the static's "for" at the edit's id.
    label_ = Control(win_, kClassStatic, u"Nombre:", 0, 1, 1, 8, 1);
    name_ = Control(win_, kClassEdit, u"Juan", kStyleTabStop, 9, 1, 10, 2);
    secret_label_ = Control(win_, kClassStatic, u"Clave:", 0, 1, 2, 7, 3);
    // The password edit holds real text. The tree must show only its stars.
    secret_ = Control(win_, kClassEdit, u"hunter2", kStyleTabStop | kEditPassword, 9, 2, 10, 4);
    ok_ = Control(win_, kClassButton, u"Grabar", kStyleTabStop, 1, 4, 8, 5);
    tick_ = Control(win_, kClassButton, u"Activo", kButtonAutoCheckBox, 12, 4, 10, 6);
  }

  std::vector<std::string> Diff() {
    // The screen is rendered afresh each time. The diff compares it with what state_ recorded from
    // earlier calls.
    Grid grid;
    RenderScreen(&grid);
    std::vector<std::string> out;
    WebTreeDiff(grid, &state_, &out);
    return out;
  }

  // It lives as long as one test, so the first Diff sends everything and later ones only changes.
  WebTreeState state_;
  WinHandle win_ = kNoWin, label_ = kNoWin, name_ = kNoWin, secret_label_ = kNoWin;
  WinHandle secret_ = kNoWin, ok_ = kNoWin, tick_ = kNoWin;
};

TEST_F(WebTreeTest, FirstDiffIsTheWholeTree) {
  WindowFocusSet(name_);
  const std::vector<std::string> lines = Diff();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "{\"t\":\"reset\",\"cols\":40,\"rows\":12}");
  const std::string rows = Message(lines, "rows");
  // Every row, each exactly as wide as the screen, with one look letter a cell.
  for (int y = 0; y < 12; y++) EXPECT_TRUE(Has(rows, "[" + std::to_string(y) + ",\"")) << y;
  EXPECT_TRUE(Has(rows, "Nombre: Juan")) << rows;
  EXPECT_TRUE(Has(rows, std::string(40, 'a'))) << rows;   // the rows outside every window

  const std::string win = Message(lines, "win");
  // Ids in the JSON are the handles written as decimal numbers.
  const std::string id = [](WinHandle h) { return std::to_string(h); }(name_);
  EXPECT_TRUE(Has(win, "\"caption\":\"Clientes\"")) << win;
  EXPECT_TRUE(Has(win, "\"front\":true")) << win;
  EXPECT_TRUE(Has(win, "{\"id\":" + id + ",\"kind\":\"edit\"")) << win;
  EXPECT_TRUE(Has(win, "\"text\":\"Juan\",\"label\":\"Nombre\"")) << win;
  EXPECT_TRUE(Has(win, "\"text\":\"Nombre:\",\"for\":" + id)) << win;
  EXPECT_TRUE(Has(win, "\"label\":\"Clave\",\"max\":30000,\"pw\":true")) << win;
  EXPECT_TRUE(Has(win, "\"kind\":\"button\"")) << win;
  EXPECT_TRUE(Has(win, "\"kind\":\"check\"")) << win;
  // A password travels as its stars only.
  EXPECT_FALSE(Has(Joined(lines), "hunter2"));
  EXPECT_TRUE(Has(win, "\"text\":\"*******\"")) << win;
  // The focus message names the focused edit by the same id used in the tree.
  EXPECT_EQ(Message(lines, "focus"), "{\"t\":\"focus\",\"id\":" + id + "}");
  // "order" lists the top-level windows from bottom to top; here only one exists.
  EXPECT_EQ(Message(lines, "order"), "{\"t\":\"order\",\"ids\":[" + std::to_string(win_) + "]}");
}

TEST_F(WebTreeTest, LaterDiffsCarryOnlyWhatChanged) {
  (void)Diff();
  // With nothing touched since the last diff, nothing is sent.
  EXPECT_TRUE(Diff().empty());

  WindowFocusSet(name_);
  // End puts the caret after "Juan", so the typed "ito" makes "Juanito".
  Press(kKeyEnd);
  Type("ito");
  std::vector<std::string> lines = Diff();
  EXPECT_TRUE(Message(lines, "reset").empty());
  EXPECT_TRUE(Has(Message(lines, "win"), "\"text\":\"Juanito\"")) << Joined(lines);
  const std::string rows = Message(lines, "rows");
  EXPECT_TRUE(Has(rows, "Juanito")) << rows;
  // Row 0 holds no part of the form, so it is absent from this diff.
  EXPECT_FALSE(Has(rows, "[0,")) << rows;   // the untouched rows stay out

  // A click on the auto check box turns it on, and the tree reports "on":true.
  Click(tick_);
  lines = Diff();
  EXPECT_TRUE(Has(Message(lines, "win"), "\"on\":true")) << Joined(lines);

  // The new window is owned by the form. It comes after the form in the order and takes "front"
  // from it.
  const WinHandle box = TopWindow(u"Aviso", 5, 3, 20, 4, win_);
  WindowFocusSet(box);
  lines = Diff();
  EXPECT_TRUE(Has(Message(lines, "order"), std::to_string(win_) + "," + std::to_string(box)));
  EXPECT_TRUE(Has(Joined(lines), "\"caption\":\"Aviso\",\"front\":true"));
  EXPECT_TRUE(Has(Joined(lines), "\"caption\":\"Clientes\",\"front\":false"));

  WindowDestroy(box);
  lines = Diff();
  // A destroyed window is reported with a "gone" message carrying its id.
  EXPECT_TRUE(Has(Joined(lines), "{\"t\":\"gone\",\"id\":" + std::to_string(box) + "}"));

  ScreenSizeSet(50, 14);
  lines = Diff();
  // A new screen size starts over with a reset, followed by the whole tree again.
  EXPECT_EQ(lines.at(0), "{\"t\":\"reset\",\"cols\":50,\"rows\":14}");
  EXPECT_FALSE(Message(lines, "win").empty());
}

TEST(WebJson, QuotingAndLabels) {
  EXPECT_EQ(JsonQuote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");
  // Spaces around the text and one trailing colon are removed; a lone ":" leaves nothing.
  EXPECT_EQ(LabelName("  Dto %: "), "Dto %");
  EXPECT_EQ(LabelName("Codigo:"), "Codigo");
  EXPECT_EQ(LabelName(":"), "");
}

TEST(WebEvents, ParseFlatObjects) {
  struct Case {
    const char* line;
    bool ok;
    const char* type;
  };
  const Case cases[] = {
      {"{\"t\":\"key\",\"key\":\"F8\"}", true, "key"},
      {" { \"t\" : \"click\" , \"id\" : 12 } ", true, "click"},
      {"{\"t\":\"text\",\"id\":3,\"value\":\"Jos\\u00e9 \\\"P\\\"\"}", true, "text"},
      {"{\"t\":\"resize\",\"cols\":-1}", true, "resize"},
      {"{}", false, ""},
      {"{\"id\":3}", false, ""},                      // no kind
      {"{\"t\":\"key\"", false, ""},                  // unterminated
      {"{\"t\":\"key\",}", false, ""},
      {"{\"t\":\"key\",\"id\":3x}", false, ""},
      {"{\"t\":\"key\",\"id\":1234567890123456789012}", false, ""},
      {"{\"t\":\"key\"} trailing", false, ""},
      {"{\"t\":\"key\",\"v\":\"\\u12\"}", false, ""},
      {"[1,2]", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WebEvent ev;
    EXPECT_EQ(WebEventParse(c.line, &ev), c.ok);
    if (c.ok) {
      EXPECT_EQ(ev.type, c.type);
    }
  }
  WebEvent ev;
  ASSERT_TRUE(WebEventParse("{\"t\":\"text\",\"id\":3,\"value\":\"Jos\\u00e9 \\\"P\\\"\"}", &ev));
  // Numbers and texts are kept in separate maps keyed by field name.
  EXPECT_EQ(ev.numbers["id"], 3);
  EXPECT_EQ(ev.texts["value"], "Jos\xC3\xA9 \"P\"");
}

class WebEventsTest : public WebTreeTest {
 protected:
  // Applies an event until it is done, pumping the input it gives.
  void Apply(const std::string& line) {
    WebEvent ev;
    ASSERT_TRUE(WebEventParse(line, &ev)) << line;
    // WebEventApply may push input and report that it is not done. Each round pumps what it
    // pushed, and four rounds without finishing fail the test.
    for (int step = 0; step < 4; step++) {
      bool done = true;
      const bool pushed = WebEventApply(ev, &done);
      if (pushed) Pump();
      if (done) return;
    }
    FAIL() << "never done: " << line;
  }
};

TEST_F(WebEventsTest, TextReachesTheFieldAndTypesWhatDiffers) {
  WindowFocusSet(ok_);
  g_seen.clear();
  // Starting with the focus on the button shows that a text event moves the focus to its field
  // first.
  Apply("{\"t\":\"text\",\"id\":" + std::to_string(name_) + ",\"value\":\"Juli\\u00e1n\"}");
  EXPECT_EQ(WindowFocus(), name_);
  EXPECT_EQ(L(WindowText(name_)), "Juli\xE1n");
  // Shorter: the rest is removed; the same value changes nothing.
  Apply("{\"t\":\"text\",\"id\":" + std::to_string(name_) + ",\"value\":\"Ju\"}");
  EXPECT_EQ(L(WindowText(name_)), "Ju");
  Apply("{\"t\":\"text\",\"id\":" + std::to_string(name_) + ",\"value\":\"\"}");
  EXPECT_EQ(L(WindowText(name_)), "");
  bool done = false;
  WebEvent same;
  ASSERT_TRUE(WebEventParse("{\"t\":\"text\",\"id\":" + std::to_string(name_) + ",\"value\":\"\"}", &same));
  // A value equal to the field's text pushes no input and is done at once.
  EXPECT_FALSE(WebEventApply(same, &done));
  EXPECT_TRUE(done);
}

TEST_F(WebEventsTest, TextForAFieldThatRefusesTheFocusTypesNothing) {
  WindowEnable(secret_, false);
  WindowFocusSet(name_);
  // The disabled field cannot take the focus, so nothing is typed into it. The focus and the text
  // of the other field stay as they were.
  Apply("{\"t\":\"text\",\"id\":" + std::to_string(secret_) + ",\"value\":\"x\"}");
  EXPECT_EQ(WindowFocus(), name_);
  EXPECT_EQ(L(WindowText(name_)), "Juan");
  EXPECT_EQ(L(WindowText(secret_)), "hunter2");
  // Not an edit at all: nothing.
  Apply("{\"t\":\"text\",\"id\":" + std::to_string(ok_) + ",\"value\":\"x\"}");
  EXPECT_EQ(L(WindowText(ok_)), "Grabar");
}

TEST_F(WebEventsTest, KeysClicksAndSizes) {
  WindowFocusSet(name_);
  Apply("{\"t\":\"key\",\"key\":\"End\"}");
  // End puts the caret after the fourth character of "Juan".
  EXPECT_EQ(WindowData(name_)->caret, 4);
  Apply("{\"t\":\"key\",\"key\":\"Alt+F4\"}");   // unknown: nothing
  // The euro sign has no Latin-1 form and is typed as '?', so the field becomes "Juan?!".
  Apply("{\"t\":\"type\",\"text\":\"\\u20ac!\"}");   // no Latin-1 form: '?'
  EXPECT_EQ(L(WindowText(name_)), "Juan?!");
  Apply("{\"t\":\"focus\",\"id\":" + std::to_string(secret_) + "}");
  EXPECT_EQ(WindowFocus(), secret_);
  g_seen.clear();
  Apply("{\"t\":\"click\",\"id\":" + std::to_string(ok_) + "}");
  const std::vector<std::string> commands = Commands();
  // A click by id gives exactly one command from ok_, whose id is 5.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "5/0"), 1);
  const CellRect tick = WindowCells(tick_);
  // A click can also name a cell: the check box's top-left cell hits it and turns it on.
  Apply("{\"t\":\"click\",\"col\":" + std::to_string(tick.left) + ",\"row\":" +
        std::to_string(tick.top) + "}");
  EXPECT_EQ(WindowData(tick_)->check, 1);
  Apply("{\"t\":\"click\",\"col\":400,\"row\":1}");   // off the screen: nothing
  Apply("{\"t\":\"resize\",\"cols\":100,\"rows\":30}");
  EXPECT_EQ(ScreenCols(), 100);
  // Five columns are refused, and the screen keeps the 100 columns set before.
  Apply("{\"t\":\"resize\",\"cols\":5,\"rows\":30}");   // too small: refused
  EXPECT_EQ(ScreenCols(), 100);
}

// The channel: a socket pair as the gateway makes it.
class WebChannelTest : public WebTreeTest {
 protected:
  void SetUp() override {
    WebTreeTest::SetUp();
    // fds_[0] plays the gateway, and fds_[1] is the engine's end, passed through GESTOR_WEB_FD.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    setenv("GESTOR_WEB_FD", std::to_string(fds_[1]).c_str(), 1);
    std::string why;
    ASSERT_TRUE(WebStart(&why)) << why;
    // The size is set again after WebStart, so the first picture is expected at 40 x 12.
    ScreenSizeSet(40, 12);
  }
  void TearDown() override {
    WebStop();   // closes the engine's end
    // The gateway end may already be closed by the test, in which case it is -1.
    if (fds_[0] >= 0) close(fds_[0]);
    unsetenv("GESTOR_WEB_FD");
    WebTreeTest::TearDown();
  }
  static const Grid& Render() {
    // The grid is static so the reference handed to WebWait stays valid after the call returns.
    static Grid grid;
    RenderScreen(&grid);
    return grid;
  }
  // What the engine sent so far.
  std::string Received() {
    std::string all;
    char buf[4096];
    // Non-blocking reads run until the socket has nothing left, so only what was already sent is
    // returned.
    for (ssize_t n; (n = recv(fds_[0], buf, sizeof buf, MSG_DONTWAIT)) > 0;) all.append(buf, n);
    return all;
  }
  void Send(const std::string& line) {
    // Raw bytes are written with no newline added. Only a completed line is taken as an event.
    ASSERT_EQ(write(fds_[0], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  int fds_[2] = {-1, -1};
};

TEST_F(WebChannelTest, PictureOnStartChangesAfterAndAgainOnHello) {
  // The first wait sends the whole picture even without input.
  EXPECT_EQ(WebWait(0, Render), WebWaitResult::kNothing);
  std::string got = Received();
  EXPECT_EQ(got.rfind("{\"t\":\"reset\",\"cols\":40,\"rows\":12}\n", 0), 0u) << got;
  EXPECT_TRUE(Has(got, "\"caption\":\"Clientes\""));

  EXPECT_EQ(WebWait(0, Render), WebWaitResult::kNothing);
  EXPECT_EQ(Received(), "");   // nothing changed, nothing sent

  // Events arrive in pieces and several a write; each is taken in turn.
  WindowFocusSet(name_);
  (void)Pump();
  Send("{\"t\":\"text\",\"id\":" + std::to_string(name_) + ",\"va");
  // Half a line is held back until its newline arrives, so no input yet.
  EXPECT_EQ(WebWait(0, Render), WebWaitResult::kNothing);
  Send("lue\":\"Ana\"}\n{\"t\":\"key\",\"key\":\"Home\"}\n");
  // Two lines arrive in one write, and each wait takes in one of them.
  EXPECT_EQ(WebWait(0, Render), WebWaitResult::kInput);
  Pump();
  EXPECT_EQ(L(WindowText(name_)), "Ana");
  // After the text event the caret is at the end of "Ana"; the Home key is applied only on the
  // next wait.
  EXPECT_EQ(WindowData(name_)->caret, 3);   // Home waits for the text to be done
  EXPECT_EQ(WebWait(0, Render), WebWaitResult::kInput);
  Pump();
  EXPECT_EQ(WindowData(name_)->caret, 0);
  EXPECT_EQ(WebWait(0, Render), WebWaitResult::kNothing);
  got = Received();
  EXPECT_FALSE(Has(got, "\"t\":\"reset\"")) << got;
  EXPECT_TRUE(Has(got, "\"text\":\"Ana\"")) << got;

  Send("{\"t\":\"hello\"}\n");
  // "hello" makes the engine send the whole picture again, starting with a reset.
  EXPECT_EQ(WebWait(0, Render), WebWaitResult::kNothing);
  got = Received();
  EXPECT_EQ(got.rfind("{\"t\":\"reset\"", 0), 0u) << got;
  EXPECT_TRUE(Has(got, "\"text\":\"Ana\"")) << got;
}

TEST_F(WebChannelTest, OverlongLineIsDroppedAndTheNextTaken) {
  EXPECT_EQ(WebWait(0, Render), WebWaitResult::kNothing);
  WindowFocusSet(name_);
  Press(kKeyEnd);
  // The line is longer than kWebLineMax and is sent in 4096-byte pieces. None of them yields
  // input.
  const std::string big = "{\"t\":\"type\",\"text\":\"" + std::string(kWebLineMax + 10, 'x') + "\"}\n";
  for (size_t at = 0; at < big.size(); at += 4096) {
    Send(big.substr(at, 4096));
    EXPECT_EQ(WebWait(0, Render), WebWaitResult::kNothing);
  }
  Send("{\"t\":\"type\",\"text\":\"!\"}\n");
  EXPECT_EQ(WebWait(0, Render), WebWaitResult::kInput);
  Pump();
  // The line after the dropped one is taken. End had put the caret after "Juan", so '!' is
  // appended.
  EXPECT_EQ(L(WindowText(name_)), "Juan!");
}

TEST_F(WebChannelTest, GatewayGoneEndsTheInput) {
  close(fds_[0]);
  fds_[0] = -1;
  // Once the gateway end is closed, each wait reports the channel as closed, again on every later
  // call.
  EXPECT_EQ(WebWait(0, Render), WebWaitResult::kClosed);
  EXPECT_EQ(WebWait(0, Render), WebWaitResult::kClosed);
}

TEST(WebStartTest, RefusesAMissingOrWrongDescriptor) {
  std::string why;
  unsetenv("GESTOR_WEB_FD");
  EXPECT_FALSE(WebStart(&why));
  // The reason names the variable when it is unset.
  EXPECT_TRUE(Has(why, "GESTOR_WEB_FD")) << why;
  setenv("GESTOR_WEB_FD", "0x", 1);
  EXPECT_FALSE(WebStart(&why));
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  setenv("GESTOR_WEB_FD", std::to_string(pipes[0]).c_str(), 1);
  // The number is a real descriptor, but a pipe is refused.
  EXPECT_FALSE(WebStart(&why));   // a pipe is not the gateway's socket
  close(pipes[0]);
  close(pipes[1]);
  unsetenv("GESTOR_WEB_FD");
}

}  // namespace
}  // namespace gestor
