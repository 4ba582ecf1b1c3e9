// The report engine on small templates over a five-article file: whole
// printed files compared with the expected text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "expr/evaluator.h"
#include "output/report_fixture.h"
#include "platform/window.h"
#include "runtime/messages.h"
#include "runtime/services.h"

namespace gestor {
namespace {

// Markers and pictures of template bodies.
const std::string kDetail = "\x19";
const std::string kRelative = "\x18";
const std::string kPageEnd = "\x17";
const std::string kCode = "\\\\\\\\";              // 4 characters
const std::string kName = "\\\\\\\\\\\\\\\\\\\\";  // 10 characters

// One printed template: the lines loaded with Template, the device spec, the break key handed to
// Print, and the whole text expected in out.txt.
struct Case {
  const char* what;
  std::vector<std::string> lines;
  std::string device;
  std::string break_key;
  std::string expected;
};

TEST_F(ReportTest, TemplatesPrintTheirPages) {
  const Case cases[] = {
      {"placement, conditional lines, pictures and accumulators",
       {"01001LISTADO|##" + kPageEnd + ",_DEVPAG",
        "00000 1==0\tNUNCA",
        "00005 1==1\tSIEMPRE",
        // the last picture is empty: QTY*2 is only added into accumulator 4
        "04001" + kCode + "|" + kName + "|####.##|" + kDetail + ",NAME{1},QTY{1},QTY{1}*2 /TOTALBASE%=1",
        "05003TOTAL|#####.##|#####.##" + kRelative + ",_#(3),_#(4)",
        "06001D|#####,.#" + kRelative + ",_#(3)"},
       "\\out.txt /LP=0",
       "",
       "LISTADO  1\r\n"
       "    SIEMPRE\r\n"
       "\r\n"
       "A001 Tornillo     10.00 \r\n"
       "A002 Tuerca        5.50 \r\n"
       "B001 Clavo         2.00 \r\n"
       "B002 Arandela      1.25 \r\n"
       "B003 Perno         3.00 \r\n"
       "  TOTAL    21.75    43.50\r\n"
       "D    21.75\r\n"},
      {"a record without room goes to the next page after the footer and the header",
       {"01001PAG|##" + kPageEnd + ",_DEVPAG", "03001" + kCode + kDetail, "07001SIGUE" + kPageEnd + kPageEnd},
       "\\out.txt /LP=8",
       "",
       "PAG  1\r\n\r\nA001\r\nA002\r\nB001\r\n\r\nSIGUE\r\n\r\n"
       "PAG  2\r\n\r\nB002\r\nB003\r\n\r\n\r\nSIGUE\r\n\r\n"},
      {"without a page-end line details stop 3 lines above the page length",
       {"03001" + kCode + kDetail},
       "\\out.txt /LP=7",
       "",
       "\r\n\r\nA001\r\nA002\r\n\r\n\r\n\r\n"
       "\r\n\r\nB001\r\nB002\r\n\r\n\r\n\r\n"
       "\r\n\r\nB003\r\n\r\n\r\n\r\n\r\n"},
      {"BREAK$ starts a new page after the record before B001",
       {"01001P|#" + kPageEnd + ",_DEVPAG", "02001" + kCode + kDetail + " /BREAK$=\"KEY$()=='B001'\""},
       "\\out.txt /LP=10",
       "",
       "P 1\r\nA001\r\nA002\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
       "P 2\r\nB001\r\nB002\r\nB003\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
      {"BRKEND$ ends the group at the break key; the total follows",
       {"01001" + kCode + "|####.##" + kDetail + ",QTY{1} /BRKEND$=\"FAM{1}>'[$]'\" /TOTALBASE%=1",
        "02001T|####.##" + kRelative + ",_#(2)"},
       "\\out.txt /LP=0",
       "FA",
       "A001   10.00\r\nA002    5.50\r\nT   15.50\r\n"},
      {"a nested detail level prints each family's articles under it",
       {"01001\\\\" + kDetail + "FAM$=FAM{1} /ATEND$=\"IER()<2\"",
        "02003" + kName + kDetail + "NAME{1} /BRKEND$=\"FAM{1}<>FAM$\"",
        "03001FIN" + kRelative},
       "\\out.txt /LP=0",
       "",
       "FA\r\n  Tornillo  \r\n  Tuerca    \r\nFB\r\n  Clavo     \r\n  Arandela  \r\n  Perno     \r\nFIN\r\n"},
      {"WD changes the width for its line only",
       {"01001ABCDEFGHIJKLMNOPQRSTUVWXYZ" + kRelative + " /WD=10", "02001ABCDEFGHIJKLMNOPQRSTUVWXYZ" + kRelative},
       "\\out.txt /LP=0 /WD=20",
       "",
       "ABCDEFGHIJ\r\nKLMNOPQRST\r\nUVWXYZ\r\nABCDEFGHIJKLMNOPQRST\r\nUVWXYZ\r\n"},
      {"a template without detail lines prints each line once and ends the page",
       {"01001UNO", "03001TRES"},
       "\\out.txt /LP=4",
       "",
       "UNO\r\n\r\nTRES\r\n\r\n"},
  };
  // Template empties the group before loading, and each Print reopens out.txt, which a .txt open
  // truncates. So each expected text covers its own case alone.
  for (const Case& c : cases) {
    Template(c.lines);
    ErrCode rc;
    // Print opens the device, finds the first key, runs the engine and closes the device. rc
    // carries ReportRun's result.
    const std::string out = Print(c.device, "", &rc, c.break_key);
    EXPECT_EQ(rc, kOk) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST_F(ReportTest, FailuresStopThePrintWithoutCompletingThePage) {
  struct Failure {
    const char* what;
    std::vector<std::string> lines;
    ErrCode code;
    std::string expected;
  };
  // In both cases the close returns the device's status and no blank lines fill the page, so the
  // text ends exactly where the failure hit. In the first case that is after "A001 ", when 'a'-1
  // fails.
  const Failure cases[] = {
      {"an expression that fails",
       {"01001A" + kRelative, "02001" + kCode + "|###" + kDetail + ",\'a\'-1"},
       kErrTypes,
       "A\r\nA001 "},
      {"CONTINUE% walking back before the first line",
       {"01001P" + kPageEnd + " /CONTINUE%=\"99:1\"", "02001" + kCode + kDetail},
       kErrProcExec,
       "P\r\nA001\r\nA002\r\n\r\n\r\n\r\nP"},
  };
  for (const Failure& c : cases) {
    Template(c.lines);
    ErrCode rc;
    const std::string out = Print("\\out.txt /LP=6", "", &rc);
    EXPECT_EQ(rc, c.code) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST_F(ReportTest, UnpagedDeviceCountsPastSixteenBits) {
  // 70 000 detail lines without paging: no line counter wraps and no page
  // overflow starts, so the heading prints once and every line lands below
  // the one before.
  constexpr int kLines = 70000;
  // N# starts at 1. The ATEND$ condition adds 1 after each detail and continues while the sum
  // stays within 70000, so the details print 1 through 70000 in six-digit fields.
  ASSERT_EQ(ExprRun("N#=1"), kOk);
  Template({"01001CABECERA", "02001######" + kDetail + "N# /ATEND$=\"(N#=N#+1)<=" + std::to_string(kLines) + "\"",
            "03001FIN" + kRelative});
  ErrCode rc;
  const std::string out = Print("\\out.txt /LP=0", "", &rc);
  EXPECT_EQ(rc, kOk);
  // The expected text is built the same way, with one "%6d" line per value.
  std::string expected = "CABECERA\r\n";
  char line[16];
  for (int i = 1; i <= kLines; i++) {
    std::snprintf(line, sizeof line, "%6d\r\n", i);
    expected += line;
  }
  expected += "FIN\r\n";
  // Sizes are checked first so that a length mismatch stops the test. The full compare then
  // reports only the first differing offset instead of dumping both strings.
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected) << "first difference at byte "
                               << std::mismatch(out.begin(), out.end(), expected.begin()).first - out.begin();
  // The 16-bit mirror shows its largest value rather than a wrapped one.
  EXPECT_EQ(SysVarGet(kSysDevLin), 0x7FFF);
}

// A global lets the captureless lambda given to ProgressClockSet advance the clock. It is never
// reset, so ticks keep rising across runs.
uint32_t g_ticks = 0;

TEST_F(ReportTest, EscapeStopsAfterTheWholeRecordWhenTheUserSaysSo) {
  // Every tick read is a second later, so each record refreshes the display.
  ProgressClockSet([] { return g_ticks += 1000; });
  std::vector<std::string> shown;
  // A static pointer lets the captureless callback reach this test's local vector.
  static std::vector<std::string>* seen = &shown;
  ServiceRegister<kSvcProgressShow>([](StrSlice text) { seen->push_back(text.str()); });
  // Every message box gets kIdNo. Together with the queued Escape, this ends the run with
  // kErrCancelled once the first record is out.
  ServiceRegister<kSvcMsgBox>([](StrSlice, StrSlice, uint32_t) { return kIdNo; });
  Template({"01001" + kCode + "|" + kName + kDetail});
  // The Escape is queued before the run, so the engine finds it while printing A001.
  InputPush(InputKeyEvent(kKeyEscape));
  ErrCode rc;
  // The progress mode is empty rather than the fixture's "NONE", so the progress display is called
  // and records "A001".
  const std::string out = Print("\\out.txt /LP=0", "", &rc, "", "");
  EXPECT_EQ(rc, kErrCancelled);
  EXPECT_EQ(out, "A001 FA        ");   // field 2 is the family
  ASSERT_GE(shown.size(), 1u);
  EXPECT_EQ(shown[0], "A001");
  EXPECT_EQ(InputPending(), 0u);
  // Unregistering is needed because seen points at this test's vector, which no longer exists once
  // the test returns.
  ServiceRegister<kSvcMsgBox>(nullptr);
  ServiceRegister<kSvcProgressShow>(nullptr);
}

}  // namespace
}  // namespace gestor
