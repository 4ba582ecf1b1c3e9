// Data processes over the five-article file: the template with its
// directives, the companion procedure, the range and copies, the default
// device, and the runs that print nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/report_fixture.h"
#include "proc/proc_loader.h"
#include "runtime/messages.h"
#include "runtime/services.h"
#include "shell/data_process.h"
#include "shell/report_action.h"

namespace gestor {
namespace {

const std::string kRelative = "\x18";
const std::string kCode = "\\\\\\\\";

std::vector<std::string> g_boxes;

class DataProcessTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    g_boxes.clear();
    ServiceRegister<kSvcMsgBox>([](StrSlice text, StrSlice, uint32_t) {
      g_boxes.push_back(text.str());
      return kIdOk;
    });
    depth_ = DynCount(kDynDefParams);
  }
  void TearDown() override {
    ServiceRegister<kSvcMsgBox>(nullptr);
    EXPECT_EQ(DynCount(kDynDefParams), depth_) << "window parameters left behind";
    ReportTest::TearDown();
  }

  void WriteData(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    WriteHost("data/" + name, bytes);
  }

  // Runs the data process of the window parameters `params` without a
  // dialog; gives its result.
  ErrCode RunWith(const std::string& params) {
    StackFrame frame;
    EXPECT_EQ(DynPush(kDynDefParams, StrOf(params)), kOk);
    const ErrCode rc = DataProcessWindow(kProcessNoDialog);
    EXPECT_EQ(DynPop(kDynDefParams), kOk);
    return rc;
  }

  uint16_t depth_ = 0;
};

TEST_F(DataProcessTest, TemplateDirectivesInsertAndAppendLines) {
  WriteData("HEAD.INF", {"01001CABECERA"});
  WriteData("DYN.TXT", {"uno", "dos"});
  WriteData("T.INF", {"02001ANTES", "     :INCLUDE 'HEAD.INF'", "03001DESPUES", "     :DYNAMIC_LINE 'DYN.TXT'",
                      "04001FIN"});
  ASSERT_EQ(TemplateLoad("T.INF"), kOk);
  std::vector<std::string> lines;
  for (uint16_t i = 0; i < DynCount(kDynProcTables); i++) lines.push_back(DynGet(kDynProcTables, i).str());
  EXPECT_EQ(lines, (std::vector<std::string>{"02001ANTES", "01001CABECERA", "03001DESPUES", "    1uno",
                                             "    1dos", "04001FIN"}));
  EXPECT_EQ(DynCount(kDynFileLines), 0);

  EXPECT_EQ(DynTruncate(kDynProcTables, 0), kOk);
  WriteData("BAD.INF", {"01001A", "     :INCLUDE 'NADA.INF'"});
  EXPECT_EQ(TemplateLoad("BAD.INF"), kErrFileNotFound);
  EXPECT_EQ(TemplateLoad("NOHAY.INF"), kErrFileNotFound);
}

TEST_F(DataProcessTest, RangeAndCopiesPrintEachRecordOfTheRange) {
  WriteData("R.INF", {"01001" + kCode + kRelative + "CODE{1}"});
  EXPECT_EQ(RunWith("DOCNAME$=\"R.INF\":DEVICE$=\"\\out.txt /LP=0\":LIMITS$=\"'A002','B001'\":COUNTER$=\"1\""),
            kOk);
  EXPECT_EQ(ReadHost("out.txt"), "A002\r\nA002\r\nB001\r\nB001\r\n");
}

TEST_F(DataProcessTest, CompanionProcedureServesTheTemplateAndIsUnloaded) {
  WriteData("P.PRC", {"DEF_FN TITLE", "'Articulos de '+FAM{1}", "END"});
  WriteData("D.INF", {"01001" + std::string(16, '\\') + kRelative + "EXEC$('TITLE')"});
  const uint16_t before = ProcCount();
  EXPECT_EQ(RunWith("DOCNAME$=\"D.INF;P.PRC\":DEVICE$=\"\\out.txt /LP=0\":LIMITS$=\"'B','B'\""), kOk);
  EXPECT_EQ(ReadHost("out.txt"), "Articulos de FB \r\nArticulos de FB \r\nArticulos de FB \r\n");
  EXPECT_EQ(ProcCount(), before);
}

