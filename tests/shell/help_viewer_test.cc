// The help viewer's state: scrolling, choosing and following links, going
// back, and the links it refuses.
#include <gtest/gtest.h>

#include <string>

#include "platform/window.h"
#include "shell/help_viewer.h"
#include "shell/shell_fixture.h"

namespace gestor {
namespace {

using Step = HelpBrowser::Step;

// Each test works on the fixture's device root, where the application's data folder is "\app" and
// its help folder is "\app\Help".
class HelpViewerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The heading plus thirty paragraphs make clientes.html much taller than a five-row view, so
    // the scrolling test can require MaxTop() above 10.
    std::string long_page = "<h1>Indice</h1>";
    for (int i = 1; i <= 30; i++) long_page += "<p>Parrafo " + std::to_string(i) + "</p>";
    // The six links in order: 0 clientes.html, 1 a subfolder page with an anchor, 2 an anchor on
    // this page, 3 a path climbing out of the folders, 4 another scheme, 5 a page that does not
    // exist; the tests pick links by these positions.
    Write("app/Help/index.html",
          "<h1>Indice</h1><p><a href='clientes.html'>Clientes</a> <a href='sub/pedidos.html#lineas'>Lineas</a> "
          "<a href='#fin'>Fin</a> <a href='../../secreto.html'>Fuera</a> <a href='http://x.org/'>Web</a> "
          "<a href='nada.html'>Nada</a></p><p id=fin>fin</p>");
    Write("app/Help/clientes.html", long_page);
    Write("app/Help/sub/pedidos.html", "<h1>Pedidos</h1><p>a</p><p>b</p><p>c</p><h2 id=lineas>Lineas</h2>");
    // Written at the device root, outside both folders, so the file exists and can only be refused
    // for where it lies.
    Write("secreto.html", "<h1>Secreto</h1>");
  }

  // The two folders are the only ones pages may come from; rows sets the visible height that
  // rows() reports.
  HelpBrowser Browser(int32_t rows = 5) { return HelpBrowser({"\\app", "\\app\\Help"}, 40, rows); }
  static std::string Title(const HelpBrowser& b) { return b.page().title; }
};

TEST_F(HelpViewerTest, ScrollingStaysWithinThePage) {
  HelpBrowser b = Browser();
  ASSERT_TRUE(b.Open("\\app\\Help\\clientes.html"));
  const int32_t last = b.MaxTop();
  ASSERT_GT(last, 10);
  struct Case {
    uint16_t key;
    int32_t top;
  };
  // A page step here is four lines: from 1, PageDown gives 5 and PageUp gives 1 again. Up at the
  // top and Down at the end leave top unchanged.
  const Case cases[] = {
      {kKeyUp, 0},   {kKeyDown, 1},        {kKeyPageDown, 5}, {kKeyPageUp, 1},
      {kKeyEnd, last}, {kKeyDown, last}, {kKeyHome, 0},
  };
  for (const Case& c : cases) {
    b.Key(c.key, false);
    EXPECT_EQ(b.top(), c.top) << c.key;
  }
  // After Home the view is at 0, so Up changes nothing and reports kNothing rather than kMoved.
  EXPECT_EQ(b.Key(kKeyUp, false), Step::kNothing);
  EXPECT_EQ(b.Key(kKeyEscape, false), Step::kClose);
}

