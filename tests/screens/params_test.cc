// Parameter names and values, section reading and the process window.
#include "screens/params.h"

#include <string>

#include "runtime/hooks.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "screens_fixture.h"

namespace gestor {
namespace {

class ParamsTest : public ScreensTest {
 protected:
  static std::string Value(uint16_t n, uint16_t element, const std::string& text) {
    StackFrame frame;
    return Show(ParamValue(n, element, StrOf(text)));
  }
};

TEST_F(ParamsTest, NamesByNumber) {
  struct {
    uint16_t n;
    const char* name;
  } cases[] = {
      {kParFd, "FD$"},        {kParSet, "SET$"},         {kParStruct, "STRUCT$"},
      {kParWd, "WD"},         {1, "MODULES$"},           {kParStatMsg, "STATMSG$"},
      {kParIk3, "IK$(3)"},    {kParAcceptPrc, "ACCEPT_PRC%"}, {kParPrcName, "PRCNAME$"},
      {kParMaxLin, "MAXLIN%"}, {kParVoidMode, "VOIDMODE%"}, {kParMaxLine, "MAXLINE%"},
      {kParBeginFld, "BEGINFLD%"}, {kParLoadImport, "LOAD_IMPORT$"},
      // numbers no list holds
      {0, ""}, {10, ""}, {30, ""}, {49, ""}, {68, ""}, {82, ""}, {100, ""}, {117, ""},
  };
  for (const auto& c : cases) {
    StackFrame frame;
    EXPECT_EQ(Show(ParamName(c.n)), c.name) << c.n;
  }
}

TEST_F(ParamsTest, AuxPrefixAndBareFallback) {
  ASSERT_EQ(DynSet(kDynMessages, 8, "A,B,"), kOk);
  SysVarSet(kSysAux, 2);
  {
    StackFrame frame;
    EXPECT_EQ(Show(ParamName(kParFd)), "B.FD$");
  }
  EXPECT_EQ(Value(kParFd, 0, "B.FD$='_X$':FD$='_Y$'"), "_X$");
  EXPECT_EQ(Value(kParFd, 0, "FD$=\"_A$,_B#\""), "_A$,_B#");   // only the bare name assigned
  SysVarSet(kSysAux, 3);                                         // empty element: no prefix
  {
    StackFrame frame;
    EXPECT_EQ(Show(ParamName(kParFd)), "FD$");
  }
}

TEST_F(ParamsTest, ValuesInText) {
  const std::string text =
      "FD$=\"_A$, _B#\":ASSIGN$=',_A$+1' ALARM$:'x' LNFD$='no'&KEYMAP%='1'/WIDTHS$=3,0,5";
  EXPECT_EQ(Value(kParFd, 0, text), "_A$, _B#");        // blank inside quotes kept
  EXPECT_EQ(Value(kParAssign, 0, text), ",_A$+1");      // found after the quoted FD$
  EXPECT_EQ(Value(kParAlarm, 0, text), "x");            // ":" as the assignment mark
  EXPECT_EQ(Value(kParKeyMap, 0, text), "'1'");         // "%" names keep their quotes
  EXPECT_EQ(Value(kParWidths, 3, text), "5");
  EXPECT_EQ(Value(kParFd, 2, text), " _B#");
  EXPECT_EQ(Value(kParAssign, 1, text), "");
  EXPECT_EQ(Value(kParFd, 0xFFFF, text), "_A$, _B#");

  // A name inside another value is not an assignment.
  EXPECT_EQ(Value(kParAssign, 0, "FD$='ASSIGN$=1':SET$='x'"), "");
  // A name that merely ends another name is not it.
  EXPECT_EQ(Value(kParFd, 0, "LNFD$='a'"), "");
}

TEST_F(ParamsTest, MissingFallsBackToVariables) {
  Run("MAXLINE=5;FD$='_V1$';SET$='S'");
  EXPECT_EQ(Value(kParMaxLine, 0, "TITLE$='x'"), "5");
  EXPECT_EQ(Value(kParFd, 0, ""), "_V1$");
  EXPECT_EQ(Value(kParSet, 1, ""), "S");               // no element of a variable's value
  EXPECT_EQ(Value(kParIk1, 0, ""), "");                 // no fallback for names with "("
  EXPECT_EQ(Value(kParOpen, 0, ""), "");                // neither text nor variable
}

TEST_F(ParamsTest, NumbersFromTheCurrentText) {
  ASSERT_EQ(DynPush(kDynDefParams, "BEGINFLD%=2*3:INDEX%='x':WIDTHS$='4,1+1'"), kOk);
  EXPECT_EQ(ParamNumber(kParBeginFld, 0), 6);
  EXPECT_EQ(ParamNumber(kParWidths, 2), 2);
  EXPECT_EQ(ParamNumber(kParKeyMap, 0), 0);             // missing: variable KEYMAP is 0
  EXPECT_EQ(ParamNumber(kParIk1, 0), 0);                // empty expression
  EXPECT_EQ(StackMark(), 0);
  EXPECT_EQ(DynPop(kDynDefParams), kOk);
}

TEST_F(ParamsTest, LineKinds) {
  struct {
    uint16_t kind;
    const char* line;
    int16_t key;
    const char* text;
  } cases[] = {
      {kLineParams, "07 FD$='_A$'", 7, "FD$='_A$'"},
      {kLineParams, " 7 FD$='_A$'", 7, "FD$='_A$'"},       // a blank reads as 0
      {kLineParams, "07", 7, ""},
      {kLineScreen, "x07100101000005A|", 7, "100101000005A"},   // last character dropped
      {kLineScreen, "x 7|", 7, ""},
      {kLineHelpLong, "0123 text", 123, "text"},
      {kLineRelup, "05abc", 5, "abc"},
      {kLineKey5, "00042rest", 42, "00042rest"},
      {kLineWhole, "99 anything", 0, "99 anything"},
      {kLineWhole5, "whole", 0, "whole"},
      {9, "12 other kinds read as 0", 0, "12 other kinds read as 0"},
      {kLineScreen, "", 0, ""},
  };
  for (const auto& c : cases) {
    const SectionLine l = SectionLineSplit(StrOf(c.line), c.kind);
    EXPECT_EQ(l.key, c.key) << c.line;
    EXPECT_EQ(Show(l.text), c.text) << c.line;
  }
}

TEST_F(ParamsTest, SectionReadAndParams) {
  WriteApp("TSA.PPN", {"01 X$='one'", "07 FD$=\"_A$,_B#\"", "02 other", " 7 ASSIGN$=',1'",
                       "07 SET$='s'"});
  // Found through the definition folder (the bare name does not exist here).
  EXPECT_EQ(SectionRead("TSA.PPN", kLineParams, 7, 20), 3);
  EXPECT_EQ(Show(DynGet(20, 0)), "FD$=\"_A$,_B#\"");
  EXPECT_EQ(Show(DynGet(20, 2)), "SET$='s'");
  EXPECT_EQ(SectionRead("TSA.PPN", kLineParams, 3, 20), 0);
  EXPECT_EQ(SectionRead("NONE.PPN", kLineParams, 7, 20), kSectionFail);
  EXPECT_EQ(SectionRead("", kLineParams, 7, 20), kSectionFail);
  EXPECT_EQ(SectionRead("\\app\\TSA.PPN", kLineParams, 1, 20), 1);
  EXPECT_EQ(SectionRead("\\elsewhere\\TSA.PPN", kLineParams, 1, 20), kSectionFail);

  // A line left in the queue by someone else stays where it was.
  ASSERT_EQ(DynPush(kDynFileLines, "pending"), kOk);
  ASSERT_EQ(SectionParams("TSA.PPN", kLineParams, 7), kOk);
  EXPECT_EQ(Show(DynLast(kDynDefParams)), "FD$=\"_A$,_B#\":ASSIGN$=',1':SET$='s'");
  EXPECT_EQ(DynCount(kDynFileLines), 1);
  EXPECT_EQ(Show(DynLast(kDynFileLines)), "pending");
  ASSERT_EQ(SectionParams("TSA.PPN", kLineParams, 9), kOk);
  EXPECT_EQ(Show(DynLast(kDynDefParams)), "");
  EXPECT_EQ(DynCount(kDynDefParams), 2);
  EXPECT_EQ(SectionParams("NONE.PPN", kLineParams, 7), kSectionFail);
  EXPECT_EQ(DynCount(kDynDefParams), 2);
  EXPECT_EQ(StackMark(), 0);
}

TEST_F(ParamsTest, SectionReadRefusesWhatItCannotTakeWhole) {
  WriteApp("BIG.PPN", {"07 a", "07 " + std::string(70000, 'x'), "07 b"});
  EXPECT_EQ(SectionRead("BIG.PPN", kLineParams, 7, 20), kSectionFail);
  EXPECT_EQ(SectionError(), kErrStringTooLong);
  EXPECT_EQ(Show(IncidentText()), "BIG.PPN (line 2)");
  // Its key cannot be read whole either: the read of any section fails.
  EXPECT_EQ(SectionRead("BIG.PPN", kLineParams, 3, 20), kSectionFail);
  // A missing file is no recorded error: callers try other names.
  IncidentClear();
  EXPECT_EQ(SectionRead("NONE.PPN", kLineParams, 7, 20), kSectionFail);
  EXPECT_EQ(SectionError(), kErrFileNotFound);
  EXPECT_EQ(Show(IncidentText()), "");
  WriteApp("OK.PPN", {"07 a"});
  EXPECT_EQ(SectionRead("OK.PPN", kLineParams, 7, 20), 1);
  EXPECT_EQ(SectionError(), kOk);
}

// A section too big for the string block: its lines are taken back before
// the error is noted, so that the words that say where find room.
TEST_F(ParamsTest, ASectionThatFillsTheBlockIsNamedWithItsLine) {
  ASSERT_EQ(DynPush(kDynFileLines, "pending"), kOk);
  std::vector<std::string> lines;
  for (int i = 0; i < 1500; i++) lines.push_back("07 " + std::string(60, 'x'));
  WriteApp("FULL.PPN", lines);
  EXPECT_EQ(SectionRead("FULL.PPN", kLineParams, 7, kDynFileLines), kSectionFail);
  EXPECT_EQ(SectionError(), kErrStrOutBound);
  EXPECT_NE(Show(IncidentText()).find("FULL.PPN (line "), std::string::npos) << Show(IncidentText());
  EXPECT_EQ(DynCount(kDynFileLines), 1);
  EXPECT_EQ(Show(DynLast(kDynFileLines)), "pending");
}

TEST_F(ParamsTest, IncludeReplacesTheFirstQueuedLines) {
  WriteApp("INC.PRC", {"x = 1", "", "y = 2"});
  for (const char* line : {"INCLUDE INC.PRC", "a", "b"}) ASSERT_EQ(DynPush(kDynFileLines, StrOf(line)), kOk);
  EXPECT_EQ(SectionInclude("INC.PRC", 1), 3);
  ASSERT_EQ(DynCount(kDynFileLines), 5);
  EXPECT_EQ(Show(DynGet(kDynFileLines, 0)), "a");
  EXPECT_EQ(Show(DynGet(kDynFileLines, 2)), "x = 1");
  EXPECT_EQ(Show(DynGet(kDynFileLines, 3)), "");
  EXPECT_EQ(Show(DynGet(kDynFileLines, 4)), "y = 2");
  EXPECT_EQ(SectionInclude("NONE.PRC", 2), kSectionFail);
  EXPECT_EQ(DynCount(kDynFileLines), 3);
}

TEST_F(ParamsTest, DefinitionFileNames) {
  StackFrame frame;
  EXPECT_EQ(Show(DefFileName("KORMA", kDefParams)), "KORMA.PPN");
  EXPECT_EQ(Show(DefFileName("KORMA", kDefScreens)), "KORMA.PAN");
  EXPECT_EQ(Show(DefFileName("KORMA", 14)), "KORMA.CFG");
  EXPECT_EQ(Show(DefFilePath("KORMA", 9)), "\\app\\KORMA.PMT");
  EXPECT_EQ(Show(DefFilePath("", 9)), "");
}

TEST_F(ParamsTest, ProcessKindOfParams) {
  struct {
    const char* params;
    uint8_t kind;
  } cases[] = {
      {"ACCEPT_PRC%=3:STEPS$='x'", 3},
      {"ACCEPT_PRC%=0:STEPS$='x':PRCNAME$='p'", kProcSteps},
      {"PRCNAME$='p':DOCNAME$='d'", kProcPrcName},
      {"DOCNAME$='d':PARM_FILE$='f'", kProcDocument},
      {"PARM_FILE$='f'", kProcParmFile},
      {"TITLE$='t'", kProcNone},
  };
  for (const auto& c : cases) EXPECT_EQ(ProcessKindOf(StrOf(c.params)), c.kind) << c.params;
}

// What the process service saw.
std::string g_service_values;
ErrCode FakeDialog(StrSlice definition, StrSlice caption, AcceptAnswer* answer) {
  answer->has_values = true;
  answer->values = StrConcat(definition, caption);
  answer->condition = StrSlice();
  return kOk;
}
ErrCode FakeService(StrSlice values, StrSlice, uint16_t) {
  g_service_values = values.str();
  return 7;
}

TEST_F(ParamsTest, ProcessWindowSteps) {
  WriteApp("TSP.PPN", {"04 ACBOUND$=\"'N:':'A5'\":WINNAME$='Win'", "05 WINNAME$='none'",
                       "06 ACBOUND$='x':ACCEPT_PRC%=0"});
  // Without ACBOUND$: 163 with the name as incident, group 31 balanced.
  EXPECT_EQ(ProcessWindow("TSP,5", kProcNone), kErrData);
  EXPECT_NE(IncidentText().str().find("ACBOUND$"), std::string::npos);
  EXPECT_EQ(DynCount(kDynDefParams), 0);
  // The dialog is not built in: 148, incident "Accept".
  IncidentClear();
  EXPECT_EQ(ProcessWindow("TSP,4", kProcNone), kErrFeatureRemoved);
  EXPECT_EQ(IncidentText().str(), "Accept");
  EXPECT_EQ(DynCount(kDynDefParams), 0);

  ServiceRegister<kSvcAcceptRun>(FakeDialog);
  HookRegister<kProcProcedure>(FakeService);
  EXPECT_EQ(ProcessWindow("TSP,4", kProcProcedure), 7);
  EXPECT_EQ(g_service_values, "'N:':'A5'Win");
  EXPECT_EQ(ProcessWindow("TSP,4", 5), kOk);            // no service for kind 5
  HookSet(3, ProcessService{FakeService});            // entry 3 is no process service
  g_service_values.clear();
  EXPECT_EQ(ProcessWindow("TSP,4", 3), kOk);
  EXPECT_EQ(g_service_values, "");
  IncidentClear();
  EXPECT_EQ(ProcessWindow("TSP,6", kProcNone), kErrData);   // ACCEPT_PRC% of 0
  EXPECT_EQ(IncidentText().str(), "ACCEPT_PRC%");
  EXPECT_EQ(DynCount(kDynDefParams), 0);
  ServiceRegister<kSvcAcceptRun>(nullptr);
  EXPECT_EQ(StackMark(), 0);
}

}  // namespace
}  // namespace gestor
