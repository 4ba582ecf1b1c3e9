// Terminal display on a pseudo-terminal: a child process runs the platform
// with ncurses on the slave side; the test types escape sequences into the
// master side, reads what was drawn, and checks the terminal modes after the
// child has gone (normally or by a fatal signal).
#include "platform/display_terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/display.h"
#include "platform/window.h"

namespace gestor {
namespace {

// --- The child: a small form run on the terminal --------------------------------

WinProc g_fieldProc = nullptr;

// Keys the form reacts to travel from its field to the form.
intptr_t Field(WinHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
  if (m == kMsgKeyDown && (wp == kKeyTab || wp == kKeyPageDown || wp >= kKeyF1 ||
                           (wp == kKeyEnd && KeyDown(kKeyControl)))) {
    return MsgSend(WindowParent(w), m, wp, lp);
  }
  return WindowProcCall(g_fieldProc, w, m, wp, lp);
}

int g_bits = 0;
bool g_ignoreHangUp = false;

// Exit code bits: 1 Shift+Tab, 2 Ctrl+End, 4 Page Down, 8 the field holds
// "a\xF1b", 16 the screen is 100x30. F1 ends the run with those bits, F2
// aborts; the Ok button ends it with 64.
intptr_t Form(WinHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
  if (m == kMsgKeyDown) {
    if (wp == kKeyTab && KeyDown(kKeyShift)) g_bits |= 1;
    if (wp == kKeyEnd && KeyDown(kKeyControl)) g_bits |= 2;
    if (wp == kKeyPageDown) g_bits |= 4;
    if (wp == kKeyF1) {
      if (WindowText(WindowChild(w, 2000)) == u"a\u00F1b") g_bits |= 8;
      if (ScreenCols() == 100 && ScreenRows() == 30) g_bits |= 16;
      MsgQuit(g_bits);
    }
    if (wp == kKeyF1 + 1) std::abort();
    return 0;
  }
  if (m == kMsgCommand && (wp & 0xFFFF) == 3100) MsgQuit(64);
  return WindowDefProc(w, m, wp, lp);
}

[[noreturn]] void ChildMain() {
  if (g_ignoreHangUp) signal(SIGHUP, SIG_IGN);  // as nohup would
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  setenv("TERM", "xterm", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("GESTOR_DISPLAY");
  if (PlatformInit() != kOk || DisplayCurrent() != DisplayKind::kTerminal) _exit(90);
  WindowClassRegister(u"TermForm", 0, Form, 0);
  int cw = CellWidth(), ch = CellHeight();
  WinHandle form = WindowCreate(0, u"TermForm", u"Terminal \u00D1", kStylePopup | kStyleCaption,
                                0, 0, 30 * cw, 6 * ch, kNoWin, 0);
  WinHandle field = WindowCreate(0, kClassEdit, u"", kStyleChild | kStyleVisible, 0, 0, 10 * cw,
                                 ch, form, 2000);
  // The button covers cells 11..16 of row 2 (client row 1).
  WindowCreate(0, kClassButton, u"Ok", kStyleChild | kStyleVisible, 10 * cw, ch, 6 * cw, ch, form,
               3100);
  g_fieldProc = WindowProcSet(field, Field);
  WindowShow(form, kShowNormal);
  WindowFocusSet(field);
  int code = 99;
  for (;;) {
    WinMsg m;
    if (!MsgPeek(&m, true)) continue;
    if (m.id == kMsgQuit) {
      code = static_cast<int>(m.wparam);
      break;
    }
    MsgTranslate(m);
    MsgDispatch(m);
  }
  PlatformDone();
  _exit(code);
}

// --- The test side ---------------------------------------------------------------

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ignoreHangUp = IgnoreHangUp();
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave_name = ptsname(master);
    winsize ws{24, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &ws);
    // Kept open to read the modes after the child has gone.
    slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(master);
      setsid();
      int s = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
      if (s < 0) _exit(91);
      dup2(s, 0);
      dup2(s, 1);
      dup2(s, 2);
      ChildMain();
    }
  }
  void TearDown() override {
    if (pid > 0 && !reaped) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    close(master);
    close(slave);
  }

