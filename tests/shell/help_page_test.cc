// Help pages laid out as text: the whole layout of a small page, links that
// wrap, tables, encodings, and pages no parser should choke on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/help_page.h"

namespace gestor {
namespace {

// Ends every laid-out line with "\n" so that a whole layout compares as one string; a page with no
// lines gives "".
std::string Text(const HelpPage& page) {
  std::string out;
  for (const std::string& l : page.lines) out += l + "\n";
  return out;
}

TEST(HelpPageTest, ASmallPageLaidOutWhole) {
  // At width 30 the expected text shows the title's blanks collapsed, style and script dropped, h1
  // underlined with '=' and h2 with '-', "Lleva los clientes y los pedidos." (33 characters)
  // wrapped after "los", the ordered list counting from its start of 3, the tab in pre advancing
  // to column 8, and hr drawn as 30 dashes.
  const HelpPage page = HelpPageLayout(
      "<html><head><title>Ayuda  de\n Korma</title><style>p{}</style></head><body>"
      "<h1>Gestion Korma</h1>"
      "<p>Lleva los <b>clientes</b> y\n   los pedidos.</p>"
      "<h2 id='menus'>Menus</h2>"
      "<ul><li><a href='clientes.html'>Clientes</a>: fichas</li>"
      "<li>Pedidos<ol start=3><li>uno</li><li>dos</li></ol></li></ul>"
      "<pre>a\tb\n  c</pre>"
      "<p>Fin<br>otra linea</p><script>no()</script><hr>"
      "</body></html>",
      30);
  EXPECT_EQ(page.title, "Ayuda de Korma");
  EXPECT_EQ(Text(page),
            "Gestion Korma\n"
            "=============\n"
            "\n"
            "Lleva los clientes y los\n"
            "pedidos.\n"
            "\n"
            "Menus\n"
            "-----\n"
            "\n"
            "* [Clientes]: fichas\n"
            "* Pedidos\n"
            "  3. uno\n"
            "  4. dos\n"
            "\n"
            "a       b\n"
            "  c\n"
            "\n"
            "Fin\n"
            "otra linea\n"
            "\n"
            "------------------------------\n");
  ASSERT_EQ(page.targets, std::vector<std::string>{"clientes.html"});
  ASSERT_EQ(page.pieces.size(), 1u);
  EXPECT_EQ(page.pieces[0].line, 9);
  EXPECT_EQ(page.pieces[0].col, 2);
  EXPECT_EQ(page.pieces[0].len, 10);   // "[Clientes]"
  // The anchor's line is the heading's own line, 6, not its underline; an unknown id gives -1.
  EXPECT_EQ(HelpAnchorLine(page, "menus"), 6);
  EXPECT_EQ(HelpAnchorLine(page, "otro"), -1);
}

TEST(HelpPageTest, ALinkThatWrapsHasAPieceOnEachLine) {
  const HelpPage page =
      HelpPageLayout("<p>Ver <a href='x.html#b'>la ficha de los clientes</a> y <a href=y.html>y</a></p>", 20);
  // "Ver [la ficha de los" is exactly 20 characters, so the first link breaks after "los" and
  // yields two pieces.
  EXPECT_EQ(Text(page), "Ver [la ficha de los\nclientes] y [y]\n");
  ASSERT_EQ(page.pieces.size(), 3u);
  const HelpLinkPiece expect[] = {{0, 0, 4, 16}, {0, 1, 0, 9}, {1, 1, 12, 3}};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(page.pieces[i].link, expect[i].link) << i;
    EXPECT_EQ(page.pieces[i].line, expect[i].line) << i;
    EXPECT_EQ(page.pieces[i].col, expect[i].col) << i;
    EXPECT_EQ(page.pieces[i].len, expect[i].len) << i;
  }
  EXPECT_EQ(page.title, "");   // no title and no heading
}

TEST(HelpPageTest, TablesLineUpTheirColumns) {
  const std::string table =
      "<table><tr><th>Tecla</th><th>Hace</th></tr>"
      "<tr><td>F1</td><td>ayuda <a href=a.html>aqui</a></td></tr>"
      "<tr><td>Esc</td><td><p>cerrar la ventana</p></td></tr><tr><td>solo</td></tr></table>";
  // The first column is as wide as "Tecla" plus two blanks, so the second starts at column 7; a
  // paragraph inside a cell lays out inline, and a row of one cell prints just that cell.
  EXPECT_EQ(Text(HelpPageLayout(table, 40)),
            "Tecla  Hace\n"
            "F1     ayuda [aqui]\n"
            "Esc    cerrar la ventana\n"
            "solo\n");
  // The last column wraps beside the others.
  const HelpPage narrow = HelpPageLayout(table, 19);
  // At width 19 "Esc    cerrar la ventana" (24) no longer fits, so the last cell wraps and its
  // next line is indented 7 to stay under its column; "F1     ayuda [aqui]" is exactly 19 and
  // stays whole.
  EXPECT_EQ(Text(narrow),
            "Tecla  Hace\n"
            "F1     ayuda [aqui]\n"
            "Esc    cerrar la\n"
            "       ventana\n"
            "solo\n");
  ASSERT_EQ(narrow.pieces.size(), 1u);
  // 7 for the first column plus 6 for "ayuda " puts the link at column 13.
  EXPECT_EQ(narrow.pieces[0].col, 13);
  // Too narrow for that: each row as one line of cells.
  EXPECT_EQ(Text(HelpPageLayout(table, 17)),
            "Tecla | Hace\n"
            "F1 | ayuda [aqui]\n"
            "Esc | cerrar la\n"
            "ventana\n"
            "solo\n");
}

TEST(HelpPageTest, EncodingsEndInLatin1) {
  struct Case {
    std::string html;
    std::string text;
  };
  // Undeclared bytes pass through as Latin-1; with UTF-8 declared, characters that have a Latin-1
  // form become that byte, some others become ASCII text, and the rest become '?'; entities follow
  // the same rule, &nbsp; giving a plain blank.
  const Case cases[] = {
      {"<p>Caf\xE9 sin declarar</p>", "Caf\xE9 sin declarar\n"},
      {"<meta charset='utf-8'><p>Caf\xC3\xA9 \xE2\x80\x9Cya\xE2\x80\x9D \xE2\x82\xAC \xE4\xB8\xAD</p>",
       "Caf\xE9 \"ya\" EUR ?\n"},
      {"<p>&aacute;&ntilde;&amp;&lt;&#x263A;&nbsp;x</p>", "\xE1\xF1&<? x\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(HelpPageLayout(c.html, 40)), c.text) << c.html;
}

TEST(HelpPageTest, MalformedPagesGiveWhatCanBeRead) {
  std::string deep;
  // 10000 tags opened and never closed.
  for (int i = 0; i < 5000; i++) deep += "<div><b>";
  deep += "fondo";
  std::string junk;
  // 4096 bytes of varied values with no markup meaning, to test input that is not HTML at all.
  for (int i = 0; i < 4096; i++) junk += static_cast<char>((i * 7919) & 0xFF);
  struct Case {
    std::string html;
    const char* has;   // text the layout keeps, empty for none
  };
  const Case cases[] = {
      {"", ""},
      {"<p>sin cerrar <b>negrita <a href=x>enlace <li>item", "enlace"},
      {"</p></p><<<>>>&&&;<!-- sin fin", ""},
      {std::string("<p>a\0b</p>", 10), "a"},
      {"<a href='x'><a href='y'>anidado</a></a>", "anidado"},
      {"<table><td><table><td>dentro</td></table></td></table>", "dentro"},
      {deep, ""},
      {junk, ""},
  };
  // Whatever the input, width 20 caps every line and each link piece must point at an existing
  // target and line and fit inside that line.
  for (const Case& c : cases) {
    const HelpPage page = HelpPageLayout(c.html, 20);
    const std::string text = Text(page);
    // An empty expectation checks only the limits below.
    if (c.has[0] != 0) {
      EXPECT_NE(text.find(c.has), std::string::npos) << text;
    }
    for (const std::string& line : page.lines) EXPECT_LE(line.size(), 20u) << line;
    for (const HelpLinkPiece& p : page.pieces) {
      ASSERT_LT(p.link, page.targets.size());
      ASSERT_LT(static_cast<size_t>(p.line), page.lines.size());
      EXPECT_LE(static_cast<size_t>(p.col + p.len), page.lines[static_cast<size_t>(p.line)].size());
    }
  }
}

// A page nested deeper than the parser or the layout follow is not shown
// cut short in silence: it keeps what could be read and ends with the
// notice; a page that is whole has none.
TEST(HelpPageTest, APageTooDeepToShowSaysSo) {
  // Puts "fondo" inside n nested divs, between an "Arriba" paragraph before and an "Abajo"
  // paragraph after.
  const auto nested = [](int n) {
    std::string html = "<html><body><p>Arriba</p>";
    for (int i = 0; i < n; i++) html += "<div>";
    html += "fondo";
    for (int i = 0; i < n; i++) html += "</div>";
    return html + "<p>Abajo</p></body></html>";
  };
  const std::string notice = "No se puede mostrar";
  const struct {
    std::string html;
    bool whole;
  } cases[] = {{nested(100), true}, {nested(300), false}, {nested(5000), false}};
  for (const auto& c : cases) {
    const HelpPage page = HelpPageLayout(c.html, 40, notice);
    const std::string text = Text(page);
    EXPECT_EQ(page.whole, c.whole) << c.html.size();
    EXPECT_NE(text.find("Arriba"), std::string::npos) << text;
    // The notice passed as third argument appears exactly when the page is not whole; "Arriba",
    // before the deep part, survives in every case.
    EXPECT_EQ(text.find(notice) != std::string::npos, !c.whole) << text;
    if (c.whole) {
      EXPECT_NE(text.find("Abajo"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace gestor
