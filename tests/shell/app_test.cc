// Action parsing, dispatch results and the exit-code rule.
#include "shell/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/messages.h"
#include "runtime/services.h"
#include "test_support.h"

namespace gestor {
namespace {

// The fixture adds nothing to RuntimeTest; each case runs on the runtime the base fixture prepares
// and tears down.
class AppTest : public RuntimeTest {};

// Each row gives the action text, the action number and status expected from the parsed code, and
// the argument text; the verb may end at a blank or a comma, and text with no known verb gives
// number 0 with kErrData.
TEST_F(AppTest, ParseVerbByBlankOrComma) {
  struct {
    const char* text;
    uint16_t number;
    ErrCode status;
    const char* args;
  } cases[] = {
      {"MantMain CLIENTES,1", kActMantMain, 0, "CLIENTES,1"},
      {"MantMain,CLIENTES,1", kActMantMain, 0, "CLIENTES,1"},
      {"Menu KORMA-I,1", kActMenu, 0, "KORMA-I,1"},
      {"ExpEval", kActExpEval, 0, ""},
      {"Help a b", kActHelp, 0, "a b"},
      {"Perform X", kActPerform, 0, "X"},
      {"menu X", 0, kErrData, ""},          // verbs match exactly
      {"Nothing,1,2", 0, kErrData, ""},
      {"", 0, kErrData, ""},
  };
  for (const auto& c : cases) {
    const uint16_t mark = StackMark();
    ParsedAction a = ActionParse(StrOf(c.text));
    EXPECT_EQ(ActionNumberOf(a.code), c.number) << c.text;
    EXPECT_EQ(ActionStatusOf(a.code), c.status) << c.text;
    EXPECT_EQ(Show(a.args), c.args) << c.text;
    // ActionParse leaves exactly one entry above the mark, for accepted and rejected text alike;
    // releasing back to the mark keeps each row independent of the last.
    EXPECT_EQ(StackMark(), mark + 1) << c.text;   // one result at the mark
    StackRelease(mark);
  }
}

TEST_F(AppTest, MainDispatchAcceptedAndUnavailable) {
  for (const char* text : {"PrcExec X", "Copy X", "FileTrans X", "FontSet X"}) {
    ParsedAction a = ActionParse(StrOf(text));
    EXPECT_EQ(MainDispatch(a.code, a.args), kOk) << text;
  }
  // These include an unknown verb; each of them makes MainDispatch return kErrData.
  for (const char* text : {"Perform X", "Accept X", "MantAux X", "LnNavMain X", "ExpEval 1", "Bogus"}) {
    ParsedAction a = ActionParse(StrOf(text));
    EXPECT_EQ(MainDispatch(a.code, a.args), kErrData) << text;
  }
}

std::vector<std::string> g_boxes;

// The box is recorded as caption, "|" and text, so one string comparison checks both.
int CaptureBox(StrSlice text, StrSlice caption, uint32_t) {
  g_boxes.push_back(caption.str() + "|" + text.str());
  return kIdOk;
}

TEST_F(AppTest, UnavailableActionShowsErrorBoxAcceptedOneDoesNot) {
  g_boxes.clear();
  ServiceRegister<kSvcMsgBox>(CaptureBox);
  ParsedAction a = ActionParse("PrcExec X");
  EXPECT_EQ(MainDispatch(a.code, a.args), kOk);
  EXPECT_TRUE(g_boxes.empty());
  a = ActionParse("Perform X");
  EXPECT_EQ(MainDispatch(a.code, a.args), kErrData);
  // Only the rejected action shows a box, and exactly one.
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Alerta de Mensaje Fatal|Error de Datos: Proceso no definido");
  ServiceRegister<kSvcMsgBox>(nullptr);
}

TEST_F(AppTest, WindowDispatchUsesDefaultVerb) {
  // Unknown verbs are syntax errors unless a default action applies.
  EXPECT_EQ(WindowDispatch("Menu X", 0), kErrSyntax);
  EXPECT_EQ(WindowDispatch("Perform X", 0), kErrSyntax);
}

// 0 to 127 all map to exit code 0, while 128 and above come back unchanged, as 128 and 145 show.
TEST(AppExitCode, ResultsAbove127AreErrors) {
  EXPECT_EQ(ExitCodeOf(0), 0);
  EXPECT_EQ(ExitCodeOf(123), 0);
  EXPECT_EQ(ExitCodeOf(127), 0);
  EXPECT_EQ(ExitCodeOf(128), 128);
  EXPECT_EQ(ExitCodeOf(145), 145);
}

}  // namespace
}  // namespace gestor
