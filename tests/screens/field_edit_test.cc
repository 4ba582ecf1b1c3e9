// Field editing: values, the cascade, edit order, alarms, the default
// actions, regions; and Accept dialogs driven by typed keys.
#include "screens/field_edit.h"

#include <string>
#include <vector>

#include "base/streams.h"
#include "editing_fixture.h"
#include "platform/render.h"
#include "platform/window.h"
#include "runtime/dyn_strings.h"
#include "runtime/messages.h"
#include "runtime/services.h"
#include "screens/accept_def.h"
#include "screens/accept_dialog.h"
#include "screens/field_controls.h"
#include "screens/fonts.h"
#include "screens/key_map.h"
#include "screens/params.h"
#include "screens/window_manager.h"

namespace gestor {
namespace {

class FieldEditTest : public EditingTest {
 protected:
  // A screen built from an Accept text in a dialog window with its controls.
  void Open(const char* definition) {
    ASSERT_NE(WinCreate(kWinKindDialog, 0, "T", 0, 0xFFFF, 0xFFFF, nullptr), kNoWin);
    ASSERT_EQ(AcceptScreenBuild(StrOf(definition), 0), kOk);
    ScreenWindowBind();
    ASSERT_EQ(ScreenSetWin(2), kOk);
  }
  static std::string Text(uint16_t n) {
    StackFrame frame;
    return Show(StrTrimBlanks(FieldText(n, kRegionCurrent)));
  }
  static std::string Control(uint16_t n) {
    return NarrowText(WindowText(WindowChild(WinTop(), static_cast<uint16_t>(kFieldIdBase + n))));
  }
  static std::string Var(const char* name) {
    StackFrame frame;
    return Show(ExprText(StrOf(name)));
  }
  static void Type(const std::string& text) {
    for (char c : text) InputPush(InputCharEvent(static_cast<uint8_t>(c)));
  }
  static void Key(uint16_t key, uint8_t mods = 0) { InputPush(InputKeyEvent(key, mods)); }
};

TEST_F(FieldEditTest, PutShowsStoresAndCascadesToDependents) {
  Open("'A:':'N5','B:':'N5','C:':'N5' /FD$=\"_A#,_B#,_C#\":ASSIGN$=\",_A#*2,_B#+1\":"
       "UPDFIELDS$=\"_B#,_C#,\"");
  EXPECT_EQ(FieldPut(kModeEdit, 1, "3"), kOk);
  EXPECT_EQ(Text(1), "3");
  EXPECT_EQ(Control(1), "    3");   // numbers are shown right-aligned
  EXPECT_EQ(Text(2), "6");
  EXPECT_EQ(Text(3), "7");   // through the closure of dependents
  EXPECT_EQ(Control(3), "    7");

  // The same text again without force: nothing is stored or cascaded.
  ASSERT_EQ(FieldPut(kModeRedisplay, 3, "50"), kOk);
  EXPECT_EQ(FieldPut(kModeEdit, 1, "3"), kOk);
  EXPECT_EQ(Text(3), "50");
  // With force it cascades again.
  EXPECT_EQ(FieldPut(kModeEdit | kModeForce, 1, "3"), kOk);
  EXPECT_EQ(Text(3), "7");

  StackFrame frame;
  EXPECT_EQ(Show(StrTrimBlanks(FieldValue(kModeLoad, 2))), "6");
  EXPECT_EQ(Show(StrTrimBlanks(FieldValue(kModeRedisplay, 3))), "7");
  EXPECT_EQ(StrErr(FieldValue(kModeLoad, 9)), kErrDataOutBound);
}

TEST_F(FieldEditTest, SelfDependentAssignmentAddsInBothPasses) {
  Open("'X:':'N5' /FD$=\"_X#\":ASSIGN$=\"_X#+1\":UPDFIELDS$=\"_X#\"");
  EXPECT_EQ(FieldPut(kModeEdit, 1, "1"), kOk);
  EXPECT_EQ(Text(1), "3");
}

TEST_F(FieldEditTest, FailingAssignmentReportsFieldAndExpression) {
  Open("'A:':'N5','B:':'N5' /FD$=\"_A#,_B#\":ASSIGN$=\",'a'*2\":UPDFIELDS$=\"_B#\"");
  IncidentClear();
  const ErrCode rc = FieldPut(kModeEdit, 1, "2");
  EXPECT_GE(rc, kErrTypes);
  const std::string incident = Show(IncidentText());
  EXPECT_NE(incident.find("'a'*2"), std::string::npos) << incident;
  EXPECT_NE(incident.find("2"), std::string::npos) << incident;
}

TEST_F(FieldEditTest, EditOrderWrapsInsideTheLineBlockOnly) {
  Open("'A:':'A2','B:':'A2','C:':'A2','D:':'A2' /FD$=\"_A$,_B$,_C$,_D$\":BOUNDS$=\"_B$,_C$\"");
  SysVarSetBits(kSysScrStat, 16, false);
  EXPECT_EQ(FieldNext(0, 1), 1);
  EXPECT_EQ(FieldNext(1, 1), 2);
  EXPECT_EQ(FieldNext(2, 1), 3);
  EXPECT_FALSE(SysVarTest(kSysScrStat, 16));
  EXPECT_EQ(FieldNext(3, 1), 2);   // wraps
  EXPECT_TRUE(SysVarTest(kSysScrStat, 16));
  EXPECT_EQ(FieldNext(2, -1), 3);
  EXPECT_EQ(FieldNext(4, 1), kNoField);
  EXPECT_EQ(FieldNext(1, -1), kNoField);
  EXPECT_EQ(FieldNext(77, 1), kNoField);
}

TEST_F(FieldEditTest, AlarmHoldsTheFocusAndShowsDatosIncorrectos) {
  Open("'A:':'N3','B:':'N3','C:':'N3' /FD$=\"_A#,_B#,_C#\":ALARM$=\"_A#>0,,_C#<10\"");
  ScreenInstance* inst = ScreenInstCurrent();
  EXPECT_EQ(FieldAlarm(2), kOk);   // an empty alarm never holds
  EXPECT_EQ(FieldAlarm(1), kErrBadData);
  inst->current_field = 1;
  EXPECT_EQ(FieldFocus(2), kErrBadData);
  EXPECT_EQ(inst->current_field, 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("Datos incorrectos"), std::string::npos) << boxes_[0];

  ASSERT_EQ(FieldPut(kModeEdit, 1, "5"), kOk);
  EXPECT_EQ(FieldFocus(2), kOk);
  EXPECT_EQ(inst->current_field, 2);
  EXPECT_EQ(SysVarGet(kSysCurEdFld), 2);
  // Backwards the alarm is not asked.
  inst->current_field = 3;
  ASSERT_EQ(FieldPut(kModeEdit, 3, "50"), kOk);
  EXPECT_EQ(FieldFocus(1), kOk);

  // Tab on the last field: a failing alarm keeps it, a passing one completes.
  inst->current_field = 3;
  boxes_.clear();
  EXPECT_EQ(ScreenDefaultAction(kWinActNextField), kOk);
  EXPECT_EQ(boxes_.size(), 1u);
  ASSERT_EQ(FieldPut(kModeEdit, 3, "5"), kOk);
  EXPECT_EQ(ScreenDefaultAction(kWinActNextField), kActComplete);
  EXPECT_EQ(ScreenDefaultAction(kWinActPrevField), kOk);
  EXPECT_EQ(inst->current_field, 2);
  EXPECT_EQ(ScreenDefaultAction(77), kErrData);
}

TEST_F(FieldEditTest, UndoPutsThePreviousValueBack) {
  Open("'A:':'A5' /FD$=\"_A$\"");
  ASSERT_EQ(FieldPut(kModeEdit, 1, "old"), kOk);
  ASSERT_EQ(ScreenRegion(16 + 6), kOk);   // current values -> previous
  ASSERT_EQ(FieldPut(kModeEdit, 1, "new"), kOk);
  ScreenInstCurrent()->current_field = 1;
  EXPECT_EQ(ScreenDefaultAction(kWinActUndoField), kOk);
  EXPECT_EQ(Text(1), "old");
  EXPECT_EQ(Control(1), "old");
}

TEST_F(FieldEditTest, RegionsPushPopAndScreenBack) {
  Open("'A:':'A4','B:':'A4' /FD$=\"_A$,_B$\"");
  ASSERT_EQ(FieldPut(kModeEdit, 1, "abcd"), kOk);
  EXPECT_EQ(ScreenRegion(8 + 0), kOk);   // mark
  EXPECT_EQ(ScreenRegion(8 + 2), kOk);   // push current values
  ASSERT_EQ(FieldPut(kModeEdit, 1, "zz"), kOk);
  EXPECT_EQ(ScreenRegion(8 + 3), kOk);   // pop into current values
  EXPECT_EQ(Text(1), "abcd");
  EXPECT_EQ(ScreenRegion(8 + 1), kOk);   // down to the mark
  EXPECT_EQ(DynCount(32), 0);
  EXPECT_EQ(ScreenRegion(8 + 7), 0xFFFF);

  // SCRBACK saves the current values and restores them as previous ones.
  EXPECT_EQ(ScreenBack("SCRBACK=SV$", true), kOk);
  EXPECT_EQ(Var("SV$"), "abcd    ");
  EXPECT_EQ(ScreenBack("OTHER=SV$", true), kOk);
  Run("SV$='1234'");   // shorter than the total width: nothing changes
  EXPECT_EQ(ScreenBack("SCRBACK=SV$", false), kOk);
  {
    StackFrame frame;
    EXPECT_EQ(Show(FieldText(1, kRegionPrevious)), "    ");
  }
  Run("SV$='wxyz1234'");
  EXPECT_EQ(ScreenBack("SCRBACK=SV$", false), kOk);
  StackFrame frame;
  EXPECT_EQ(Show(FieldText(1, kRegionPrevious)), "wxyz");
  EXPECT_EQ(Show(FieldText(2, kRegionPrevious)), "1234");
}

TEST_F(FieldEditTest, ConfirmAndCancelRunTheirStatements) {
  Open("'A:':'A4' /FD$=\"_A$\":ON_CANCEL$=\"GONE#=1\":ON_CONFIRM$=\"SCRBACK=KEPT$\"");
  ASSERT_EQ(FieldPut(kModeEdit, 1, "ab"), kOk);
  SysVarSet(kSysLastKey, kKeyCodeTab);
  EXPECT_EQ(ScreenConfirmCancel(static_cast<uint16_t>(100 << 8 | kWinActToolbar)), kActResultClose);
  EXPECT_EQ(SysVarGet(kSysLastKey), 0);
  EXPECT_EQ(Var("KEPT$"), "ab  ");
  EXPECT_EQ(ScreenConfirmCancel(kWinActClosing), kActResultClosing);
  EXPECT_EQ(Var("GONE#"), "1");

  // Closing after Escape keeps 3, after Enter 0.
  SysVarSet(kSysLastKey, 7);
  EXPECT_EQ(ScreenWindowAction(kWinActClosing), kActResultClosing);
  EXPECT_EQ(SysVarGet(kSysLastKey), kKeyCodeEscape);
  SysVarSet(kSysLastKey, kKeyCodeEnter);
  EXPECT_EQ(ScreenWindowAction(kWinActClosing), kActResultClosing);
  EXPECT_EQ(SysVarGet(kSysLastKey), kKeyCodeEnter);
}

std::vector<uint16_t> g_seen;
ErrCode RecordingHandler(uint16_t action, intptr_t) {
  g_seen.push_back(action);
  return action == 5 ? ErrCode{2} : kOk;   // bit 2 of a result below 122 is dropped
}
uint16_t NextAction(uint8_t, uint8_t, uint16_t action) { return action < 3 ? action + 1 : 0xFFFF; }

TEST_F(FieldEditTest, HandlerChainFollowsTheAfterActionHandler) {
  Open("'A:':'A2' /FD$=\"_A$\"");
  g_seen.clear();
  ASSERT_EQ(ScreenActionSet(RecordingHandler, NextAction, 0), kOk);
  EXPECT_EQ(ScreenAction(1), kOk);
  EXPECT_EQ(g_seen, (std::vector<uint16_t>{1, 2, 3}));
  g_seen.clear();
  EXPECT_EQ(ScreenAction(5), kOk);
  EXPECT_EQ(g_seen, (std::vector<uint16_t>{5}));
  // Without a handler the default actions answer.
  ASSERT_EQ(ScreenActionSet(nullptr, nullptr, 0), kOk);
  EXPECT_EQ(ScreenAction(77), kErrData);
}

TEST_F(FieldEditTest, ScreenWindowOpenLoadsPreparesAndComputes) {
  WriteApp("SC.PAN", {" 0200101Uno:|", " 0210111000004A|", " 0210211000005N|"});
  WriteApp("SC.PPN", {"02 FD$=\"_UNO$,_DOS#\":ASSIGN$=\"X$,INIT#*3\":SET$=\"SCRBACK=SB$\""});
  Run("INIT#=4");
  Run("X$='ab'");
  Run("SB$='wxyz00007'");
  ASSERT_NE(WinCreate(kWinKindScreen, 0, "S", 0, 0xFFFF, 0xFFFF, nullptr), kNoWin);
  ASSERT_EQ(ScreenWindowOpen("SC,2,30,6,0,0,0", 82 | 32), kOk);
  ASSERT_NE(ScreenInstCurrent(), nullptr);
  EXPECT_EQ(ScreenInstCurrent()->edit_state, 3);
  EXPECT_EQ(Text(1), "ab");
  EXPECT_EQ(Text(2), "12");
  EXPECT_EQ(Control(1), "ab");
  {
    // SET$ restored the saved values as the previous ones.
    StackFrame frame;
    EXPECT_EQ(Show(FieldText(1, kRegionPrevious)), "wxyz");
  }
  EXPECT_EQ(WinSlotOf(WinTop())->value, ScreenCounts(kCountCurrentInst));

  // A screen that is not there opens nothing.
  const uint16_t before = ScreenCounts(kCountInsts);
  EXPECT_EQ(ScreenWindowOpen("NOPE,9,30,6,0,0,0", 82), kErrFileNotFound);
  EXPECT_EQ(ScreenCounts(kCountInsts), before);
}

// --- Accept dialogs --------------------------------------------------------------------------

TEST_F(FieldEditTest, AcceptTypedAnswersGoToTargetsAndValues) {
  // A window below the dialogs, as the menu is in a run (closing the last
  // window would end the run loop).
  const WinHandle base = WinCreate(kWinKindScreen, 0, "Base", 0, 0xFFFF, 0xFFFF, nullptr);
  const char* definition = "'Nombre:':'A10':N$,'Edad:':'N3':E#";
  Type("Ana");
  Key(kKeyTab);
  Type("42");
  Key(kKeyEnter);
  StackFrame frame;
  const AcceptResult r = AcceptAsk("Datos", StrOf(definition));
  EXPECT_EQ(r.status, kOk);
  EXPECT_EQ(r.key, kKeyCodeEnter);
  // Numbers keep their alignment; texts are assigned as the field holds
  // them and trimmed in the values list.
  EXPECT_EQ(Show(r.values), "'Ana',' 42'");
  EXPECT_EQ(Var("N$"), "Ana       ");
  EXPECT_EQ(Var("E#"), "42");
  EXPECT_EQ(WinTop(), base);
  EXPECT_EQ(ScreenInstCurrent(), nullptr);

  // The same dialog again shows the answers as defaults.
  Key(kKeyEnter);
  Key(kKeyEnter);
  const AcceptResult again = AcceptAsk("Datos", StrOf(definition));
  EXPECT_EQ(again.status, kOk);
  EXPECT_EQ(Show(again.values), "'Ana',' 42'");

  // Escape: cancelled; nothing assigned, the remembered answers stay.
  Run("N$='x'");
  Type("Luis");
  Key(kKeyEscape);
  const AcceptResult cancel = AcceptAsk("Datos", StrOf(definition));
  EXPECT_EQ(cancel.status, kErrCancelled);
  EXPECT_EQ(Var("N$"), "x");
  EXPECT_EQ(Show(DynGet(kDynMessages, kDynSlotAcceptValues)), "'Ana',' 42'");
}

TEST_F(FieldEditTest, AcceptDialogTakesTheWidthOfItsFieldsUpToTheScreen) {
  // Over a menu-sized window (the start-up's 26-column metrics), a dialog
  // with a long field is as wide as the field, not as the metrics.
  ASSERT_NE(WinCreate(kWinKindScreen, 0, "Base", 0, 0xFFFF, 0xFFFF, nullptr), kNoWin);
  StackFrame frame;
  ASSERT_EQ(AcceptBuild("Datos", "'Iva:':'N3':I#:21,'Nombre del cliente:':'A40':N$:'abc'", kAcceptAutoSize,
                        kNoWin, nullptr),
            kOk);
  Grid g;
  RenderScreen(&g);
  EXPECT_EQ(GridText(g),
            "\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "                   +- Base --------------------------------+\n"
            "                   |                                       |\n"
            "                  += Datos ====================================================+\n"
            "                  |                                                            |\n"
            "                  |                Iva: 21                                     |\n"
            "                  | Nombre del cliente:abc_____________________________________|\n"
            "                  |                                                      [ Ok ]|\n"
            "                  +------------------------------------------------------------+\n"
            "                   |                                       |\n"
            "                   |                                       |\n"
            "                   |                                       |\n"
            "                   |                                       |\n"
            "                   +---------------------------------------+\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "----\n");
  EXPECT_EQ(ScreenClose(0xFFFF), kOk);
  WinClose(WinTop());

  // A field wider than the screen: the dialog takes the screen's width and
  // the field what is left of it.
  ASSERT_EQ(AcceptBuild("Datos", "'Texto:':'A90':T$:'xyz'", kAcceptAutoSize, kNoWin, nullptr), kOk);
  RenderScreen(&g);
  EXPECT_EQ(GridText(g),
            "\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "                   +- Base --------------------------------+\n"
            "                   |                                       |\n"
            "+= Datos ======================================================================+\n"
            "|                                                                              |\n"
            "| Texto:xyz____________________________________________________________________|\n"
            "|                                                                        [ Ok ]|\n"
            "+------------------------------------------------------------------------------+\n"
            "                   |                                       |\n"
            "                   |                                       |\n"
            "                   |                                       |\n"
            "                   |                                       |\n"
            "                   |                                       |\n"
            "                   +---------------------------------------+\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "----\n");
}

TEST_F(FieldEditTest, AcceptConditionQuotesAndCtrlEnd) {
  ASSERT_NE(WinCreate(kWinKindScreen, 0, "Base", 0, 0xFFFF, 0xFFFF, nullptr), kNoWin);
  const char* definition = "'Cod:':'A6':C$==,'Max:':'N4':M#<=,'Zona:':'A4':Z$==";
  Type("O'Hara");
  Key(kKeyTab);
  Type("12");
  Key(kKeyEnd, kModControl);
  StackFrame frame;
  const AcceptResult r = AcceptAsk("", StrOf(definition));
  EXPECT_EQ(r.status, kOk);
  EXPECT_EQ(r.key, 0);
  EXPECT_EQ(SysVarGet(kSysLastKey), 0);
  EXPECT_EQ(Show(r.values), "\"O'Hara\",'  12',''");
  // The empty comparison adds nothing.
  EXPECT_EQ(Show(r.condition), "C$==\"O'Hara\"&&M#<=12");
  EXPECT_EQ(Show(DynGet(kDynMessages, kDynSlotAcceptCondition)), Show(r.condition));

  // Both kinds of quotes cannot be returned.
  Run("Q$=\"a'b\"+'\"'");
  Key(kKeyEnter);
  const AcceptResult bad = AcceptAsk("", "'T:':'A6':T$:Q$");
  EXPECT_EQ(bad.status, kErrData);
}

TEST_F(FieldEditTest, AcceptTakesItsAnswersFromTheInputFile) {
  WriteApp("IN.TXT", {"'uno','1'", "'dos','2'"});
  const uint16_t slot = StreamOpen("\\app\\IN.TXT", kStreamReadOnly);
  ASSERT_NE(slot, kStreamFail);
  SysVarSet(kSysInHnd, slot);
  {
    StackFrame frame;
    const AcceptResult first = AcceptAsk("", "'A:':'A4':A$,'N:':'N2':N#");
    EXPECT_EQ(first.status, kOk);
    EXPECT_EQ(Show(first.values), "'uno','1'");
    EXPECT_EQ(Show(AcceptAsk("", "'A:':'A4':A$").values), "'dos','2'");
    EXPECT_EQ(WinTop(), kNoWin);   // no dialog was shown
  }
  // At the end of the file the dialog is shown again.
  Key(kKeyEscape);
  StackFrame frame;
  EXPECT_EQ(AcceptAsk("", "'A:':'A4':A$").status, kErrCancelled);
  EXPECT_EQ(StreamClose(slot), kOk);
  SysVarSet(kSysInHnd, 0);
}

TEST_F(FieldEditTest, AcceptDefaultsAreEvaluated) {
  Run("BASE#=20");
  Key(kKeyEnter);
  Key(kKeyEnter);
  StackFrame frame;
  const AcceptResult r = AcceptAsk("", "'Desde:':'N4':D#:BASE#+1,'Texto:':'A5':T$:'ab'");
  EXPECT_EQ(r.status, kOk);
  EXPECT_EQ(Show(r.values), "'  21','ab'");
  EXPECT_EQ(Var("D#"), "21");
}

TEST_F(FieldEditTest, CheckListEditsBits) {
  SysVarSet(kSysAux, 5);
  for (int i = 0; i < 3; i++) Key(kKeyEnter);
  EXPECT_EQ(CheckListEdit("Opciones", "A,B,C", kSysAux), kOk);
  EXPECT_EQ(SysVarGet(kSysAux), 5);
  EXPECT_EQ(Show(DynGet(kDynMessages, kDynSlotAcceptValues)).substr(0, 3), "'1'");
  EXPECT_EQ(CheckListEdit("Opciones", "", kSysAux), kErrCancelled);
}

TEST_F(FieldEditTest, FieldWindowCalculatorPutsItsLastValueIntoTheField) {
  Open("'Peso:':'N8' /FD$=\"_PESO#\":WINDOWS$=\"Calculator\"");
  ScreenInstCurrent()->current_field = 1;
  Type("5");
  Key(kKeyEnter);
  Key(kKeyEnter);   // the total is editable too ("NO_EDIT$" is no parameter)
  EXPECT_EQ(FieldWindows(), kOk);
  EXPECT_EQ(SysVarGet(kSysCurEdFld), 1);
  StackFrame frame;
  const StrSlice values = StrCopy(DynGet(kDynMessages, kDynSlotAcceptValues));
  ASSERT_EQ(ListCount(values, ','), 2) << Show(values);
  EXPECT_EQ(Show(ListItem(values, ',', 1)), "'  5.00'");
  // The total adds the first field in both passes of the cascade.
  EXPECT_EQ(Show(ListItem(values, ',', 2)), "' 10.00'");
  EXPECT_EQ(Text(1), "10");   // the total went into the field (type N: whole)
}

AcceptResult g_collected;
ErrCode CollectLater(uint16_t) {
  g_collected = AcceptCollect(DynLast(32));
  return g_collected.status;
}

TEST_F(FieldEditTest, AcceptAskThenLeavesTheDialogForItsContinuation) {
  Open("'A:':'A2' /FD$=\"_A$\"");
  Type("xy");
  Key(kKeyEnter);
  StackFrame frame;
  const AcceptResult r = AcceptAskThen("", "'Clave:':'A4':K$", CollectLater);
  EXPECT_EQ(r.status, kOk);
  EXPECT_EQ(r.values.len, 0);   // not collected by the run itself
  EXPECT_EQ(g_collected.status, kOk);
  EXPECT_EQ(Show(g_collected.values), "'xy'");
  EXPECT_EQ(Var("K$"), "xy  ");
  EXPECT_EQ(Show(DynLast(32)), "'Clave:':'A4':K$");
  EXPECT_EQ(ScreenCounts(kCountInsts), 1);   // the dialog's screen was closed
}

TEST_F(FieldEditTest, ProcessWindowAsksThroughTheDialog) {
  WriteApp("PRC.PPN", {"01 ACBOUND$=\"'Hasta:':'A4':H$\":WINNAME$=\"Limites\":ACCEPT_PRC%=9"});
  Type("zz");
  Key(kKeyEnter);
  // Kind 9 has no service: the answers are taken and nothing else runs.
  EXPECT_EQ(ProcessWindow("PRC,1", kProcNone), kOk);
  EXPECT_EQ(Var("H$"), "zz  ");
}

}  // namespace
}  // namespace gestor