TEST_F(HelpViewerTest, TabChoosesLinksEnterFollowsAndBackspaceReturns) {
  HelpBrowser b = Browser();
  ASSERT_TRUE(b.Open("\\app\\Help\\index.html"));
  EXPECT_EQ(b.selected(), -1);
  EXPECT_EQ(b.Key(kKeyEnter, false), Step::kNothing);   // nothing chosen yet
  EXPECT_EQ(b.Key(kKeyTab, false), Step::kMoved);
  EXPECT_EQ(b.selected(), 0);
  EXPECT_EQ(b.Key(kKeyTab, true), Step::kMoved);   // Shift+Tab wraps to the last
  EXPECT_EQ(b.selected(), 5);
  // From the last link Tab wraps to link 0, so Enter opens clientes.html, and the new page starts
  // with no link chosen.
  b.Key(kKeyTab, false);
  ASSERT_EQ(b.Key(kKeyEnter, false), Step::kMoved);
  EXPECT_EQ(b.path(), "\\app\\Help\\clientes.html");
  EXPECT_EQ(b.selected(), -1);
  // Scrolling the second page before going back shows that Backspace returns to the index and
  // restores the link left by.
  b.Key(kKeyPageDown, false);

  // A page in a subfolder, shown at its anchor.
  ASSERT_EQ(b.Key(kKeyBackspace, false), Step::kMoved);
  EXPECT_EQ(b.path(), "\\app\\Help\\index.html");
  EXPECT_EQ(b.selected(), 0);   // the link it was left by
  b.Key(kKeyTab, false);
  ASSERT_EQ(b.Key(kKeyEnter, false), Step::kMoved);
  EXPECT_EQ(Title(b), "Pedidos");
  const int32_t anchor = HelpAnchorLine(b.page(), "lineas");
  ASSERT_GT(anchor, 0);
  // Opening a page at an anchor must bring the anchor's line into the visible rows, from top to
  // top+rows-1.
  EXPECT_TRUE(anchor >= b.top() && anchor < b.top() + b.rows()) << b.top();

  // Back twice: the index, then nothing further.
  EXPECT_EQ(b.Key(kKeyBackspace, false), Step::kMoved);
  // The first Backspace from clientes.html used up the only earlier page, so from the index
  // nothing is left.
  EXPECT_EQ(b.Key(kKeyBackspace, false), Step::kNothing);
  EXPECT_EQ(b.path(), "\\app\\Help\\index.html");
}

TEST_F(HelpViewerTest, LinksOutsideTheFoldersOtherSchemesAndMissingPagesAreRefused) {
  struct Case {
    int32_t link;
    Step step;
    const char* refused;
  };
  const Case cases[] = {
      {2, Step::kMoved, ""},   // "#fin": an anchor of the same page
      {3, Step::kRefused, "../../secreto.html"},
      {4, Step::kRefused, "http://x.org/"},
      {5, Step::kRefused, "nada.html"},
  };
  for (const Case& c : cases) {
    // A fresh browser for each case starts with no link chosen, so link+1 Tabs land on link
    // itself.
    HelpBrowser b = Browser(3);
    ASSERT_TRUE(b.Open("\\app\\Help\\index.html"));
    for (int32_t i = 0; i <= c.link; i++) b.Key(kKeyTab, false);
    ASSERT_EQ(b.selected(), c.link);
    EXPECT_EQ(b.Key(kKeyEnter, false), c.step) << c.link;
    // The path stays the index both for the in-page anchor and for every refused link; refused()
    // gives the href as written.
    EXPECT_EQ(b.path(), "\\app\\Help\\index.html") << c.link;
    if (c.step == Step::kRefused) {
      EXPECT_EQ(b.refused(), c.refused);
    }
  }
  HelpBrowser b = Browser();
  // Open refuses a page outside the folders even though the file exists, and a missing page;
  // nothing was opened, so the path stays empty.
  EXPECT_FALSE(b.Open("\\secreto.html"));
  EXPECT_FALSE(b.Open("\\app\\Help\\falta.html"));
  EXPECT_TRUE(b.path().empty());
}

TEST_F(HelpViewerTest, AClickFollowsTheLinkUnderIt) {
  HelpBrowser b = Browser();
  ASSERT_TRUE(b.Open("\\app\\Help\\index.html"));
  // Line 3 of the page: "[Clientes] [Lineas] ..."
  EXPECT_EQ(b.Click(3, 10), Step::kNothing);   // the blank between two links
  EXPECT_EQ(b.Click(3, 4), Step::kMoved);
  EXPECT_EQ(b.path(), "\\app\\Help\\clientes.html");
}

}  // namespace
}  // namespace gestor
