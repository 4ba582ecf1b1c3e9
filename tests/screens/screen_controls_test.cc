// A screen placed in a window: labels through the window manager's services
// and one control per field, styled by the field's type.
#include <gtest/gtest.h>

#include "platform/render.h"
#include "screens/accept_def.h"
#include "screens/field_controls.h"
#include "screens/fonts.h"
#include "screens/screen_win.h"
#include "screens/screens_steps.h"
#include "screens/window_manager.h"
#include "screens_fixture.h"

namespace gestor {
namespace {

// Brings the window system and the engine steps from windows to editing up over the base screens
// fixture, then sets the base metrics to 40 and 8; TearDown takes the same steps down before the
// window system is closed, and the base fixture goes last.
class ScreenControlsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    WindowSystemInit();
    ASSERT_EQ(EngineUp(kScreensStepTable, kStepWindows, kStepEditing), kOk);
    WinBaseMetricsSet(40, 8);
  }
  void TearDown() override {
    EXPECT_EQ(EngineDown(kScreensStepTable, kStepWindows, kStepEditing), kOk);
    WindowSystemDone();
    ScreensTest::TearDown();
  }
};

// Controls take identifiers 2000, 2001 and 2002 in field order. The 'A10' width becomes the edit
// limit. 'P6' gives a password style but is stored as type 'A'. 'N3' alone is right-aligned.
TEST_F(ScreenControlsTest, FieldsGetEditControlsAndLabelsStaticTexts) {
  const WinHandle w = WinCreate(kWinKindDialog, 0, "Datos", 0, kNoValue, kNoValue, nullptr);
  ASSERT_NE(w, kNoWin);
  ASSERT_EQ(AcceptScreenBuild("'Nombre:':'A10':N$,'Clave:':'P6':K$,'Edad:':'N3':E#", 0), kOk);
  ASSERT_EQ(ScreenSetWin(2), kOk);
  EXPECT_EQ(ScreenDefCurrent()->window_flags, 2);

  const WinData* name = WindowData(WindowChild(w, 2000));
  const WinData* key = WindowData(WindowChild(w, 2001));
  const WinData* age = WindowData(WindowChild(w, 2002));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(key, nullptr);
  ASSERT_NE(age, nullptr);
  EXPECT_EQ(name->kind, WinKind::kEdit);
  EXPECT_EQ(name->limit, 10);
  EXPECT_EQ(name->style & kEditRight, 0u);
  EXPECT_NE(key->style & kEditPassword, 0u);
  EXPECT_EQ(ScreenDefCurrent()->fields[1].type, 'A');   // a password field is text afterwards
  EXPECT_NE(age->style & kEditRight, 0u);
  EXPECT_EQ(name->exStyle, kExStyleClientEdge);
  EXPECT_EQ(name->proc, EditControlProc);

  // The labels are static texts of the window.
  bool label = false;
  // Children are walked by starting from kNoWin and asking for the next one until kNoWin comes
  // back.
  for (WinHandle c = WindowNextChild(w, kNoWin); c != kNoWin; c = WindowNextChild(w, c)) {
    if (WindowData(c)->kind == WinKind::kStatic && NarrowText(WindowText(c)) == "Nombre:") label = true;
  }
  EXPECT_TRUE(label);
}

// MAX_IDS_ATTR%=3 gives three entries. Setting 1500 twice reuses its own entry, so the loop fills
// the other two with 1601 and 1602, and 1999 then finds no free entry.
TEST_F(ScreenControlsTest, AttributesTakeTheirEntryOrTheFirstFreeOne) {
  ASSERT_NE(WinCreate(kWinKindDialog, 0, "Datos", 0, kNoValue, kNoValue, nullptr), kNoWin);
  ASSERT_EQ(AcceptScreenBuild("'Nombre:':'A10':N$ /MAX_IDS_ATTR%=3", 0), kOk);
  const uint16_t capacity = ScreenDefCurrent()->attr_capacity;
  ASSERT_EQ(capacity, 3);
  EXPECT_EQ(ScreenAttrGet(1500), -1);
  EXPECT_TRUE(ScreenAttrSet(1500, 7));
  EXPECT_TRUE(ScreenAttrSet(1500, 8));
  EXPECT_EQ(ScreenAttrGet(1500), 8);
  for (uint16_t i = 1; i < capacity; i++) EXPECT_TRUE(ScreenAttrSet(static_cast<uint16_t>(1600 + i), i));
  EXPECT_FALSE(ScreenAttrSet(1999, 1));
}

}  // namespace
}  // namespace gestor
