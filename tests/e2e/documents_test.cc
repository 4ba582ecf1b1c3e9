// Orders of the default application in the real binary: the header, lines
// and summary windows store what the clerk saw, ask before anything typed is
// thrown away, and print what they stored. The sample data the application
// writes on its first start is the starting point.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

constexpr size_t kLineLen = 130;     // LINPED: NUMERO 6, N_LINE 3, REF 10, ...
constexpr size_t kNumberLen = 9;     // NUMERO and N_LINE: the key of a record
constexpr size_t kRefAt = 9;         // REF, 10 wide
constexpr size_t kNoteAt = 100;      // OBSERV, 30 wide
constexpr char kDeleted = 27;

std::string Trim(std::string text) { return text.erase(text.find_last_not_of(' ') + 1); }

class DocumentsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.CopyKorma();
    // A first start writes the sample data (order 000001, two lines) and ends.
    ASSERT_EQ(run_.Run({"/DPATH:'korma'", "/RUN:'PrcExec X'"}).exit_code, 0);
    ASSERT_EQ(Order("000001").size(), 3u);
  }

  RunResult Orders(const std::string& keys) {
    return run_.Run({"/DPATH:'korma'", "/RUN:'MantMovs PEDIDOS,3'"}, keys);
  }

  // The live records of an order, header first (key order as written).
  std::vector<std::string> Order(const std::string& number) {
    const std::string bytes = run_.ReadFile("root/My Documents/linped.FD");
    std::vector<std::string> out;
    for (size_t at = 0; at + kLineLen <= bytes.size(); at += kLineLen) {
      const std::string rec = bytes.substr(at, kLineLen);
      if (rec[0] != kDeleted && rec.compare(0, number.size(), number) == 0) out.push_back(rec);
    }
    return out;
  }
  // The header of an order (blank line number).
  std::string Header(const std::string& number) {
    for (const std::string& rec : Order(number)) {
      if (rec.compare(0, kNumberLen, number + "   ") == 0) return rec;
    }
    return "";
  }
  // The references of an order's lines, by line number.
  std::vector<std::string> Refs(const std::string& number) {
    std::map<std::string, std::string> lines;
    for (const std::string& rec : Order(number)) {
      const std::string line = rec.substr(number.size(), kNumberLen - number.size());
      if (line != "   ") lines[line] = Trim(rec.substr(kRefAt, 10));
    }
    std::vector<std::string> out;
    for (const auto& [line, ref] : lines) out.push_back(ref);
    return out;
  }
  static std::string Note(const std::string& rec) { return rec.size() == kLineLen ? rec.substr(kNoteAt, 30) : ""; }
  static std::string Pad(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }

  GestorRun run_;
};

