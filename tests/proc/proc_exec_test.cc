// The procedure executor: flow statements, return values for EXEC$, calls
// with arguments and local scopes, command statements, the trace and the
// failures that stop a run.
#include <filesystem>
#include <string>

#include "expr/prepared.h"
#include "proc/proc_fixture.h"
#include "data/data_file.h"
#include "runtime/hooks.h"

namespace gestor {
namespace {

class ProcExecTest : public ProcTest {};

TEST_F(ProcExecTest, ExecReturnsTheLastValue) {
  WriteProc("P.PRC", {"; returns", "DEF_FN DONE", "X=1", "'done'", "END", "DEF_FN SUM", "A#=2", "A#+3", "END",
                      "'not reached'"});
  EXPECT_EQ(Eval("EXEC$('DONE';'P.PRC')"), "T:done");
  EXPECT_EQ(Eval("EXEC$('SUM';'P.PRC')"), "T:5");   // a number as its text
  EXPECT_EQ(Eval("X"), "N:1");   // EXEC$ has no local scope
  EXPECT_EQ(ProcCount(), 0);     // unloaded after the call
  EXPECT_EQ(DynCount(kDynReturnValue), 0);
  // An entry without a value gives the empty text.
  WriteProc("E.PRC", {"DEF_FN NOTHING", "END"});
  EXPECT_EQ(Eval("EXEC$('NOTHING';'E.PRC')"), "T:");
}

TEST_F(ProcExecTest, FlowStatements) {
  struct Case {
    std::vector<std::string> lines;
    std::string check;
    std::string expected;
  };
  const Case cases[] = {
      {{"I=0", "DO_WHILE I<3", "I=I+1", "LOOP"}, "I", "N:3"},
      {{"I=0", "DO_UNTIL I>=3", "I=I+1", "LOOP"}, "I", "N:3"},
      {{"I=0", "DO", "I=I+1", "LOOP_WHILE I<5"}, "I", "N:5"},
      {{"I=0", "DO", "I=I+1", "LOOP_UNTIL I==4"}, "I", "N:4"},
      {{"A=1", "R=0", "IF_FALSE A>1", "R=1", "ENDIF"}, "R", "N:1"},
      {{"A=2", "R=0", "IF_FALSE A>1", "R=1", "ENDIF"}, "R", "N:0"},
      {{"A=2", "IF A>1", "R=1", "ELSE", "R=2", "ENDIF"}, "R", "N:1"},
      {{"A=0", "IF A>1", "R=1", "ELSE", "R=2", "ENDIF"}, "R", "N:2"},
      {{"IF_TRUE 'text'", "R=1", "ELSE", "R=2", "ENDIF"}, "R", "N:2"},   // a text is false
      {{"R=0", "IF", "R=1", "ENDIF"}, "R", "N:1"},                       // empty is true
      {{"R=1", "GOSUB S1", "R=R*10", "END", ":S1", "R=R+1", "RETURN"}, "R", "N:20"},
      {{"R=1", "RETURN", "R=2"}, "R", "N:1"},
      {{"R=1", "GOTO L1", "R=2", ":L1"}, "R", "N:1"},
      {{"N$='x'", "R$='[N$]'+'y'"}, "R$", "T:xy"},   // brackets expanded first
  };
  for (const Case& c : cases) {
    WriteProc("F.PRC", c.lines);
    ASSERT_EQ(ProcRun("", "F.PRC", 0), kOk) << c.lines[1];
    EXPECT_EQ(Eval(c.check), c.expected) << c.lines[1];
  }
}

// Statements keep their prepared forms from one turn of a loop to the next;
// whatever changed meanwhile (the bracket references' values, _PRECIS, the
// kind a name has in a local scope, the procedure behind a statement
// index) gives what the texts alone give.
TEST_F(ProcExecTest, KeptFormsGiveWhatTheTextsGive) {
  struct Case {
    std::vector<std::string> lines;
    std::string check;
    std::string expected;
  };
  const Case cases[] = {
      {{"I=0", "S$=''", "DO", "I=I+1", "N$='A'+FN$TRIM(I)", "S$=S$+'[N$]'", "LOOP_WHILE I<3"},
       "S$", "T:A1A2A3"},
      {{"_PRECIS=3", "X#=0", "DO", "X#=X#+1.255", "_PRECIS=_PRECIS-1", "LOOP_WHILE _PRECIS>0"},
       "FN$TRIM(X#)+'/'+FN$TRIM(_PRECIS)", "T:1394/0"},
      {{"K=0", "DO", "CALL INNER,SCOPE.PRC (K)", "K=K+1", "LOOP_UNTIL K==3", "R$=R$+FN$TRIM(K)"},
       "R$", "T:0123"},
      {{"T$=''", "I=0", "DO", "I=I+1", "IF I>=2", "T$=T$+'b'", "ELSE", "T$=T$+'a'", "ENDIF",
        "LOOP_WHILE FN#SLEN(T$)<4"},
       "T$", "T:abbb"},
  };
  WriteProc("SCOPE.PRC", {"DEF_FN INNER", "LOCALVARS V$", "R$=R$+V$", "END"});
  for (const Case& c : cases) {
    std::string results[2];
    for (const bool cached : {false, true}) {
      ExprCacheEnable(cached);
      ASSERT_EQ(Eval("R$=''"), "T:");
      WriteProc("K.PRC", c.lines);
      ASSERT_EQ(ProcRun("", "K.PRC", 0), kOk) << c.lines[0];
      results[cached] = Eval(c.check);
    }
    EXPECT_EQ(results[0], c.expected) << c.check;
    EXPECT_EQ(results[1], c.expected) << c.check;
  }
  ExprCacheEnable(true);
}

TEST_F(ProcExecTest, CallPassesArgumentsAndScopesVariables) {
  WriteProc("FILE1.PRC", {"DEF_FN P1", "LOCALVARS N,T$", "INNER=N*2", "END",
                          "DEF_FN P3", "LOCALVARS M#,N,T$", "END",
                          "DEF_FN NOARGS", "END"});
  WriteProc("MAIN.PRC", {"CALL P1,FILE1.PRC (5;'x')", "A=N", "B$=T$", "C=INNER"});
  ASSERT_EQ(ProcRun("", "MAIN.PRC", 0), kOk);
  // The names and what P1 made are gone after a local call.
  EXPECT_EQ(Eval("A"), "N:0");
  EXPECT_EQ(Eval("C"), "N:0");
  EXPECT_EQ(Eval("B$"), "T:");

  WriteProc("MAIN.PRC", {"F$='FILE1.PRC'", "CALL P1,F$,0 (5,'x')"});
  ASSERT_EQ(ProcRun("", "MAIN.PRC", 0), kOk);
  EXPECT_EQ(Eval("N"), "N:5");
  EXPECT_EQ(Eval("T$"), "T:x");
  EXPECT_EQ(Eval("INNER"), "N:10");

  // The last name takes the last argument; a name left over gets the empty
  // value; a number given to a text name arrives as its text.
  WriteProc("MAIN.PRC", {"M#=9", "CALL P3,FILE1.PRC,0 (1;2.5)"});
  ASSERT_EQ(ProcRun("", "MAIN.PRC", 0), kOk);
  EXPECT_EQ(Eval("M#"), "N:0");
  EXPECT_EQ(Eval("N"), "N:1");
  EXPECT_EQ(Eval("T$"), "T:2.5");

  WriteProc("MAIN.PRC", {"CALL NOARGS,FILE1.PRC (5)"});
  IncidentClear();
  EXPECT_EQ(ProcRun("", "MAIN.PRC", 0), kErrSyntax);
  EXPECT_NE(Show(IncidentText()).find("LOCALVARS"), std::string::npos) << Show(IncidentText());
  EXPECT_EQ(DynCount(kDynCallParams), 0);
  EXPECT_EQ(ProcCount(), 0);
}

TEST_F(ProcExecTest, LocalScopeOfARunFromTheTop) {
  WriteProc("T.PRC", {"NEWVAR=7"});
  ASSERT_EQ(ProcRun("", "T.PRC", kRunLocal), kOk);
  EXPECT_EQ(VarFind("NEWVAR").slot, kNoSlot);
  ASSERT_EQ(ProcRun("", "T.PRC", 0), kOk);
  EXPECT_EQ(Eval("NEWVAR"), "N:7");
}

TEST_F(ProcExecTest, EntryOfALoadedProcedureAndPendingArguments) {
  WriteProc("LIB.PRC", {"DEF_FN TWICE", "LOCALVARS V", "V*2", "END"});
  uint16_t slot = 0;
  ASSERT_EQ(ProcLoad("LIB.PRC", &slot), kOk);
  // The entry is found among the loaded procedures; a pending argument of
  // an outer function call is not taken by LOCALVARS.
  ASSERT_EQ(DynPush(kDynCallParams, "pending"), kOk);
  EXPECT_EQ(ProcRun("TWICE", "", kRunReturn), kOk);
  EXPECT_EQ(Show(DynPopCopy(kDynReturnValue)), "0");
  StackRelease(0);
  EXPECT_EQ(DynCount(kDynCallParams), 1);
  EXPECT_EQ(DynPop(kDynCallParams), kOk);
  EXPECT_EQ(ProcCount(), 1);
  IncidentClear();
  EXPECT_EQ(ProcRun("MISSING", "", 0), kErrSyntax);
  EXPECT_EQ(Show(IncidentText()), "MISSING");
  EXPECT_EQ(ProcRun("", "", 0), kErrSyntax);
}

TEST_F(ProcExecTest, ARunFromTheTopRestoresTheFileSetsItOpened) {
  ASSERT_EQ(Load(Lines({FileLineOf(1, "\\data", "ARTS"), FieldLineOf(1, 6, 'C', "CODE"),
                        KeyLineOf(1, {{1, 6}})})),
            kOk);
  WriteProc("S.PRC", {"R=FILESEL('ARTS')", "R=R+FILESEL('ARTS')", "DEF_FN OPEN", "R=FILESEL('ARTS')"});
  ASSERT_EQ(OpenFileSet("ARTS"), kOk);
  ASSERT_EQ(ProcRun("", "S.PRC", 0), kOk);   // from the top: the two sets are restored
  EXPECT_EQ(Eval("R"), "N:0");
  EXPECT_EQ(OpenFileSetDepth(), 1);
  ASSERT_EQ(ProcRun("OPEN", "S.PRC", 0), kOk);   // an entry leaves its set open
  EXPECT_EQ(OpenFileSetDepth(), 2);
}

TEST_F(ProcExecTest, AnEntryCalledFromInsideItsOwnProcedure) {
  WriteProc("R.PRC", {"R$=''", "I=0", "DO_WHILE I<3", "I=I+1", "R$=R$+EXEC$('ONE')", "LOOP", "END",
                      "DEF_FN ONE", "10", "END"});
  ASSERT_EQ(ProcRun("", "R.PRC", 0), kOk);
  EXPECT_EQ(Eval("R$"), "T:101010");
  EXPECT_EQ(Eval("I"), "N:3");
}

TEST_F(ProcExecTest, FailuresStopTheRunWithTheLine) {
  struct Case {
    std::vector<std::string> lines;
    ErrCode code;
    std::string line;
  };
  const Case cases[] = {
      {{"; r", "A=1", "PRINT 'x'", "A=2"}, kErrFeatureRemoved, "Line: 2 (+ remmarks):\r\nPRINT 'x'"},
      {{"A=1", "LOCALVARS X("}, kErrTypes, "Line: 2 (+ remmarks):\r\nLOCALVARS X("},
      {{"IF 'a'+1", "ENDIF"}, kErrTypes, "Line: 1 (+ remmarks):\r\nIF 'a'+1"},
      {{":S", "GOSUB S"}, kErrPrcStack, "Line: 1 (+ remmarks):\r\nGOSUB S"},
  };
  for (const Case& c : cases) {
    WriteProc("X.PRC", c.lines);
    IncidentClear();
    EXPECT_EQ(ProcRun("", "X.PRC", 0), c.code) << c.line;
    EXPECT_NE(Show(IncidentText()).find(c.line), std::string::npos) << Show(IncidentText());
    EXPECT_EQ(ErrPending().module, kModMemAcums) << c.line;
    EXPECT_EQ(ProcCount(), 0);
  }
  EXPECT_EQ(Eval("A"), "N:1");   // the statement after PRINT did not run
}

ErrCode g_seen_op;
std::string g_seen;
ErrCode Recorder(uint16_t opcode, uint16_t argc, const uint16_t* kinds, const int16_t* ints,
                 const StrSlice* texts) {
  g_seen_op = opcode;
  g_seen.clear();
  for (uint16_t i = 0; i < argc; i++) {
    g_seen += std::to_string(kinds[i]) + "/" + std::to_string(ints[i]) + "/" + Show(texts[i]) + " ";
  }
  return kOk;
}

TEST_F(ProcExecTest, CommandsGoToTheFirstRegisteredHandler) {
  CommandHandlerSet(3, Recorder);
  WriteProc("C.PRC", {"N=2", "MESSAGE 'a,b',1.5+N,[N]", "R=1"});
  ASSERT_EQ(ProcRun("", "C.PRC", 0), kOk);
  EXPECT_EQ(g_seen_op, 33);
  EXPECT_EQ(g_seen, "1/0/a,b 0/4/3.5 0/2/2 ");
  EXPECT_EQ(Eval("R"), "N:1");
  EXPECT_EQ(DynCount(kDynCallParams), 0);
  CommandHandlerSet(3, nullptr);
}

TEST_F(ProcExecTest, TraceWritesEveryStatementReached) {
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  SysVarSet(kSysTrace, 9);
  WriteProc("T.PRC", {"; r", "A=2", "IF A>1", "B=1", "ENDIF"});
  EXPECT_EQ(ProcRun("", "T.PRC", 0), kOk);
  SysVarSet(kSysTrace, 1);
  EXPECT_EQ(ProcRun("", "T.PRC", 0), kOk);
  std::filesystem::current_path(here);
  EXPECT_EQ(ReadHost("PrcLog.txt"), "1\t A=2\r\n2\tIF A>1\r\n3\t B=1\r\n4\tENDIF \r\n");
}

TEST_F(ProcExecTest, ExecWithoutARegisteredRunner) {
  HookRegister<kHookProcRun>(nullptr);
  IncidentClear();
  EXPECT_EQ(Eval("EXEC$('P';'P.PRC')"), "E:148");
  EXPECT_EQ(Show(IncidentText()).rfind("EXEC$()", 0), 0u) << Show(IncidentText());
  // Compiling a procedure registers it again.
  WriteProc("P.PRC", {"DEF_FN P", "'ok'"});
  uint16_t slot = 0;
  ASSERT_EQ(ProcLoad("P.PRC", &slot), kOk);
  EXPECT_EQ(Eval("EXEC$('P';'P.PRC')"), "T:ok");
}

TEST_F(ProcExecTest, RemovedServices) {
  IncidentClear();
  EXPECT_EQ(ProcessChild("viewer doc.pdf"), kErrFeatureRemoved);
  EXPECT_EQ(Show(IncidentText()), "ProcessChild");
}

}  // namespace
}  // namespace gestor
