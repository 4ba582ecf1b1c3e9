/*
 * Exercises how noted signals either end the run or, inside a LongOperation, lead to the stop
 * question registered as a service. Ask counts its calls and can note another SIGINT while the
 * question is shown. SignalsReset runs in both SetUp and TearDown, so each test starts with no
 * signal noted.
 */
#include "runtime/interrupt.h"
#include "runtime/services.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace gestor {
namespace {

int g_asked = 0;
bool g_answer = false;
bool g_pressAgain = false;   // a second Ctrl+C while the question is shown

bool Ask() {
  g_asked++;
  if (g_pressAgain) SignalNote(SIGINT);
  return g_answer;
}

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SignalsReset();
    ServiceRegister<kSvcStopQuestion>(Ask);
    g_asked = 0;
    g_answer = false;
    g_pressAgain = false;
  }
  void TearDown() override {
    ServiceRegister<kSvcStopQuestion>(nullptr);
    SignalsReset();
  }
};

TEST_F(InterruptTest, TerminationEndsTheRunWithItsSignal) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SignalsReset();
    EXPECT_EQ(RunEndSignal(), 0);
    SignalNote(sig);
    SignalNote(SIGTERM == sig ? SIGHUP : SIGTERM);   // the first one counts
    EXPECT_EQ(RunEndSignal(), sig);
    LongOperation op;
    // A termination signal cancels the operation without asking the question.
    EXPECT_EQ(StopCheck(), kErrCancelled);
    EXPECT_EQ(g_asked, 0);
  }
}

TEST_F(InterruptTest, CtrlCOutsideALongOperationEndsTheRun) {
  SignalNote(SIGINT);
  EXPECT_EQ(RunEndSignal(), SIGINT);
}

TEST_F(InterruptTest, CtrlCInALongOperationAsks) {
  const struct {
    const char* name;
    bool answer;
    bool pressAgain;
    ErrCode check;
    int end_signal;
  } cases[] = {
      {"go on", false, false, kOk, 0},
      {"stop", true, false, kErrCancelled, 0},
      {"a second Ctrl+C while asked", false, true, kErrCancelled, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run inside one test, so SetUp is called again to reset the counters and the noted
    // signals before each one.
    SetUp();
    g_answer = c.answer;
    g_pressAgain = c.pressAgain;
    {
      LongOperation outer;
      EXPECT_EQ(StopCheck(), kOk);   // nothing pressed
      SignalNote(SIGINT);
      // Inside an operation, SIGINT is held for the question and does not end the run.
      EXPECT_EQ(RunEndSignal(), 0);   // the operation takes it
      {
        LongOperation inner;
        EXPECT_EQ(StopCheck(), c.check);
      }
      EXPECT_EQ(g_asked, 1);
      // A stop holds to the end of the outermost operation; asked once.
      EXPECT_EQ(StopCheck(), c.check);
      EXPECT_EQ(g_asked, 1);
    }
    EXPECT_EQ(RunEndSignal(), c.end_signal);
    if (c.end_signal == 0) {
      LongOperation next;
      EXPECT_EQ(StopCheck(), kOk);   // the next operation starts afresh
    }
  }
}

TEST_F(InterruptTest, WithoutAQuestionCtrlCEndsTheRun) {
  ServiceRegister<kSvcStopQuestion>(nullptr);   // headless
  LongOperation op;
  SignalNote(SIGINT);
  EXPECT_EQ(StopCheck(), kErrCancelled);
  EXPECT_EQ(RunEndSignal(), SIGINT);
}

TEST_F(InterruptTest, HandlersOnlyNoteTheSignal) {
  struct sigaction old[3] = {};
  const int sigs[] = {SIGINT, SIGTERM, SIGHUP};
  // The old handlers are saved here and restored at the end, so installing them does not carry
  // over into other tests.
  for (int i = 0; i < 3; i++) sigaction(sigs[i], nullptr, &old[i]);
  SignalsInstall();
  raise(SIGHUP);   // the process goes on
  EXPECT_EQ(RunEndSignal(), SIGHUP);
  for (int i = 0; i < 3; i++) sigaction(sigs[i], &old[i], nullptr);
}

}  // namespace
}  // namespace gestor
