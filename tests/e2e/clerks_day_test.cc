// A clerk's day on the default application in one session of the real
// binary, driven from the start menu: a customer and an article added,
// three orders with notes entered, one changed, a line deleted, the orders
// printed as they are written, the lists printed and a backup made. The key
// script stops after every step (it waits for a file the test writes) and
// the data files are compared there, record by record, with what the
// screens showed: no record copied, missing or left over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

constexpr size_t kCustomerLen = 135;
constexpr size_t kArticleLen = 79;
constexpr size_t kStockAt = 59;        // STOCK, 10 wide
constexpr size_t kBalanceAt = 123;     // SALDO, 12 wide
constexpr size_t kLineLen = 130;
constexpr size_t kLineNumberAt = 6;      // N_LINE, blank in an order's header record
constexpr size_t kHeaderHiddenAt = 9;    // REF .. DTO: not part of an order's header
constexpr size_t kHeaderHiddenLen = 65;
constexpr char kDeleted = 27;
constexpr char kDumpStep[] = "dump\n";

// A text field: left-aligned in its width.
std::string Text(const std::string& value, size_t width) {
  std::string out = value.substr(0, width);
  out.resize(width, ' ');
  return out;
}
// A number field with two decimals: right-aligned, blank when empty.
std::string Num(const std::string& value, size_t width) {
  return value.empty() ? std::string(width, ' ') : std::string(width - value.size(), ' ') + value;
}

std::string Customer(const std::string& code, const std::string& name, const std::string& nif,
                     const std::string& address, const std::string& town, const std::string& phone,
                     const std::string& discount, const std::string& since, const std::string& balance) {
  return Text(code, 6) + Text(name, 30) + Text(nif, 12) + Text(address, 30) + Text(town, 20) + Text(phone, 12) +
         Num(discount, 5) + Text(since, 8) + Num(balance, 12);
}
std::string Article(const std::string& ref, const std::string& text, const std::string& family,
                    const std::string& price, const std::string& vat, const std::string& stock,
                    const std::string& minimum) {
  return Text(ref, 10) + Text(text, 30) + Text(family, 4) + Num(price, 10) + Num(vat, 5) + Num(stock, 10) +
         Num(minimum, 10);
}
// An order's record in LINPED: its header (line "") or one of its lines.
std::string OrderRecord(const std::string& order, const std::string& line, const std::string& ref,
                        const std::string& text, const std::string& quantity, const std::string& price,
                        const std::string& amount, const std::string& date, const std::string& customer,
                        const std::string& note) {
  return Text(order, 6) + Num(line, 3) + Text(ref, 10) + Text(text, 30) + Num(quantity, 10) + Num(price, 10) +
         Num("", 5) + Num(amount, 12) + Text(date, 8) + Text(customer, 6) + Text(note, 30);
}

// The records of a data file that are not deleted, sorted: two lists are
// equal only when no record is copied, missing or left over.
std::vector<std::string> Live(const std::string& bytes, size_t len) {
  std::vector<std::string> out;
  for (size_t at = 0; at + len <= bytes.size(); at += len) {
    if (bytes[at] != kDeleted) out.push_back(bytes.substr(at, len));
  }
  std::sort(out.begin(), out.end());
  return out;
}
std::vector<std::string> Sorted(std::vector<std::string> records) {
  std::sort(records.begin(), records.end());
  return records;
}
// An order's header record keeps in its line columns what the window
// never shows; those columns are left out of the comparison.
std::vector<std::string> Shown(std::vector<std::string> order_records) {
  for (std::string& r : order_records) {
    if (r.substr(kLineNumberAt, 3) == "   ") r.replace(kHeaderHiddenAt, kHeaderHiddenLen, kHeaderHiddenLen, ' ');
  }
  std::sort(order_records.begin(), order_records.end());
  return order_records;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
  return n;
}

