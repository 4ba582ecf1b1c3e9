// Menu files: the level a menu call selects, the actions stored for its
// items, the menu window walked with the keyboard, and the status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/environment.h"
#include "runtime/dyn_strings.h"
#include "runtime/env_slots.h"
#include "runtime/errors.h"
#include "runtime/services.h"
#include "screens/key_map.h"
#include "screens/wm_fixture.h"
#include "shell/app.h"
#include "shell/menus.h"

namespace gestor {
namespace {

namespace fs = std::filesystem;

constexpr char kSales[] =
    "Ventas\n\tClientes,MantMain CLIENTES\n\tPedidos,MantMovs PEDIDOS\nInformes,Report X\n";

std::vector<std::string> g_run;   // action texts that reached the dispatcher

// Opens menus for real; records every other action.
ErrCode TestDispatch(uint32_t code, StrSlice args) {
  if (ActionNumberOf(code) == kActMenu) return MenuOpen(args);
  g_run.push_back(std::to_string(ActionNumberOf(code)) + ":" + args.str());
  return kOk;
}

class MenuTest : public WindowManagerTest {
 protected:
  void SetUp() override {
    WindowManagerTest::SetUp();
    MenusReset();
    g_run.clear();
    dir_ = (fs::temp_directory_path() / ("gestor-menus-" + std::to_string(getpid()))).string();
    fs::create_directories(dir_);
    ASSERT_EQ(EnvSet(kEnvDataFolders, StrOf("Z:" + dir_)), kOk);
    ServiceRegister<kSvcAction>(TestDispatch);
  }
  void TearDown() override {
    ServiceRegister<kSvcAction>(nullptr);
    fs::remove_all(dir_);
    WindowManagerTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  // Labels of the level and the actions stored for it.
  std::string Read(const char* menu, std::vector<std::string>* actions) {
    StackFrame frame;
    MenuLevel level = MenuRead(StrOf(menu));
    actions->clear();
    for (uint16_t i = 0; i < level.count; i++) {
      actions->push_back(DynGet(kDynMenuActions, static_cast<uint16_t>(level.base + i)).str());
    }
    return level.labels.str();
  }
  // Captions of the buttons of a window, comma-separated.
  static std::string Buttons(WinHandle win) {
    std::string out;
    for (WinHandle c = WindowNextChild(win, kNoWin); c != kNoWin; c = WindowNextChild(win, c)) {
      if (!out.empty()) out += ",";
      out += L(WindowText(c));
    }
    return out;
  }
  std::string dir_;
};

TEST_F(MenuTest, LevelsOfAMenuFile) {
  Write("M.PMT", kSales);
  struct Case {
    const char* menu;
    const char* labels;
    std::vector<std::string> actions;
  } cases[] = {
      {"M,1", "Ventas,Informes", {"Menu M,1,(0)", "Report X"}},
      {"M,1,(0)", "Clientes,Pedidos", {"MantMain CLIENTES", "MantMovs PEDIDOS"}},
      {"M,1,(1)", "", {}},    // Informes has no children
      {"NOSUCH,1", "", {}},   // a missing file is an empty menu
  };
  for (const Case& c : cases) {
    std::vector<std::string> actions;
    EXPECT_EQ(Read(c.menu, &actions), c.labels) << c.menu;
    EXPECT_EQ(actions, c.actions) << c.menu;
    EXPECT_EQ(DynCount(kDynFileLines), 0) << "the line queue is left empty";
    EXPECT_EQ(DynTruncate(kDynMenuActions, 0), kOk);
  }
}

TEST_F(MenuTest, ActionsAreTrimmedAndNestedDefaultsAccumulateThePath) {
  Write("N.PMT",
        "A\n\tA1\n\t\tA11,Help\n\tA2 , MantMain  X \n\tA3,Help\tX\n"
        "B\n\tB1,Report Y\n");
  std::vector<std::string> actions;
  // A tab anywhere in a line counts for its depth: A3 lies one level deeper.
  EXPECT_EQ(Read("N,1,(0)", &actions), "A1,A2");
  EXPECT_EQ(actions, (std::vector<std::string>{"Menu N,1,,(0,0)", "MantMain  X"}));
  EXPECT_EQ(Read("N,1,(0,0)", &actions), "A11");
  EXPECT_EQ(actions, (std::vector<std::string>{"Help"}));
}

TEST_F(MenuTest, AParentWithoutChildrenDoesNotShowItsSiblingsChildren) {
  Write("P.PMT", "A,Help\nB\n\tB1,Report Y\n");
  std::vector<std::string> actions;
  EXPECT_EQ(Read("P,1,(0)", &actions), "");
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(Read("P,1,(1)", &actions), "B1");
}

TEST_F(MenuTest, LinesAlreadyQueuedStayQueued) {
  Write("M.PMT", kSales);
  ASSERT_EQ(DynPush(kDynFileLines, "otra linea"), kOk);
  std::vector<std::string> actions;
  EXPECT_EQ(Read("M,1,(0)", &actions), "Clientes,Pedidos");
  ASSERT_EQ(DynCount(kDynFileLines), 1);
  EXPECT_EQ(DynGet(kDynFileLines, 0).str(), "otra linea");
}

TEST_F(MenuTest, BlankLinesAndQuotedCommasInLabels) {
  Write("Q.PMT", "\n'Uno, dos',Help\n\n  \nTres,\"Report A,B\"\n");
  std::vector<std::string> actions;
  EXPECT_EQ(Read("Q,1", &actions), "'Uno, dos',Tres");
  EXPECT_EQ(actions, (std::vector<std::string>{"Help", "\"Report A,B\""}));
}

// A line over the reader's limit stops the menu with 146 and where it is,
// instead of showing the items before it as the whole menu.
TEST_F(MenuTest, AnOverlongLineIsAnErrorNotAShortMenu) {
  Write("L.PMT", "Uno,Help\n" + std::string(1 << 20, 'x') + "\nDos,Help\n");
  IncidentClear();
  {
    StackFrame frame;
    const MenuLevel level = MenuRead("L,1");
    EXPECT_EQ(level.status, kErrStringTooLong);
    EXPECT_EQ(level.count, 0);
  }
  std::string path = "Z:" + dir_ + "/L.PMT (line 2)";
  std::replace(path.begin(), path.end(), '/', '\\');
  EXPECT_EQ(Show(IncidentText()), path);
  EXPECT_EQ(DynCount(kDynFileLines), 0);
  EXPECT_EQ(MenuOpen("L,1"), kErrStringTooLong);
  EXPECT_EQ(DynCount(kDynMenuActions), 0);
}

TEST_F(MenuTest, ChoosingItemsWithTheKeyboard) {
  Write("M.PMT", kSales);
  ASSERT_EQ(MenuOpen("M,1"), kOk);
  const WinHandle top = WinTop();
  ASSERT_NE(top, kNoWin);
  EXPECT_EQ(Buttons(top), "Ventas,Informes");
  EXPECT_EQ(WindowId(WindowFocus()), kMenuFirstId);
  EXPECT_TRUE(SysVarTest(kSysScrStat, 1 | 2));

  // F1 asks for the help index.
  Press(kKeyF1);
  EXPECT_EQ(g_run, (std::vector<std::string>{"15:"}));
  g_run.clear();

  // Enter on "Ventas" opens its level in a new window over the first.
  Press(kKeyEnter);
  const WinHandle sub = WinTop();
  ASSERT_NE(sub, top);
  EXPECT_EQ(Buttons(sub), "Clientes,Pedidos");
  EXPECT_EQ(WinCount(), 2);
  EXPECT_FALSE(WindowIsEnabled(top));

  // Down, Enter: "Pedidos" runs its action.
  Press(kKeyDown);
  Press(kKeyEnter);
  EXPECT_EQ(g_run, (std::vector<std::string>{"7:PEDIDOS"}));

  // Escape closes the submenu and releases its actions; the focus goes back
  // to the item chosen below.
  Press(kKeyEscape);
  EXPECT_EQ(WinTop(), top);
  EXPECT_EQ(DynCount(kDynMenuActions), 2);
  EXPECT_EQ(L(WindowText(WindowFocus())), "Ventas");

  // Up wraps round to "Informes".
  Press(kKeyUp);
  Press(kKeyEnter);
  EXPECT_EQ(g_run.back(), "11:X");

  EXPECT_FALSE(Press(kKeyEscape));   // the last window: quit
  EXPECT_EQ(WinCount(), 0);
  EXPECT_EQ(DynCount(kDynMenuActions), 0);
}

TEST_F(MenuTest, StatusLine) {
  ASSERT_EQ(EnvSet(kEnvApDesc, "Gestion Korma"), kOk);
  ASSERT_EQ(EnvSet(kEnvDatabase, "host,'KMDB',user,pw"), kOk);
  ASSERT_EQ(EnvSet(kEnvDataFolders, "\\Datos\\korma"), kOk);
  StackFrame frame;
  std::string line = StatusLine(StrSlice()).str();
  ASSERT_GE(line.size(), 30u) << line;
  EXPECT_EQ(line.substr(0, 19), " Gestion Korma  |  ");
  EXPECT_EQ(line.substr(19 + 8), "  |  KMDB korma |    ");
  EXPECT_EQ(line[19 + 2], '-');
  StatusFooterSet("v2");
  EXPECT_EQ(StatusLine("Otra").str().substr(0, 10), " Otra  |  ");
  EXPECT_EQ(StatusLine("Otra").str().substr(StatusLine("Otra").len - 8), " |  v2  ");
}

}  // namespace
}  // namespace gestor
