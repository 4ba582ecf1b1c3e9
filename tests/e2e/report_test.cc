// Reports of the default application in the real binary: menu entries start
// data processes whose limits dialogs choose the range, the templates print
// to file devices, and the files are compared line by line with the
// expected pages kept beside this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_gestor.h"
#include "pdf_text.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

// A data file and its index written the way the engine keeps them: fixed
// records, then per key the record numbers in key order.
struct Table {
  std::vector<std::pair<int, bool>> fields;        // width, right-aligned (numbers)
  std::vector<std::vector<std::pair<int, int>>> keys;  // parts: 1-based start, length
  std::vector<std::vector<std::string>> rows;
};

void WriteTable(const GestorRun& run, const std::string& name, const Table& t) {
  std::vector<std::string> records;
  for (const auto& row : t.rows) {
    std::string rec;
    for (size_t i = 0; i < t.fields.size(); i++) {
      auto [width, right] = t.fields[i];
      std::string v = row[i].substr(0, width);
      const std::string pad(width - v.size(), ' ');
      rec += right ? pad + v : v + pad;
    }
    records.push_back(rec);
  }
  std::string data, index;
  for (const std::string& r : records) data += r;
  auto put = [&index](uint32_t v) {
    for (int b = 0; b < 4; b++) index += static_cast<char>((v >> (8 * b)) & 0xFF);
  };
  put(0);
  put(static_cast<uint32_t>(records.size()));
  for (const auto& parts : t.keys) {
    auto key = [&](size_t i) {
      std::string k;
      for (auto [start, len] : parts) k += records[i].substr(start - 1, len);
      return k;
    };
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    for (size_t i : order) put(static_cast<uint32_t>(i));
  }
  run.WriteFile("root/My Documents/" + name + ".FD", data);
  run.WriteFile("root/My Documents/" + name + ".DIR", index);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    out.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

std::string Expected(const std::string& name) {
  std::ifstream in(fs::path(GESTOR_SOURCE_DIR) / "tests" / "e2e" / "reports" / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ReportE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.CopyKorma();
    WriteTable(run_, "CLIENTES",
               {{{6, false}, {30, false}, {12, false}, {30, false}, {20, false}, {12, false}, {5, true}, {8, false}, {12, true}},
                {{{1, 6}}, {{7, 30}}},
                {{"000001", "Ferreteria Alonso", "B1", "C/ Mayor 1", "Madrid", "91", "5.00", "20200101", "0.00"},
                 {"000002", "Bricolaje Norte", "B2", "C/ Real 2", "Bilbao", "94", "10.00", "20200101", "0.00"},
                 {"000003", "Almacenes Castro", "B3", "Av. Sol 3", "Sevilla", "95", "0.00", "20200101", "0.00"},
                 {"000004", "Suministros Diaz", "B4", "C/ Luna 4", "Valencia", "96", "2.50", "20200101", "0.00"},
                 {"000005", "Electricidad Perez", "B5", "C/ Rio 5", "Madrid", "91", "7.50", "20200101", "0.00"}}});
    WriteTable(run_, "ARTICULOS",
               {{{10, false}, {30, false}, {4, false}, {10, true}, {5, true}, {10, true}, {10, true}},
                {{{1, 10}}, {{11, 30}}, {{41, 4}, {1, 10}}},
                {{"A0001", "Tornillo 4mm", "FE01", "0.10", "21.00", "500.00", "100.00"},
                 {"A0002", "Tuerca 4mm", "FE01", "0.05", "21.00", "80.00", "100.00"},
                 {"B0001", "Cable 2.5mm", "EL01", "1.20", "21.00", "40.00", "10.00"},
                 {"B0002", "Enchufe doble", "EL01", "3.50", "21.00", "5.00", "20.00"},
                 {"C0001", "Martillo", "HE01", "12.00", "21.00", "15.00", "5.00"}}});
  }

  RunResult Run(const std::string& keys) { return run_.Run({"/DPATH:'korma'"}, keys); }
  std::string Printed(const std::string& name) const {
    return fs::exists(run_.root() + "/My Documents/" + name) ? run_.ReadFile("root/My Documents/" + name) : "";
  }

  // The printed file against the expected one, line by line.
  void ExpectPages(const std::string& printed, const std::string& expected_name) {
    const std::vector<std::string> got = SplitLines(Printed(printed));
    const std::vector<std::string> want = SplitLines(Expected(expected_name));
    ASSERT_FALSE(want.empty()) << expected_name;
    for (size_t i = 0; i < std::max(got.size(), want.size()); i++) {
      EXPECT_EQ(i < got.size() ? got[i] : "<none>", i < want.size() ? want[i] : "<none>")
          << printed << " line " << i + 1;
    }
  }

  GestorRun run_;
};

TEST_F(ReportE2E, CustomerListOverARangeOfCodes) {
  // Clientes > Listado de clientes; the limits dialog takes 000002..000004;
  // a box says where the list went, then the dialog comes back for another
  // run and is cancelled.
  const RunResult r = Run("Enter\nDown\nEnter\ntype 000002\nEnter\ntype 000004\nEnter\ndump\nEnter\ndump\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 2u) << r.screen;
  EXPECT_TRUE(Has(d[0], "Impreso en \\My Documents\\clientes.txt: 1 pag.")) << d[0];
  EXPECT_TRUE(Has(d[1], "Captura de Limites")) << d[1];
  ExpectPages("clientes.txt", "clientes_rango.txt");
}

TEST_F(ReportE2E, CustomerListByName) {
  const RunResult r = Run("Enter\nDown\nDown\nEnter\nEnter\nEnter\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  ExpectPages("clientes.txt", "clientes_nombre.txt");
}

TEST_F(ReportE2E, StockByFamilyWithSubtotalsAndGrandTotal) {
  // Articulos > Listado de articulos: no dialog, one page per family.
  const RunResult r = Run("Down\nEnter\nDown\nDown\nEnter\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  ExpectPages("existencias.txt", "existencias.txt");
}

TEST_F(ReportE2E, EmptyRangeSaysSoAndPrintsNothing) {
  const RunResult r = Run("Enter\nDown\nEnter\ntype 000100\nEnter\ntype 000200\nEnter\ndump\nEnter\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(Has(r.screen, "No hay datos")) << r.screen;
  EXPECT_EQ(Printed("clientes.txt"), "");
}

TEST_F(ReportE2E, NoRecordToPrintSaysSoAndLeavesNoFile) {
  // Records in the range, but the print condition of DOCSETS$ takes none:
  // no empty file, to a text file or to a PDF, and the clerk is told.
  const std::string lists = run_.ReadFile("korma/KMINF.PPN");
  for (const char* file : {"nada.txt", "nada.pdf"}) {
    run_.WriteFile("korma/KMINF.PPN", lists + "07 OPEN$=\"CLIENTES;8\":DOCNAME$=\"KMCLI.INF\":DEVICE$=\"\\My Documents\\" +
                                          file + " /LP=66\":LIMITS$=\"'000000','999999'\":DOCSETS$=\",0\"\r\n");
    const RunResult r = run_.Run({"/DPATH:'korma'", "/RUN:'Report KMINF.PPN,7'"}, "dump\nEnter\n");
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_TRUE(Has(r.screen, "No hay datos")) << r.screen;
    EXPECT_FALSE(Has(r.screen, "Impreso en")) << r.screen;
    EXPECT_FALSE(fs::exists(run_.root() + "/My Documents/" + file)) << file;
  }
}

TEST_F(ReportE2E, LongRunShowsProgressAndStopsOnEscape) {
  // Enough customers for the run to outlast the first progress refresh; the
  // dump and the Esc of the script are taken there, and the question is
  // answered No (the script has ended), which stops the run.
  Table many{{{6, false}, {30, false}, {12, false}, {30, false}, {20, false}, {12, false}, {5, true}, {8, false}, {12, true}},
             {{{1, 6}}, {{7, 30}}},
             {}};
  constexpr int kCount = 50000;
  for (int i = 1; i <= kCount; i++) {
    char code[8];
    std::snprintf(code, sizeof code, "%06d", i);
    many.rows.push_back({code, std::string("Cliente ") + code, "", "", "Huesca", "", "1.00", "20200101", "0.00"});
  }
  WriteTable(run_, "CLIENTES", many);
  const RunResult r = Run("Enter\nDown\nEnter\nEnter\nEnter\ndump\nEsc\n");
  // The status line starts with the key of the record being printed.
  EXPECT_TRUE(std::regex_search(r.screen, std::regex("[+][-=]  0[0-9]{5}  [|]"))) << r.screen;
  const std::vector<std::string> lines = SplitLines(Printed("clientes.txt"));
  ASSERT_GT(lines.size(), 4u);
  EXPECT_LT(lines.size(), static_cast<size_t>(kCount));
  // The last line is a whole record.
  const std::string& last = lines.back();
  ASSERT_EQ(last.size(), 65u) << last;
  EXPECT_EQ(last.substr(7, 8), "Cliente ") << last;
  EXPECT_EQ(last.substr(60, 4), "1,00") << last;
}

TEST_F(ReportE2E, ADetailWalkPrintsOnlyTheRecordsTheConditionsLetThrough) {
  // Orders as documents (a header, line 0, then its lines): two in March and
  // one in April. A list of the March headers walks them on key 1 with its
  // condition on the window; the print condition of DOCSETS$ writes a mark
  // each time it is asked.
  WriteTable(run_, "LINPED",
             {{{6, false}, {3, true}, {10, false}, {30, false}, {10, true}, {10, true}, {5, true}, {12, true},
               {8, false}, {6, false}, {30, false}},
              {{{1, 6}, {7, 3}}, {{10, 10}, {1, 6}}},
              {{"000001", "", "", "", "", "", "", "20.00", "20240305", "000001", ""},
               {"000001", "1", "A0001", "Tornillo 4mm", "100.00", "0.10", "", "10.00", "20240305", "000001", ""},
               {"000001", "2", "A0002", "Tuerca 4mm", "200.00", "0.05", "", "10.00", "20240305", "000001", ""},
               {"000002", "", "", "", "", "", "", "12.00", "20240410", "000002", ""},
               {"000002", "1", "C0001", "Martillo", "1.00", "12.00", "", "12.00", "20240410", "000002", ""},
               {"000003", "", "", "", "", "", "", "3.50", "20240320", "000003", ""},
               {"000003", "1", "B0002", "Enchufe doble", "1.00", "3.50", "", "3.50", "20240320", "000003", ""}}});
  run_.WriteFile("korma/MARZO.INF", "01001PEDIDOS DE MARZO\r\n"
                                    "02001\\\\\\\\\\\\|\\\\\\\\\\\\\\\\\\\\\x19NUMERO{LINPED},FECHA{LINPED}\r\n");
  const std::string section =
      "06 OPEN$=\"LINPED;8\":DOCNAME$=\"MARZO.INF\":DEVICE$=\"\\My Documents\\marzo.txt /LP=66\"\r\n"
      "06 DOCSETS$=\",WRITE('\\evals.txt';-1;'x')>=0\"\r\n"
      "06 COND$=\"N_LINE{LINPED}==0&&FECHA{LINPED}>='20240301'&&FECHA{LINPED}<='20240331'\"\r\n";
  run_.WriteFile("korma/KMINF.PPN", run_.ReadFile("korma/KMINF.PPN") + section);
  const RunResult r = run_.Run({"/DPATH:'korma'", "/RUN:'Report KMINF.PPN,6'"});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(Printed("marzo.txt"))) {
    const size_t end = line.find_last_not_of(' ');
    if (end != std::string::npos) lines.push_back(line.substr(0, end + 1));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"PEDIDOS DE MARZO", "000001 20240305", "000003 20240320"}))
      << Printed("marzo.txt");
  // Once per turn of the run's record loop: the walk of the detail line
  // does not ask it again.
  EXPECT_EQ(run_.ReadFile("root/evals.txt"), "x");
}

TEST_F(ReportE2E, LowStockListsOnlyTheArticlesUnderTheirMinimum) {
  // Articulos > Bajo minimo: A0002 (80 of 100) and B0002 (5 of 20).
  const RunResult r = Run("Down\nEnter\nDown\nDown\nDown\nEnter\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::string printed = Printed("minimos.txt");
  EXPECT_NE(printed.find("A0002"), std::string::npos) << printed;
  EXPECT_NE(printed.find("B0002"), std::string::npos) << printed;
  for (const char* above : {"A0001", "B0001", "C0001"}) EXPECT_EQ(printed.find(above), std::string::npos) << printed;
}

TEST_F(ReportE2E, CancellingTheLimitsDialogPrintsNothing) {
  const RunResult r = Run("Enter\nDown\nEnter\nEsc\ndump\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_FALSE(fs::exists(run_.root() + "/My Documents/clientes.txt"));
}

// The orders' document windows on the sample data that a first start
// writes: once the summary writes an order, the order is printed.
class OrderPrintE2E : public ReportE2E {
 protected:
  void SetUp() override {
    run_.CopyKorma();
    ASSERT_EQ(run_.Run({"/DPATH:'korma'", "/RUN:'PrcExec X'"}).exit_code, 0);
  }

  // Order 000002 of 15-01-26 for customer 000002, two lines, written from
  // the summary; `after` answers what the print shows.
  static inline const std::string kOrderKeys =
      "type 000002\nEnter\ntype 150126\nTab\ntype 000002\nEnter\n"
      "type TOR-M6\nTab\nTab\ntype 10\nTab\nTab\n"
      "type BRO-10\nTab\nTab\ntype 2\nTab\nTab\n"
      "PgDn\nEnter\n";
  RunResult EnterOrder(const std::string& after) {
    return run_.Run({"/DPATH:'korma'", "/RUN:'MantMovs PEDIDOS,3'"}, kOrderKeys + after);
  }
  bool OrderWritten() {
    return run_.ReadFile("root/My Documents/linped.FD").find("000002  2BRO-10") != std::string::npos;
  }
};

TEST_F(OrderPrintE2E, WrittenOrderIsPrintedToTheDefaultDevice) {
  // Without PRN$ the order goes to the reports file, whose name is shown.
  const RunResult r = EnterOrder("dump\nEnter\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_FALSE(d.empty()) << r.screen;
  EXPECT_TRUE(Has(d[0], "\\My Documents\\reports.txt")) << d[0];
  EXPECT_TRUE(OrderWritten());
  ExpectPages("reports.txt", "pedido.txt");
}

TEST_F(OrderPrintE2E, FailedPrintIsRetriedUntilGivenUp) {
  // PRN$ names a folder that does not exist: the error box offers to try
  // again; Enter retries (the box comes back), Esc gives up. The order
  // stays written and the window goes on to a new order.
  run_.WriteFile("korma/KMCLCUSR.DAT", "PRN$='\\Nada\\pedido.txt'\r\n");
  const RunResult r = EnterOrder("dump\nEnter\ndump\nEsc\ndump\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 3u) << r.screen;
  EXPECT_TRUE(Has(d[0], "Reintentar")) << d[0];
  EXPECT_TRUE(Has(d[1], "Reintentar")) << d[1];
  EXPECT_FALSE(Has(d[2], "Reintentar")) << d[2];
  EXPECT_TRUE(Has(d[2], "Busqueda")) << d[2];
  EXPECT_TRUE(OrderWritten());
}

TEST_F(OrderPrintE2E, OrderListShowsEachOrderOnceAndLowStockSaysWhenThereIsNone) {
  // Pedidos > Listado de pedidos over every number: the sample order, its
  // header alone (not its lines), and the total.
  RunResult r = run_.Run({"/DPATH:'korma'"}, "Down\nDown\nEnter\nDown\nEnter\nEnter\nEnter\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_FALSE(Has(r.screen, "No hay datos")) << r.screen;
  const std::string printed = Printed("pedidos.txt");
  std::vector<std::string> rows;
  for (const std::string& line : SplitLines(printed)) {
    if (line.rfind("000001", 0) == 0) rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), 1u) << printed;
  EXPECT_TRUE(Has(rows[0], "Pedido de ejemplo")) << rows[0];
  EXPECT_EQ(rows[0].substr(rows[0].size() - 5), "20,00") << rows[0];
  EXPECT_TRUE(std::regex_search(printed, std::regex("Totales +20,00"))) << printed;

  // Articulos > Bajo minimo: every sample article is above its minimum.
  r = run_.Run({"/DPATH:'korma'"}, "Down\nEnter\nDown\nDown\nDown\nEnter\ndump\nEnter\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(Has(r.screen, "No hay datos")) << r.screen;
  EXPECT_FALSE(fs::exists(run_.root() + "/My Documents/minimos.txt"));
}

// The shipped lists and an order printed by the PDF device: a valid PDF
// whose pages are the text device's, line by line, and the document's
// picture on its first page when there is one.
class PdfPrintE2E : public OrderPrintE2E {
 protected:
  // The lists of KMINF.PPN with their devices' extension `ext`.
  void ListsTo(const std::string& ext) {
    std::string ppn = run_.ReadFile("korma/KMINF.PPN");
    const std::string other = ext == "txt" ? ".pdf /LP" : ".txt /LP";
    for (size_t at; (at = ppn.find(other)) != std::string::npos;) ppn.replace(at, 4, "." + ext);
    run_.WriteFile("korma/KMINF.PPN", ppn);
  }
  RunResult List(int section) {
    // The dialog's defaults (every record), the box that says where the
    // list went, and Escape for the dialog that comes back.
    return run_.Run({"/DPATH:'korma'", "/RUN:'Report KMINF.PPN," + std::to_string(section) + "'"},
                    "Enter\nEnter\nEnter\nEsc\n");
  }
  void ExpectSamePages(const std::string& text_name, const std::string& pdf_name) {
    const std::string pdf = run_.root() + "/My Documents/" + pdf_name;
    const TextPages want = TextDevicePages(Printed(text_name), 66);
    ASSERT_FALSE(want.empty()) << text_name;
    EXPECT_EQ(PdfInfo(pdf, "Pages"), std::to_string(want.size())) << pdf_name;
    EXPECT_EQ(PdfDevicePages(pdf, 66), want) << pdf_name;
  }
};

TEST_F(PdfPrintE2E, ShippedListsArePdfOfTheTextPages) {
  const struct {
    int section;
    const char* name;
  } lists[] = {{1, "clientes"}, {2, "clientes"}, {3, "existencias"}, {5, "pedidos"}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.name);
    ListsTo("txt");
    ASSERT_EQ(List(list.section).exit_code, 0);
    ListsTo("pdf");
    const RunResult r = List(list.section);
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    ExpectSamePages(std::string(list.name) + ".txt", std::string(list.name) + ".pdf");
    EXPECT_EQ(PdfInfo(run_.root() + "/My Documents/" + list.name + ".pdf", "Title"),
              list.section == 3 ? "KMSTOCK.INF" : list.section == 5 ? "KMPED.INF" : "KMCLI.INF");
  }
}

TEST_F(PdfPrintE2E, MenusOfferTheListsInPdf) {
  // Clientes > Listado en PDF, every code: the box names the PDF.
  const RunResult r = run_.Run({"/DPATH:'korma'"}, "Enter\nDown\nDown\nDown\nEnter\nEnter\nEnter\ndump\nEnter\nEsc\n");
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(Has(r.screen, "Impreso en \\My Documents\\clientes.pdf: 1 pag.")) << r.screen;
  EXPECT_EQ(PdfInfo(run_.root() + "/My Documents/clientes.pdf", "Pages"), "1");
}

TEST_F(PdfPrintE2E, OrderAsPdfWithItsPicture) {
  // The order printed by the text device in a run of its own.
  GestorRun text_run;
  text_run.CopyKorma();
  ASSERT_EQ(text_run.Run({"/DPATH:'korma'", "/RUN:'PrcExec X'"}).exit_code, 0);
  text_run.WriteFile("korma/KMCLCUSR.DAT", "PRN$='\\My Documents\\pedido.txt'\r\n");
  ASSERT_EQ(text_run.Run({"/DPATH:'korma'", "/RUN:'MantMovs PEDIDOS,3'"}, kOrderKeys + "Enter\nEsc\n").exit_code, 0);
  const TextPages want = TextDevicePages(text_run.ReadFile("root/My Documents/pedido.txt"), 66);
  ASSERT_EQ(want.size(), 1u);
  // The same order as PDF, with the picture of the document beside the
  // application's files (its name matched with a wildcard).
  std::string png;
  for (const int b : {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
                      0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xF0, 0xCA, 0xEA,
                      0x34, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
                      0x47, 0x0C, 0xC8, 0x1C, 0x00, 0x6F, 0xAA, 0x07, 0xF9, 0x80, 0xDC, 0x00, 0x28, 0x00, 0x00, 0x00,
                      0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}) {
    png.push_back(static_cast<char>(b));
  }
  run_.WriteFile("korma/pdf_KMPEDD@C.png", png);
  run_.WriteFile("korma/KMCLCUSR.DAT", "PRN$='\\My Documents\\pedido.pdf'\r\n");
  const RunResult r = EnterOrder("dump\nEnter\nEsc\n");
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(Has(r.screen, "Impreso en \\My Documents\\pedido.pdf: 1 pag.")) << r.screen;
  const std::string pdf = run_.root() + "/My Documents/pedido.pdf";
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
  EXPECT_EQ(PdfDevicePages(pdf, 66), want);
  const std::string images = ToolOutput("pdfimages -list '" + pdf + "'");
  EXPECT_NE(images.find("\n   1     0 image       4     2"), std::string::npos) << images;
}

}  // namespace
}  // namespace gestor::e2e