  // Reads the child's output for at most `rounds` x 50 ms, until `want`
  // appears (true).
  bool ReadUntil(const std::string& want, int rounds = 100) {
    for (int i = 0; i < rounds; i++) {
      if (!want.empty() && output.find(want) != std::string::npos) return true;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) output.append(buf, static_cast<size_t>(n));
      }
    }
    return !want.empty() && output.find(want) != std::string::npos;
  }
  // Writes input, then lets the child take it in while its output flows.
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ReadUntil("", 4);
  }
  // Waits for the child, draining its output meanwhile.
  void Reap() {
    for (int i = 0; i < 200 && !reaped; i++) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        reaped = true;
      } else {
        ReadUntil("", 1);
      }
    }
    ASSERT_TRUE(reaped) << "the child did not end";
  }
  virtual bool IgnoreHangUp() const { return false; }
  bool ModesRestored() {
    termios t{};
    tcgetattr(slave, &t);
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  }

  int master = -1, slave = -1;
  std::string slave_name;
  pid_t pid = -1;
  int status = 0;
  bool reaped = false;
  std::string output;
};

TEST_F(Terminal, KeysTextAndRestoredModes) {
  ASSERT_TRUE(ReadUntil("Terminal \xC3\x91")) << "the caption in UTF-8:\n" << output;
  termios t{};
  tcgetattr(slave, &t);
  EXPECT_FALSE(t.c_lflag & ECHO) << "no echo while the engine runs";
  Send("a\xC3\xB1" "b");
  EXPECT_TRUE(ReadUntil("a\xC3\xB1" "b")) << "typed text shown in UTF-8";
  Send("\033[Z");     // Shift+Tab
  Send("\033[1;5F");  // Ctrl+End
  Send("\033[6~");    // Page Down
  winsize ws{30, 100, 0, 0};
  ioctl(master, TIOCSWINSZ, &ws);
  kill(pid, SIGWINCH);
  Send("");
  Send("\033OP");     // F1
  Reap();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1 | 2 | 4 | 8 | 16);
  EXPECT_TRUE(ModesRestored());
}

TEST_F(Terminal, MouseClickPressesAButton) {
  ASSERT_TRUE(ReadUntil("Ok"));
  // xterm mouse report (SGR form): button 1 down at column 13, row 2
  // (0-based; the report counts from 1), then up.
  std::string down = "\033[<0;14;3M", up = "\033[<0;14;3m";
  Send(down + up);
  Reap();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 64);
}

TEST_F(Terminal, FatalSignalsLeaveTheTerminalRestored) {
  ASSERT_TRUE(ReadUntil("Terminal"));
  Send("\033OQ");  // F2: the engine aborts
  Reap();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_TRUE(ModesRestored());
}

TEST_F(Terminal, TerminationByAnotherProcessRestoresToo) {
  ASSERT_TRUE(ReadUntil("Terminal"));
  kill(pid, SIGTERM);
  Reap();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(ModesRestored());
}

// Waits for the child without reading its output (the master side is gone).
bool WaitGone(pid_t pid, int* status) {
  for (int i = 0; i < 400; i++) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    usleep(25000);
  }
  return false;
}

TEST_F(Terminal, HangUpEndsTheRun) {
  ASSERT_TRUE(ReadUntil("Terminal"));
  close(master);
  master = -1;
  reaped = WaitGone(pid, &status);
  ASSERT_TRUE(reaped);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

class TerminalNoHangUpSignal : public Terminal {
 protected:
  bool IgnoreHangUp() const override { return true; }
};

TEST_F(TerminalNoHangUpSignal, HangUpEndsTheRunLikeAHeadlessOne) {
  ASSERT_TRUE(ReadUntil("Terminal"));
  close(master);
  master = -1;
  reaped = WaitGone(pid, &status);
  ASSERT_TRUE(reaped) << "a terminal without input must not keep the run alive";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kIdleExitCode) << "Escape closes nothing here: quit after the presses";
}

// A terminal the display cannot drive stops the start with one line on
// standard error, instead of running headless unseen.
TEST(TerminalRefused, UnknownOrDumbTerminalsStopTheStart) {
  for (const char* term : {"dumb", "no-such-terminal"}) {
    SCOPED_TRACE(term);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_name = ptsname(master);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setsid();
      int s = open(slave_name.c_str(), O_RDWR);
      if (s < 0) _exit(91);
      dup2(s, 0);
      dup2(s, 1);
      dup2(err[1], 2);
      setenv("TERM", term, 1);
      unsetenv("GESTOR_DISPLAY");
      _exit(PlatformInit());
    }
    close(err[1]);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), kErrWinControl);
    EXPECT_NE(message.find(term), std::string::npos) << message;
    EXPECT_NE(message.find("GESTOR_DISPLAY=headless"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
  }
}

}  // namespace
}  // namespace gestor