TEST_F(DataProcessTest, DefaultDeviceIsNamedFirst) {
  WriteData("R.INF", {"01001" + kCode + kRelative + "CODE{1}"});
  EXPECT_EQ(RunWith("DOCNAME$=\"R.INF\":LIMITS$=\"'B003',''\""), kOk);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes[0], "\\My Documents\\reports.txt");
  EXPECT_EQ(ReadHost("My Documents/reports.txt").substr(0, 6), "B003\r\n");
}

TEST_F(DataProcessTest, RunsThatPrintNothing) {
  WriteData("R.INF", {"01001" + kCode + kRelative + "CODE{1}"});
  // An empty range says so and is no error.
  EXPECT_EQ(RunWith("DOCNAME$=\"R.INF\":DEVICE$=\"\\out.txt\":LIMITS$=\"'C','D'\""), kOk);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"No hay datos"}));
  EXPECT_FALSE(HostExists("out.txt"));
  // A false start condition ends with 127; an empty template name with 164.
  EXPECT_EQ(RunWith("DOCNAME$=\"R.INF\":DEVICE$=\"\\out.txt\":DOCSETS$=\"1==0\""), kErrNoData);
  EXPECT_EQ(RunWith("DEVICE$=\"\\out.txt\""), kErrFileNotFound);
  EXPECT_EQ(RunWith("DOCNAME$=\"NOHAY.INF\":DEVICE$=\"\\out.txt\""), kErrFileNotFound);
}

// The template is loaded before the device opens: one that cannot load
// fails the run and leaves the print file of the run before as it was.
TEST_F(DataProcessTest, ATemplateThatCannotLoadLeavesTheLastPrint) {
  WriteData("R.INF", {"01001" + kCode + kRelative + "CODE{1}"});
  WriteData("SELF.INF", {"01001A", "     :INCLUDE 'SELF.INF'"});
  WriteData("HOLE.INF", {"01001A", "     :INCLUDE 'NADA.INF'"});
  ASSERT_EQ(RunWith("DOCNAME$=\"R.INF\":DEVICE$=\"\\out.txt /LP=0\":LIMITS$=\"'B002',''\""), kOk);
  const std::string printed = ReadHost("out.txt");
  ASSERT_EQ(printed, "B002\r\nB003\r\n");
  const struct {
    const char* doc;
    ErrCode rc;
  } cases[] = {{"SELF.INF", kErrLoop}, {"HOLE.INF", kErrFileNotFound}, {"NOHAY.INF", kErrFileNotFound}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(RunWith(std::string("DOCNAME$=\"") + c.doc + "\":DEVICE$=\"\\out.txt /LP=0\":LIMITS$=\"'B002',''\""),
              c.rc);
    EXPECT_EQ(ReadHost("out.txt"), printed);
    EXPECT_EQ(DynCount(kDynProcTables), 0) << "no template line left behind";
  }
}

TEST_F(DataProcessTest, ReportActionForms) {
  WriteData("R.INF", {"01001" + kCode + kRelative + "CODE{1}"});
  // A section of a parameter file: its SET$ runs first.
  WriteData("T.PPN", {"01 DOCNAME$=\"R.INF\":DEVICE$=\"\\out.txt /LP=0\"", "01 SET$=\"V$='hecho'\"",
                      "01 LIMITS$=\"'B002',''\""});
  EXPECT_EQ(ReportAction("T.PPN,1"), kOk);
  EXPECT_EQ(ReadHost("out.txt"), "B002\r\nB003\r\n");
  {
    StackFrame frame;
    ASSERT_EQ(VarRead("V$"), kOk);
    EXPECT_EQ(StackTop().str(), "hecho");
  }
  // The parameters written in the action, FILE naming the file to open.
  EXPECT_EQ(FileClose(kItems), kOk);
  EXPECT_EQ(ReportAction("DOCNAME$=R.INF:DEVICE$='\\out2.txt /LP=0':LIMITS$=\"'A','A'\":FILE=ITEMS"), kOk);
  EXPECT_EQ(ReadHost("out2.txt"), "A001\r\nA002\r\n");
  EXPECT_EQ(FileOpenMode(kItems), 0) << "the file opened for the report is closed again";
  // A number as second element of anything else is a syntax error.
  EXPECT_EQ(ReportAction("LISTADO,3"), kErrSyntax);
}

}  // namespace
}  // namespace gestor