std::string Today(const char* format) {
  char buf[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(buf, sizeof buf, format, std::localtime(&now));
  return buf;
}

class ClerksDayE2E : public ::testing::Test {
 protected:
  void SetUp() override { run_.CopyKorma(); }

  std::string Data(const std::string& name) const { return run_.ReadFile("root/My Documents/" + name); }
  std::string Screen() const {
    std::ifstream in(run_.dir() + "/screen.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Waits until the screen file holds `dumps` dumps (the script is then
  // waiting for its go-ahead); false when the session ended or hung.
  bool WaitForDumps(size_t dumps) const {
    for (int i = 0; i < 3000; i++) {
      if (Dumps(Screen()).size() >= dumps) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string Flag(size_t step) const { return run_.dir() + "/go" + std::to_string(step); }

  GestorRun run_;
};

TEST_F(ClerksDayE2E, EveryStepStoresWhatTheScreenShowed) {
  const std::string today = Today("%Y%m%d");
  const std::string today_shown = Today("%d-%m-%y");

  // What the data files must hold: the sample data the first start writes,
  // then each step's changes.
  std::vector<std::string> customers = {
      Customer("000001", "Ferreteria Lopez", "B12345678", "C/ Mayor 12", "Zaragoza", "976111222", "5.00", "", "20.00"),
      Customer("000002", "Construcciones Ebro", "B87654321", "Av. Goya 40", "Zaragoza", "976333444", "", "", ""),
      Customer("000003", "Talleres Moncayo", "A11223344", "Pol. Malpica 7", "Zaragoza", "976555666", "", "", ""),
      Customer("000004", "Maria Garcia Perez", "17345678Z", "C/ Delicias 3", "Huesca", "974123456", "", "", ""),
  };
  std::vector<std::string> articles = {
      Article("TOR-M6", "Tornillo M6 x 40", "TORN", "0.15", "21.00", "4900.00", "1000.00"),
      Article("TUE-M6", "Tuerca M6", "TORN", "0.05", "21.00", "2900.00", "1000.00"),
      Article("BRO-10", "Broca acero 10 mm", "HERR", "4.50", "21.00", "40.00", "10.00"),
      Article("MAR-500", "Martillo 500 g", "HERR", "12.90", "21.00", "15.00", "5.00"),
      Article("CIN-5M", "Cinta metrica 5 m", "MEDI", "6.75", "21.00", "25.00", "5.00"),
  };
  const std::string sample_note = "Pedido de ejemplo";
  std::vector<std::string> orders = {
      OrderRecord("000001", "", "", "", "", "", "20.00", "", "000001", sample_note),
      OrderRecord("000001", "1", "TOR-M6", "Tornillo M6 x 40", "100.00", "0.15", "15.00", "", "000001", sample_note),
      OrderRecord("000001", "2", "TUE-M6", "Tuerca M6", "100.00", "0.05", "5.00", "", "000001", sample_note),
  };
  const auto set_at = [](std::vector<std::string>& records, const std::string& prefix, size_t at,
                         const std::string& value) {
    for (std::string& r : records) {
      if (r.compare(0, prefix.size(), prefix) == 0) r.replace(at, value.size(), value);
    }
  };
  const auto stock = [&](const std::string& ref, const std::string& value) {
    set_at(articles, Text(ref, 10), kStockAt, Num(value, 10));
  };
  const auto balance = [&](const std::string& code, const std::string& value) {
    set_at(customers, code, kBalanceAt, Num(value, 12));
  };
  const auto order = [&](const std::string& number, const std::string& customer, const std::string& note,
                         const std::vector<std::vector<std::string>>& lines, const std::string& total) {
    orders.erase(std::remove_if(orders.begin(), orders.end(),
                                [&](const std::string& r) { return r.compare(0, 6, number) == 0; }),
                 orders.end());
    orders.push_back(OrderRecord(number, "", "", "", "", "", total, today, customer, note));
    for (const std::vector<std::string>& l : lines) {   // number, ref, text, quantity, price, amount
      orders.push_back(OrderRecord(number, l[0], l[1], l[2], l[3], l[4], l[5], today, customer, note));
    }
  };
  // A line of an order typed: reference, Tab, Tab, quantity, Tab (price
  // comes from the article), Tab to the next line.
  const auto line = [](const std::string& ref, const std::string& quantity) {
    return "type " + ref + "\nTab\nTab\ntype " + quantity + "\nTab\nTab\n";
  };

  struct Step {
    const char* what;
    std::string keys;                    // from the start menu back to it
    std::vector<std::string> shown;      // texts the step's screens showed
    std::function<void()> stored;        // what the data files hold after it
    std::function<void()> printed = [] {};   // checks of the files it printed
  };
  const std::vector<Step> steps = {
      {"the first start writes the sample data", "", {"Gestion Korma"}, [] {}},
      {"a new customer",
       // Clientes > Fichero de clientes
       "Enter\nEnter\ntype 000005\nEnter\ntype Pinturas Aragon\nTab\ntype B55555555\nTab\ntype C/ Sol 5\nTab\n"
       "type Teruel\nTab\ntype 978000111\nTab\ndump\nCtrl+End\nEsc\nEsc\nEsc\n",
       {"Pinturas Aragon", "B55555555", "C/ Sol 5", "Teruel", "978000111", "Alta: " + today_shown},
       [&] {
         customers.push_back(
             Customer("000005", "Pinturas Aragon", "B55555555", "C/ Sol 5", "Teruel", "978000111", "", today, ""));
       }},
      {"a new article",
       // Articulos > Fichero de articulos
       "Down\nEnter\nEnter\ntype PIN-20\nEnter\ntype Pincel plano 20 mm\nTab\ntype HERR\nTab\ntype 2,35\nTab\n"
       "type 21\nTab\ntype 30\nTab\ntype 5\ndump\nCtrl+End\nEsc\nEsc\nEsc\n",
       {"PIN-20", "Pincel plano 20 mm", "2,35", "30,00"},
       [&] { articles.push_back(Article("PIN-20", "Pincel plano 20 mm", "HERR", "2.35", "21.00", "30.00", "5.00")); }},
      {"the first order, for the new customer",
       // Pedidos > Pedidos de clientes; the order is printed as it is written.
       "Down\nEnter\nEnter\ntype 000002\nEnter\nTab\ntype 000005\nEnter\n" + line("PIN-20", "4") +
           line("TOR-M6", "10") + "PgDn\ntype Entregar por la tarde\ndump\nEnter\ndump\nEnter\nEnter\n",
       {"Lineas:    2", "10,90", "Entregar por la tarde", "reports.txt"},
       [&] {
         order("000002", "000005", "Entregar por la tarde",
               {{"1", "PIN-20", "Pincel plano 20 mm", "4.00", "2.35", "9.40"},
                {"2", "TOR-M6", "Tornillo M6 x 40", "10.00", "0.15", "1.50"}},
               "10.90");
         stock("PIN-20", "26.00");
         stock("TOR-M6", "4890.00");
         balance("000005", "10.90");
       }},
      {"the second order",
       "type 000003\nEnter\nTab\ntype 000002\nEnter\n" + line("BRO-10", "2") +
           "PgDn\ntype Urgente\ndump\nEnter\ndump\nEnter\nEnter\n",
       {"Lineas:    1", "9,00", "Urgente", "reports.txt"},
       [&] {
         order("000003", "000002", "Urgente", {{"1", "BRO-10", "Broca acero 10 mm", "2.00", "4.50", "9.00"}}, "9.00");
         stock("BRO-10", "38.00");
         balance("000002", "9.00");
       }},
      {"the third order",
       "type 000004\nEnter\nTab\ntype 000003\nEnter\n" + line("CIN-5M", "1") + line("TUE-M6", "20") +
           "PgDn\ntype Recoge el cliente\ndump\nEnter\ndump\nEnter\nEnter\n",
       {"Lineas:    2", "7,75", "Recoge el cliente", "reports.txt"},
       [&] {
         order("000004", "000003", "Recoge el cliente",
               {{"1", "CIN-5M", "Cinta metrica 5 m", "1.00", "6.75", "6.75"},
                {"2", "TUE-M6", "Tuerca M6", "20.00", "0.05", "1.00"}},
               "7.75");
         stock("CIN-5M", "24.00");
         stock("TUE-M6", "2880.00");
         balance("000003", "7.75");
       }},
      {"the second order changed: its quantity and its note",
       "type 000003\nEnter\nPgDn\nTab\nTab\ntype 5\nTab\ndump\nPgDn\nPgDn\nEnd\ntype , antes del viernes\ndump\n"
       "Enter\nEnter\nEnter\n",
       {"22,50", "Urgente, antes del viernes"},
       [&] {
         order("000003", "000002", "Urgente, antes del viernes",
               {{"1", "BRO-10", "Broca acero 10 mm", "5.00", "4.50", "22.50"}}, "22.50");
         stock("BRO-10", "35.00");
         balance("000002", "22.50");
       }},
      {"a line of the third order deleted",
       "type 000004\nEnter\nPgDn\nPgDn\nF8\ndump\nEnter\ndump\nPgDn\nPgDn\ndump\nEnter\nEnter\nEnter\n",
       {"Anular", "Lineas:    1", "6,75"},
       [&] {
         order("000004", "000003", "Recoge el cliente", {{"1", "CIN-5M", "Cinta metrica 5 m", "1.00", "6.75", "6.75"}},
               "6.75");
         stock("TUE-M6", "2900.00");
         balance("000003", "6.75");
       },
       [&] {
         const std::string printed = Data("reports.txt");
         EXPECT_TRUE(Has(printed, "PEDIDO 000004")) << printed;
         EXPECT_TRUE(Has(printed, "Cinta metrica 5 m")) << printed;
         EXPECT_FALSE(Has(printed, "Tuerca M6")) << printed;
       }},
      {"the lists: customers, articles and orders",
       "Esc\nEsc\nUp\nUp\nEnter\nDown\nEnter\nEnter\nEnter\nEnter\nEsc\nEsc\nDown\nEnter\nDown\nDown\nEnter\nEnter\nEsc\n"
       "Down\nEnter\nDown\nEnter\nEnter\nEnter\nEnter\nEsc\nEsc\n",
       {},
       [] {},
       [&] {
         EXPECT_EQ(CountOf(Data("clientes.txt"), "Pinturas Aragon"), 1u) << Data("clientes.txt");
         EXPECT_EQ(CountOf(Data("existencias.txt"), "Pincel plano 20 mm"), 1u) << Data("existencias.txt");
         const std::string list = Data("pedidos.txt");
         for (const char* note : {"Pedido de ejemplo", "Entregar por la tarde", "Urgente, antes del viernes",
                                  "Recoge el cliente"}) {
           EXPECT_EQ(CountOf(list, note), 1u) << note << "\n" << list;
         }
       }},
      {"a backup", "Down\nEnter\nEnter\ndump\nEnter\n", {"Backup:[X]", "Proceso Completado"}, [] {},
       [&] {
         for (const char* name : {"clientes.FD", "articulos.FD", "linped.FD"}) {
           EXPECT_EQ(run_.ReadFile(std::string("root/Backup/Velko/Backups/") + name), Data(name)) << name;
         }
       }},
  };

  std::string script;
  std::vector<size_t> dumps_after;   // the dumps written once each step is done
  size_t dumps = 0;
  for (size_t i = 0; i < steps.size(); i++) {
    dumps += CountOf(steps[i].keys, kDumpStep) + 1;
    dumps_after.push_back(dumps);
    script += steps[i].keys + kDumpStep + "wait " + Flag(i) + "\n";
  }
  const int pid = run_.Start({"/DPATH:'korma'"}, script + "Esc\n");
  ASSERT_GT(pid, 0);

  size_t seen = 0;
  for (size_t i = 0; i < steps.size(); i++) {
    const Step& step = steps[i];
    if (!WaitForDumps(dumps_after[i])) {
      ADD_FAILURE() << "step " << i << " (" << step.what << ") did not finish\n" << Screen();
      for (size_t k = i; k < steps.size(); k++) std::ofstream(Flag(k)).put('\n');   // let it end
      break;
    }
    const std::vector<std::string> d = Dumps(Screen());
    std::string screens;
    for (size_t k = seen; k < dumps_after[i]; k++) screens += d[k];
    seen = dumps_after[i];
    for (const std::string& text : step.shown) EXPECT_TRUE(Has(screens, text)) << step.what << ": " << text << "\n" << screens;
    step.stored();
    EXPECT_EQ(Live(Data("clientes.FD"), kCustomerLen), Sorted(customers)) << step.what;
    EXPECT_EQ(Live(Data("articulos.FD"), kArticleLen), Sorted(articles)) << step.what;
    EXPECT_EQ(Shown(Live(Data("linped.FD"), kLineLen)), Shown(orders)) << step.what;
    step.printed();
    std::ofstream(Flag(i)).put('\n');
  }
  const RunResult r = run_.Wait(pid);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
}  // namespace gestor::e2e
