// Screens loaded from the definition files: fields, labels, parameters,
// shared definitions, instances and the screen-field resolver.
#include "screens/screen_def.h"

#include <cstdio>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "data/record_buffer.h"
#include "runtime/hooks.h"
#include "runtime/services.h"
#include "screens/screen_load.h"
#include "screens/screen_win.h"
#include "screens_fixture.h"

namespace gestor {
namespace {

// A PAN field line of screen `screen`, ended by the terminator character.
std::string Field(int screen, int row, int col, int file, int ffield, int width, char type) {
  // Builds a blank, the two-digit screen number, the field mark '1', then row, column, file, file
  // field and width as two digits each, the type and '|'. Field(2,2,1,0,0,1,'V') gives "
  // 0210201000001V|". That is 16 characters, so the buffer is never filled.
  char line[32];
  std::snprintf(line, sizeof line, " %02d1%02d%02d%02d%02d%02d%c|", screen, row, col, file, ffield,
                width, type);
  return line;
}
// Label lines carry '0' where field lines carry '1', followed only by row and column. The text is
// appended outside the 16-byte buffer, so a long label is never cut.
std::string Label(int screen, int row, int col, const std::string& text) {
  char line[16];
  std::snprintf(line, sizeof line, " %02d0%02d%02d", screen, row, col);
  return line + text + "|";
}

// Window services that record what the screen asked for.
std::vector<std::string> g_labels;
std::string g_caption;
// Records each label as "row,col:text". It fails with kErrWinControl only for the text "FAIL",
// which LoadFailures uses to make one label fail.
ErrCode FakeLabel(int16_t row, int16_t col, StrSlice text) {
  g_labels.push_back(std::to_string(row) + "," + std::to_string(col) + ":" + text.str());
  return text.str() == "FAIL" ? kErrWinControl : kOk;
}
// Keeps only the last caption asked for.
ErrCode FakeCaption(StrSlice text) {
  g_caption = text.str();
  return kOk;
}
std::string g_metrics;
// Writes the six values comma-separated, so a test can compare the whole call with one string such
// as "30,12,2,0,0,0".
void FakeMetrics(int16_t cols, int16_t rows, int16_t left, int16_t top, int16_t extra, int16_t sp) {
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", cols, rows, left, top, extra, sp);
  g_metrics = text;
}
// Together with the left margin of 2, these 40 columns cap a field's shown width at 40 - 2 -
// column. A field at column 36 gets 2.
uint16_t FakeColumns() { return 40; }
uint16_t FakeLeft() { return 2; }

class ScreenDefTest : public ScreensTest {
 protected:
  // The recorders are cleared before the services are connected, so each test sees only the labels
  // and caption of its own loads.
  void SetUp() override {
    ScreensTest::SetUp();
    g_labels.clear();
    g_caption.clear();
    Connect(true);
  }
  void TearDown() override {
    Connect(false);
    ScreensTest::TearDown();
  }
  // Registers all five window services, or clears all of them with nullptr so that no later
  // fixture calls into these fakes.
  static void Connect(bool on) {
    ServiceRegister<kSvcWinLabel>(on ? FakeLabel : nullptr);
    ServiceRegister<kSvcWinCaption>(on ? FakeCaption : nullptr);
    ServiceRegister<kSvcWinColumns>(on ? FakeColumns : nullptr);
    ServiceRegister<kSvcWinMetrics>(on ? FakeMetrics : nullptr);
    ServiceRegister<kSvcWinLeftMargin>(on ? FakeLeft : nullptr);
  }