// The summary's note, typed and confirmed with Enter on the last field,
// is stored as shown, for a new order and over an old note alike.
TEST_F(DocumentsE2E, NoteConfirmedWithEnterIsStored) {
  struct Case {
    const char* name;
    const char* keys;
    const char* number;
    const char* note;
  } cases[] = {
      {"new order",
       "type 000005\nEnter\nTab\ntype 000003\nEnter\n"
       "type BRO-10\nTab\nTab\ntype 2\nTab\nTab\nCtrl+End\n"
       "type Urgente\nEnter\nEsc\nEsc\n",
       "000005", "Urgente"},
      {"old note added to",
       "type 000001\nEnter\nPgDn\nPgDn\nPgDn\nPgDn\nEnd\ntype  urgente\nEnter\nEsc\nEsc\n",
       "000001", "Pedido de ejemplo urgente"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Orders(c.keys);
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_EQ(Note(Header(c.number)), Pad(c.note, 30));
  }
}

// Escape in the lines (or in the header, lines not written), and F8 on a
// line ask first, as record windows do; "No" keeps every line and what was
// typed, "Yes" drops them.
TEST_F(DocumentsE2E, LinesGoOnlyWhenTheClerkSaysSo) {
  // A new order with one line stored and a second one typed.
  auto new_order = [](const std::string& number) {
    return "type " + number + "\nEnter\nTab\ntype 000003\nEnter\ntype BRO-10\nTab\nTab\ntype 2\nTab\nTab\n"
           "type TOR-M6\n";
  };
  const std::string sample_line = "type 000001\nEnter\nPgDn\n";   // the sample order's first line
  const std::string retype = "End\nBackspace\nBackspace\nBackspace\nBackspace\nBackspace\nBackspace\ntype ";
  struct Case {
    const char* name;
    std::string keys;
    const char* question;
    const char* number;
    std::vector<std::string> refs;   // the order's lines as stored
  } cases[] = {
      {"Esc, no", new_order("000005") + "Esc\ndump\ntype N\nPgDn\nPgDn\nPgDn\nEsc\nEsc\n", "Posible perdida de datos",
       "000005", {"BRO-10", "TOR-M6"}},
      {"Esc, yes", new_order("000006") + "Esc\ndump\nEnter\nEsc\nEsc\n", "Posible perdida de datos", "000006", {}},
      // Back in the header with the lines not written: leaving asks too.
      {"header Esc, no", new_order("000007") + "PgUp\nPgUp\nEsc\ndump\ntype N\nPgDn\nPgDn\nPgDn\nPgDn\nEnter\nEnter\nEsc\nEsc\n",
       "Posible perdida de datos", "000007", {"BRO-10", "TOR-M6"}},
      {"header Esc, yes", new_order("000008") + "PgUp\nPgUp\nEsc\ndump\nEnter\n", "Posible perdida de datos", "000008",
       {}},
      // Another stored order's number typed there: "No" reads nothing,
      // and the order's own number typed again goes on with its lines.
      {"another order's number, no",
       new_order("000009") + "PgUp\nPgUp\n" + retype + "000001\nEnter\ndump\ntype N\n" + retype +
           "000009\nPgDn\nPgDn\nPgDn\nPgDn\nEnter\nEnter\nEsc\nEsc\n",
       "Posible perdida de datos", "000009", {"BRO-10", "TOR-M6"}},
      {"F8, no", sample_line + "F8\ndump\ntype N\nPgDn\nPgDn\nPgDn\nPgDn\nEsc\nEsc\n", "Anular Registro(s)?",
       "000001", {"TOR-M6", "TUE-M6"}},
      {"F8, yes", sample_line + "F8\ndump\nEnter\nPgDn\nPgDn\nPgDn\nEsc\nEsc\n", "Anular Registro(s)?",
       "000001", {"TUE-M6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Orders(c.keys);
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    const std::vector<std::string> d = Dumps(r.screen);
    ASSERT_GE(d.size(), 1u) << r.screen;
    EXPECT_TRUE(Has(d[0], c.question)) << d[0];
    EXPECT_EQ(Refs(c.number), c.refs);
  }
}

// The number of a stored order typed and PgDn without Enter: the order is
// read and shown, its lines following, rather than a new empty one that
// would be written over it.
TEST_F(DocumentsE2E, StoredOrderNumberOpensTheOrder) {
  const RunResult r = Orders("type 000001\nPgDn\ndump\nPgDn\ndump\nEsc\nEsc\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 2u) << r.screen;
  EXPECT_TRUE(Has(d[0], "Cliente: 000001  Ferreteria Lopez")) << d[0];
  EXPECT_TRUE(Has(d[1], "TOR-M6")) << d[1];
  EXPECT_TRUE(Has(d[1], "1 / 2")) << d[1];
  EXPECT_EQ(Refs("000001"), (std::vector<std::string>{"TOR-M6", "TUE-M6"}));
}

// The order printed after writing it holds its lines, whatever dialog ran
// before in the session: the condition of a find is not the print's.
TEST_F(DocumentsE2E, PrintedOrderIgnoresTheConditionOfAnEarlierFind) {
  auto order = [](const std::string& number) {
    return "type " + number + "\nEnter\nTab\ntype 000003\nEnter\ntype BRO-10\nTab\nTab\ntype 2\nTab\nTab\n"
           "PgDn\nEnter\ndump\nEnter\n";
  };
  struct Case {
    const char* name;
    std::string action;   // empty: the start menu
    std::string keys;
  } cases[] = {
      // Customers found by name from the menu, then an order: the name
      // condition names a field orders do not have.
      {"find in another window", "",
       "Enter\nEnter\nF6\nTab\ntype Talleres Moncayo\nCtrl+End\nEsc\nEsc\nEsc\nDown\nDown\nEnter\nEnter\n" +
           order("000005") + "Esc\nEsc\nEsc\nEsc\n"},
      // The sample order found by number, then another one.
      {"find in the order window", "MantMovs PEDIDOS,3",
       "F6\ntype 000001\nCtrl+End\nEsc\n" + order("000006") + "Esc\nEsc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"/DPATH:'korma'"};
    if (!c.action.empty()) args.push_back("/RUN:'" + c.action + "'");
    const RunResult r = run_.Run(args, c.keys);
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    const std::vector<std::string> d = Dumps(r.screen);
    ASSERT_GE(d.size(), 1u) << r.screen;
    EXPECT_TRUE(Has(d[0], "reports.txt")) << d[0];   // printed, no error box
    const std::string page = run_.ReadFile("root/My Documents/reports.txt");
    EXPECT_TRUE(Has(page, "BRO-10     Broca acero 10 mm                   2,00      4,50         9,00")) << page;
    EXPECT_TRUE(Has(page, "Total pedido                                   2,00                   9,00")) << page;
  }
}

// A small document: NOTAS holds a note's header (NUMERO, AUTOR) and its
// lines (N_LINE, TEXTO); the lines window edits TEXTO in a one-field line
// block and, after the block, FIN, which the header record keeps.
struct StoredNote {
  std::string fin;                   // the header's FIN
  std::vector<std::string> lines;    // TEXTO of the lines, in file order
};

StoredNote NoteOf(const GestorRun& run, const std::string& number) {
  constexpr size_t kLen = 47;   // NUMERO 4, N_LINE 3, TEXTO 20, FIN 10, AUTOR 10
  const std::string bytes = run.ReadFile("root/My Documents/notas.FD");
  StoredNote out;
  for (size_t at = 0; at + kLen <= bytes.size(); at += kLen) {
    const std::string rec = bytes.substr(at, kLen);
    if (rec.compare(0, 4, number) != 0) continue;
    if (rec.compare(4, 3, "   ") == 0) {
      out.fin = Trim(rec.substr(27, 10));
    } else {
      out.lines.push_back(Trim(rec.substr(7, 20)));
    }
  }
  return out;
}

// Ctrl+End inside the line block moves on to the field after it and
// stores no line; typing after Down stays in the line it was typed in; F9
// keeps the line it was pressed on.
TEST(NotesE2E, KeysInTheLineBlockKeepWhatWasTyped) {
  const std::string header = "type 0001\nEnter\ntype ana\nEnter\n";
  // From the blank line after the last one: the summary, and Enter writes.
  const std::string write = "PgDn\nEnter\nEsc\n";
  struct Case {
    const char* name;
    std::string keys;
    const char* fin;
    std::vector<std::string> lines;
  } cases[] = {
      {"Ctrl+End to the field after the block", header + "type uno\nCtrl+End\ntype fin\nEnter\n" + write, "fin",
       {"uno"}},
      {"Ctrl+End on a second line", header + "type uno\nEnter\ntype dos\nCtrl+End\ntype fin\nEnter\n" + write,
       "fin", {"uno", "dos"}},
      {"typed after Down", header + "type uno\nDown\nDelete\ntype X\nEnter\n" + write, "", {"Xno"}},
      // F9 puts a blank line in front of the one typed, which is kept.
      {"F9 on a typed line", header + "type uno\nEnter\ntype dos\nF9\ntype tres\nEnter\nPgDn\n" + write, "",
       {"uno", "tres", "dos"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GestorRun run;
    run.CopyApp("documents", "documents");
    const RunResult r = run.Run({"/DPATH:'documents'", "/RUN:'MantMovs NOTAS,1'"}, c.keys);
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    const StoredNote s = NoteOf(run, "0001");
    EXPECT_EQ(s.fin, c.fin);
    EXPECT_EQ(s.lines, c.lines);
  }
}

}  // namespace
}  // namespace gestor::e2e