  // Loads a screen of base "TS" with columns and rows of 0 and the given main file and pending
  // text.
  static ErrCode Load(const char* name, uint16_t number, uint8_t main_file = 0,
                      const char* pending = "") {
    return ScreenLoad("TS", StrOf(name), number, 0, 0, main_file, StrOf(pending));
  }
  // The text of a field's location in the current definition.
  static std::string At(TextLoc loc) { return Show(ScreenDefCurrent()->At(loc)); }
  // Tests number fields from 1, while the definition stores them from 0.
  static const ScreenField& F(uint16_t n) { return ScreenDefCurrent()->fields[n - 1]; }
};

TEST_F(ScreenDefTest, LoadsFieldsLabelsAndParameters) {
  WriteApp("TS.PAN", {Label(3, 1, 1, "<?>Status"), Label(3, 2, 1, "Name:"),
                      Field(3, 2, 8, 0, 0, 20, 'A'), Field(4, 1, 1, 0, 0, 5, 'A'),
                      Field(3, 3, 8, 0, 0, 10, 'D'), Field(3, 4, 36, 0, 0, 9, '2'),
                      Label(3, 4, 1, "Total:")});
  WriteApp("TS.PPN", {"03 FD$=\",_NAME$\":ASSIGN$=',,_A#*2'",
                      "03 ALARM$='_SCRF1$<>\"\"':WINDOWS$=',x;;y,a;' CLEAR$='1'",
                      "03 BEGINFLD%=3:KEYMAP%=1:INDEX%=2:MAX_IDS_ATTR%=4 SET$='S1,S2'",
                      "03 IK$(1)='K1,K2' RELOPT%=5 WIDTHS$='0,0,60' SCREENSIZE$='30,0,1+1'"});
  // Columns come from SCREENSIZE$ element 1 (30), not from the 50 in the call. Rows come from the
  // call (12).
  ASSERT_EQ(ScreenLoad("TS", "TS3", 3, 50, 12, 0, ""), kOk);
  EXPECT_EQ(g_metrics, "30,12,2,0,0,0");   // element 1 given, rows from the call
  // The "<?>" label becomes the caption and is not shown as a label. Only screen 3's lines are
  // read; the screen 4 field is skipped.
  EXPECT_EQ(g_caption, "Status");
  EXPECT_EQ(g_labels, (std::vector<std::string>{"2,1:Name:", "4,1:Total:"}));

  const ScreenDef* def = ScreenDefCurrent();
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(Show(def->Name()), "TS3");
  ASSERT_EQ(def->field_count, 3);
  // A short FD$ is completed by type (a date is a text); given names stay.
  EXPECT_EQ(At(F(1).name), "_SCRF1$");
  EXPECT_EQ(At(F(2).name), "_NAME$");
  EXPECT_EQ(At(F(3).name), "_SCRF3#");
  EXPECT_EQ(At(F(3).assignment), "_A#*2");
  EXPECT_EQ(At(F(1).alarm), "_SCRF1$<>\"\"");
  EXPECT_EQ(At(def->set_loc), "S1,S2");
  EXPECT_EQ(At(def->first_key_loc), "K1");
  EXPECT_EQ(At(def->options_loc), "5");
  // BEGINFLD%=3 is stored as 2. KEYMAP% also sets the system variable, and INDEX% goes to the
  // instance, not the definition.
  EXPECT_EQ(def->begin_field, 2);
  EXPECT_EQ(def->key_map, 1);
  EXPECT_EQ(SysVarGet(kSysKeyMap), 1);
  EXPECT_EQ(def->attr_capacity, 4);
  EXPECT_EQ(ScreenInstCurrent()->index, 2);
  {
    StackFrame frame;
    EXPECT_EQ(Show(ParamCurrent(kParSet, 2)), "S2");
    EXPECT_EQ(Show(ParamCurrent(kParWidths, 3)), "60");
  }

  // Date of width 10 in 8 cells; offsets run over the display widths.
  EXPECT_EQ(F(2).width, 10);
  EXPECT_EQ(F(2).display_width, 8);
  // The offset of field 3 is field 1's 20 plus field 2's display width of 8, which is 28. Adding
  // its 9 gives the total width of 37.
  EXPECT_EQ(F(3).value_offset, 28);
  EXPECT_EQ(def->total_width, 37);
  // Shown width: 60 from WIDTHS$, limited to 40 - 2 - 36.
  EXPECT_EQ(F(1).shown_width, 20);
  EXPECT_EQ(F(3).shown_width, 2);

  // CLEAR$ is ',x;;y,a;' split by field: element 1 sets no clear flag, element 2 sets it, and
  // element 3 ("a;") sets it too, alongside the assignment flag.
  EXPECT_EQ(F(1).flags, kFieldEditable | kFieldAlarm);            // CLEAR$ element 1 is 1
  EXPECT_EQ(F(2).flags, kFieldClear | kFieldEditable | kFieldWindows);   // "x;;y" ends in "y"
  EXPECT_EQ(F(3).flags & (kFieldAssign | kFieldClear), kFieldAssign | kFieldClear);
  EXPECT_EQ(StackMark(), 0);
}

TEST_F(ScreenDefTest, MissingParametersFallBackToVariables) {
  WriteApp("TS.PAN", {Field(5, 1, 1, 0, 0, 4, 'A'), Field(5, 2, 1, 0, 0, 3, 'N')});
  Run("MAX_IDS_ATTR=7;KEYMAP=1");
  // With no parameter file, MAX_IDS_ATTR and KEYMAP come from the variables, and both line queues
  // are left empty.
  ASSERT_EQ(Load("TS5", 5), kOk);   // no TS.PPN at all
  const ScreenDef* def = ScreenDefCurrent();
  EXPECT_EQ(At(F(1).name), "_SCRF1$");
  EXPECT_EQ(At(F(2).name), "_SCRF2#");
  EXPECT_EQ(def->attr_capacity, 7);
  EXPECT_EQ(def->key_map, 1);
  EXPECT_EQ(DynCount(kDynDefParams), 0);
  EXPECT_EQ(DynCount(kDynFileLines), 0);
}

TEST_F(ScreenDefTest, BeginFieldAndEditOrder) {
  WriteApp("TS.PAN", {Field(6, 1, 1, 0, 0, 4, 'A'), Field(6, 2, 1, 0, 0, 4, 'A'),
                      Field(6, 3, 1, 0, 0, 4, 'A'), Field(6, 4, 1, 0, 0, 4, 'A')});
  // BEGINFLD% of 0 and of 1 both give begin field 0.
  for (const char* begin : {"0", "1"}) {
    WriteApp("TS.PPN", {std::string("06 BEGINFLD%=") + begin});
    ASSERT_EQ(Load(begin, 6), kOk);
    EXPECT_EQ(ScreenDefCurrent()->begin_field, 0) << begin;
  }
  // NOEDIT$='[NE$]' is replaced by the value of NE$, so field _C$ becomes non-editable.
  Run("NE$='_C$'");
  WriteApp("TS.PPN", {"06 FD$='_A$,_B$,_C$,_D$':EDIT$='_D$,_A$':HIDDEN$='_B$'",
                      "06 NOEDIT$='[NE$]' BOUNDS$='_B$,_D$'"});
  ASSERT_EQ(Load("order", 6), kOk);
  // BOUNDS$ names _B$ and _D$, which are fields 2 and 4.
  EXPECT_EQ(ScreenDefCurrent()->bounds_first, 2);
  EXPECT_EQ(ScreenDefCurrent()->bounds_last, 4);
  // EDIT$ lists _D$ before _A$, giving _D$ order 1 and _A$ order 2. A field not listed and not
  // excluded keeps 0.
  EXPECT_EQ(F(1).edit_order, 2);
  EXPECT_EQ(F(2).edit_order, kEditHidden);
  EXPECT_EQ(F(3).edit_order, 0);          // NOEDIT$ after bracket substitution
  EXPECT_EQ(F(4).edit_order, 1);
  EXPECT_EQ(F(3).flags & kFieldEditable, 0);
  // Edit-order lists never hold the hidden field.
  const FieldList by_order = FieldsWithFlags(kFieldEditable, 1, 80);
  ASSERT_EQ(by_order.count, 2);
  EXPECT_EQ(by_order.items[0], 4);
  EXPECT_EQ(by_order.items[1], 1);
  const FieldList clear = FieldsWithFlags(kFieldClear, 2, 3);
  EXPECT_EQ(clear.count, 2);
  // Both ';' and ',' separate names. Results keep the listed order, and the unknown _X$ is
  // dropped.
  const FieldList named = FieldsByName("_D$;_A$,_X$");
  ASSERT_EQ(named.count, 2);
  EXPECT_EQ(named.items[0], 4);
  EXPECT_EQ(named.items[1], 1);
}

TEST_F(ScreenDefTest, OwnFollowUpWithoutPerform) {
  WriteApp("TS.PAN", {Field(7, 1, 1, 0, 0, 5, '2'), Field(7, 2, 1, 0, 0, 5, '2'),
                      Field(7, 3, 1, 0, 0, 5, '2')});
  // A parameter named after a field plus "$" gives that field's list. Its first element is the
  // follow-up and the rest are dependents: _SUM#'s "_TOT#" leaves an empty follow-up, while
  // _TOT#'s "CALC,_X#,_SUM#" splits into "CALC" and "_X#,_SUM#".
  WriteApp("TS.PPN", {"07 FD$='_SUM#,_TOT#,_X#':_SUM#$=\"_TOT#\":_TOT#$='CALC,_X#,_SUM#'"});
  ASSERT_EQ(Load("own", 7), kOk);
  EXPECT_EQ(F(1).follow_up.len, 0);
  EXPECT_EQ(At(F(1).dependents), "_TOT#");
  EXPECT_EQ(At(F(2).follow_up), "CALC");
  EXPECT_EQ(At(F(2).dependents), "_X#,_SUM#");
  EXPECT_EQ(F(2).flags & (kFieldFollowUp | kFieldDependents), kFieldFollowUp | kFieldDependents);
  EXPECT_EQ(F(3).flags & (kFieldFollowUp | kFieldDependents), 0);
}

TEST_F(ScreenDefTest, SharedDefinitionAndClose) {
  WriteApp("TS.PAN", {Field(8, 1, 1, 0, 0, 4, 'A'), Label(8, 1, 6, "L")});
  WriteApp("TS.PPN", {"08 FD$='_A$'"});
  // A second load of the same screen shares one definition (use count 2) but adds an instance. The
  // pending field text of the first load stays queued once.
  ASSERT_EQ(Load("TS8", 8, 0, "1:_A$"), kOk);
  ASSERT_EQ(Load("TS8", 8), kOk);
  EXPECT_EQ(ScreenCounts(kCountDefs), 1);
  EXPECT_EQ(ScreenCounts(kCountInsts), 2);
  EXPECT_EQ(ScreenCounts(kCountCurrentInst), 1);
  EXPECT_EQ(ScreenDefCurrent()->use_count, 2);
  EXPECT_EQ(g_labels.size(), 2u);                     // labels shown again
  EXPECT_EQ(Show(DynLast(kDynPendingField)), "1:_A$");
  EXPECT_EQ(DynCount(kDynPendingField), 1);

  // Closing instance 0 leaves the definition with one use. The remaining instance moves down to
  // index 0.
  EXPECT_EQ(ScreenClose(0), kOk);
  EXPECT_EQ(ScreenCounts(kCountDefs), 1);
  EXPECT_EQ(ScreenDefCurrent()->use_count, 1);
  EXPECT_EQ(ScreenCounts(kCountCurrentInst), 0);       // the other one moved down
  // kNoScreen closes the current instance, and the definition with it once none remain. Another
  // close then has no structure to act on.
  EXPECT_EQ(ScreenClose(kNoScreen), kOk);
  EXPECT_EQ(ScreenCounts(kCountDefs), 0);
  EXPECT_EQ(ScreenCounts(kCountCurrentDef), kNoScreen);
  EXPECT_EQ(ScreenClose(kNoScreen), kErrScreenStruct);
  EXPECT_EQ(FieldDefOfScreen(1).status, kErrScreenStruct);
}

TEST_F(ScreenDefTest, LoadFailures) {
  EXPECT_EQ(Load("none", 1), kErrFileNotFound);
  EXPECT_EQ(ScreenCounts(kCountInsts), 0);
  // The optional-file bit lets a missing file give an empty screen, and the load clears the bit
  // afterwards.
  SysVarSetBits(kSysScrStat, kScrFileOptional, true);
  EXPECT_EQ(Load("none", 1), kOk);                      // a screen without fields
  EXPECT_EQ(ScreenDefCurrent()->field_count, 0);
  EXPECT_EQ(FieldDefOfScreen(1).status, kErrUndefWarning);   // load flag 2: only a warning
  EXPECT_FALSE(SysVarTest(kSysScrStat, kScrFileOptional));   // cleared after loading

  WriteApp("TS.PAN", {Field(2, 1, 1, 0, 0, 4, 'A'), Field(2, 2, 1, 0, 0, 1, 'V'),
                      Field(2, 3, 1, 0, 0, 4, 'A'), Label(3, 1, 5, "FAIL")});
  IncidentClear();
  // A 'V' field needs the variable _V1$. Without it the load fails, and the incident holds the
  // line from just after the screen number.
  EXPECT_EQ(Load("v", 2), kErrScreenFieldVar);
  EXPECT_NE(IncidentText().str().find("10201000001V"), std::string::npos);
  // With _V1$ the field takes its type and width from the variable.
  Run("_V1$='N7'");
  ASSERT_EQ(Load("v", 2), kOk);
  EXPECT_EQ(F(2).type, 'N');
  EXPECT_EQ(F(2).width, 7);
  // A label that cannot be shown fails the load, unless the collect-labels bit is set; its text
  // then goes to kDynLabels.
  EXPECT_EQ(Load("label", 3), kErrNothing);             // the label could not be shown
  SysVarSetBits(kSysScrStat, kScrCollectLabels, true);
  ASSERT_EQ(Load("label", 3), kOk);
  EXPECT_EQ(Show(DynLast(kDynLabels)), "FAIL");

  std::vector<std::string> many;
  // Rows cycle through 1 to 20. The 81st field overruns the field table, and both line queues are
  // emptied on the failure.
  for (int i = 1; i <= 81; i++) many.push_back(Field(9, i % 20 + 1, 1, 0, 0, 1, 'A'));
  WriteApp("TS.PAN", many);
  EXPECT_EQ(Load("many", 9), kErrDataOutBound);
  EXPECT_EQ(DynCount(kDynFileLines), 0);
  EXPECT_EQ(DynCount(kDynDefParams), 0);
}

TEST_F(ScreenDefTest, ResolverReadsAndWritesFields) {
  WriteApp("TS.PAN", {Field(1, 1, 1, 0, 0, 6, 'A'), Field(1, 2, 1, 0, 0, 7, '2'),
                      Field(1, 3, 1, 0, 0, 1, 'L'), Field(1, 4, 1, 0, 0, 10, 'D')});
  WriteApp("TS.PPN", {"01 FD$='_A$,_N#,_L,_D$'"});
  ASSERT_EQ(Load("TS1", 1), kOk);
  Run("_A$='abc';_N#=12.5;_OTHER$='var';_D$='20261216'");
  // Field texts are padded to their widths: "abc" becomes "abc   ", and 12.5 in a '2' field of 7
  // becomes "  12.50". The previous region is still blank.
  EXPECT_EQ(Show(FieldText(4, kRegionCurrent)), "20261216");   // 8 cells of a width-10 date
  EXPECT_EQ(Show(FieldText(1, kRegionCurrent)), "abc   ");
  EXPECT_EQ(Show(FieldText(2, kRegionCurrent)), "  12.50");
  EXPECT_EQ(Show(FieldText(1, kRegionPrevious)), "      ");
  {
    StackFrame frame;
    // Expressions read fields padded, so _A$ keeps its three blanks. A name that is no field falls
    // through to the variable.
    EXPECT_EQ(Show(ExprText("_A$+'|'")), "abc   |");
    EXPECT_EQ(Show(ExprText("_N#*2")), "25");
    EXPECT_EQ(Show(ExprText("_L")), "0");              // a blank logical reads as 0
    EXPECT_EQ(Show(ExprText("_OTHER$")), "var");       // not a field: the variable
    EXPECT_EQ(Show(ScreenFieldResolve("_NOPE$", kResolveRead)), "<err 163>");
  }
  // Field 5 of a four-field screen gives an error text in place of a value and an out-of-bound
  // status.
  EXPECT_EQ(Show(FieldText(5, kRegionCurrent)), "<err 168>");
  EXPECT_EQ(FieldDefOfScreen(5).status, kErrDataOutBound);
}

TEST_F(ScreenDefTest, DataBindingsAndRecordCopies) {
  LoadDictionary();
  WriteApp("TS.PAN", {Field(10, 1, 1, 0, 0, 6, 'C'), Field(10, 2, 1, 0, 0, 5, 'N'),
                      Field(10, 3, 1, 0, 0, 10, 'A'), Field(10, 4, 1, 2, 1, 5, 'N')});
  // FILEDEF$ binds field 1 to CODIGO of file 1 and field 2 to file 2, field 1. Element 5 makes
  // file 1 the main file.
  WriteApp("TS.PPN", {"10 FD$='_COD$,_NUM,NOMBRE,_N2':FILEDEF$='CODIGO{1},2;1,,,1'"});
  SysVarSetBits(kSysScrStat, kScrBindByName, true);
  ASSERT_EQ(Load("bind", 10), kOk);
  const ScreenDef* def = ScreenDefCurrent();
  EXPECT_EQ(def->main_file, 1);                        // FILEDEF$ element 5
  EXPECT_EQ(def->load_flags & kScrBindByName, kScrBindByName);
  EXPECT_EQ(F(1).file, 1);
  EXPECT_EQ(F(1).file_field, 1);
  EXPECT_EQ(F(1).flags & (kFieldFile | kFieldMainFile), kFieldFile | kFieldMainFile);
  EXPECT_EQ(F(2).file, 2);
  EXPECT_EQ(F(2).file_field, 1);
  EXPECT_EQ(F(2).edit_order, 0);                       // bound to another file
  EXPECT_EQ(F(2).flags & (kFieldFile | kFieldMainFile), kFieldFile);
  // With the bind-by-name bit, NOMBRE finds dictionary field 2 and takes its width of 30 from the
  // dictionary.
  EXPECT_EQ(F(3).file_field, 2);                       // bound by name
  EXPECT_EQ(F(3).width, 30);
  EXPECT_EQ(F(3).display_width, 30);
  EXPECT_EQ(F(4).file, 2);                             // the screen line's own binding
  EXPECT_EQ(ScreenInstCurrent()->main_file, 1);

  // Leaving an instance with a main file keeps a copy of its record.
  ASSERT_EQ(InitRecordBuffer(1), kOk);
  ASSERT_EQ(SetRecordText(1, kRecordCurrent, "000001Ana"), kOk);
  ASSERT_EQ(Load("bind", 10), kOk);
  // Selecting instance 0 leaves instance 1, whose copy then holds the whole record of file 1;
  // instance 0's copy stays blank. Selecting kNoScreen or a missing instance 7 also returns 0.
  EXPECT_EQ(ScreenSelect(0), 0);
  const StrSlice whole = RecordText(1, kRecordWhole);
  EXPECT_EQ(std::string(ScreenInstAt(1)->record_copy, whole.len), whole.str());
  EXPECT_EQ(std::string(ScreenInstAt(0)->record_copy, 9), std::string(9, ' '));
  EXPECT_EQ(ScreenSelect(kNoScreen), 0);
  EXPECT_EQ(ScreenSelect(7), 0);
}

TEST_F(ScreenDefTest, ControlAttributes) {
  EXPECT_FALSE(ScreenAttrSet(2001, 5));                 // no screen
  WriteApp("TS.PPN", {"04 MAX_IDS_ATTR%=2"});
  SysVarSetBits(kSysScrStat, kScrFileOptional, true);
  ASSERT_EQ(Load("attr", 4), kOk);
  // With two entries, a repeated identifier reuses its own entry, a third identifier finds none,
  // and identifier 0 is refused.
  EXPECT_TRUE(ScreenAttrSet(2001, 5));
  EXPECT_TRUE(ScreenAttrSet(2002, 6));
  EXPECT_TRUE(ScreenAttrSet(2001, 7));                  // its own entry again
  EXPECT_FALSE(ScreenAttrSet(2003, 8));                 // full
  EXPECT_FALSE(ScreenAttrSet(0, 1));
  EXPECT_EQ(ScreenAttrGet(2001), 7);
  EXPECT_EQ(ScreenAttrGet(2002), 6);
  EXPECT_EQ(ScreenAttrGet(2003), kAttrNone);
}

TEST_F(ScreenDefTest, ScreenCalls) {
  StackFrame frame;
  // Parsed as base;name, number, columns, rows, main file, option, kind, pending text, caller text
  // and WMaxRow row.
  ScreenCall c = ScreenCallParse("KORMA;CLI,12,40,20,3,1,9,1:_A$,txt,5");
  EXPECT_EQ(Show(c.base), "KORMA");
  EXPECT_EQ(Show(c.name), "CLI");
  EXPECT_EQ(c.number, 12);
  EXPECT_EQ(c.columns, 40);
  EXPECT_EQ(c.rows, 20);
  EXPECT_EQ(c.main_file, 3);
  EXPECT_EQ(c.option, 1);
  EXPECT_EQ(c.kind, 9);
  EXPECT_EQ(Show(c.pending), "1:_A$");
  EXPECT_EQ(Show(c.caller_text), "txt");
  EXPECT_EQ(c.wmax_row, 5);
  // Without ';' the first part is both base and name, and the number is appended ("KORMA7"). A
  // missing option reads as -1.
  c = ScreenCallParse("KORMA,7,0,0,2");
  EXPECT_EQ(Show(c.name), "KORMA7");
  EXPECT_EQ(c.option, -1);
}

}  // namespace
}  // namespace gestor
