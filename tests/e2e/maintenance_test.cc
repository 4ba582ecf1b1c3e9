// Record maintenance in the real binary on the default application: the
// customers' window finds, corrects, inserts and deletes records, and the
// orders' document windows write lines whose relational update moves the
// articles' stock and the customers' balance. The sample data the
// application writes on its first start is the starting point; the data
// files are compared byte for byte.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

constexpr size_t kCustomerLen = 135;   // CODIGO 6 ... SALDO 12
constexpr size_t kPhoneAt = 98;        // TELEFONO, 12 wide
constexpr size_t kAltaAt = 115;        // ALTA, a date
constexpr size_t kBalanceAt = 123;     // SALDO, 12 wide
constexpr size_t kArticleLen = 79;
constexpr size_t kStockAt = 59;        // STOCK, 10 wide
constexpr size_t kLineLen = 130;
constexpr char kDeleted = 27;

std::vector<std::string> Records(const std::string& bytes, size_t len) {
  std::vector<std::string> out;
  for (size_t at = 0; at + len <= bytes.size(); at += len) out.push_back(bytes.substr(at, len));
  return out;
}

class MaintenanceE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.CopyKorma();
    // A first start writes the sample data and ends.
    ASSERT_EQ(run_.Run({"/DPATH:'korma'", "/RUN:'PrcExec X'"}).exit_code, 0);
    ASSERT_EQ(Customers().size(), 4u);
  }

  RunResult Run(const std::string& action, const std::string& keys) {
    return run_.Run({"/DPATH:'korma'", "/RUN:'" + action + "'"}, keys);
  }
  std::string Data(const std::string& name) { return run_.ReadFile("root/My Documents/" + name + ".FD"); }
  std::vector<std::string> Customers() { return Records(Data("clientes"), kCustomerLen); }
  std::vector<std::string> Articles() { return Records(Data("articulos"), kArticleLen); }
  std::string Stock(size_t article) { return Articles().at(article).substr(kStockAt, 10); }
  std::string Balance(size_t customer) { return Customers().at(customer).substr(kBalanceAt, 12); }

  // A run whose first dump shows `message` (a refusal) and after which
  // `stored()` reads `expected` (the correction, never the refused text).
  struct RefusedInput {
    const char* action;
    std::string keys;
    const char* message;
    std::function<std::string()> stored;
    const char* expected;
  };
  void ExpectRefusedThenStored(const RefusedInput& c) {
    const RunResult r = Run(c.action, c.keys);
    EXPECT_EQ(r.exit_code, 0) << c.keys << "\n" << r.screen;
    const std::vector<std::string> d = Dumps(r.screen);
    ASSERT_GE(d.size(), 1u) << r.screen;
    EXPECT_TRUE(Has(d[0], c.message)) << d[0];
    EXPECT_EQ(c.stored(), c.expected) << c.keys << "\n" << r.screen;
  }

  GestorRun run_;
};

TEST_F(MaintenanceE2E, CustomerFoundByCodeAndByNameAndCorrected) {
  const std::string before = Data("clientes");
  RunResult r = Run("MantMain CLIENTES,1",
                    "type 000002\nEnter\ndump\n"                             // found by its code
                    "Tab\nTab\nTab\nTab\ntype 976999888\nCtrl+End\ndump\n"   // a new phone, saved
                    "F6\nTab\ntype Talleres Moncayo\nCtrl+End\ndump\n"       // found by its name
                    "Esc\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 3u) << r.screen;
  EXPECT_TRUE(Has(d[0], "Construcciones Ebro")) << d[0];
  EXPECT_TRUE(Has(d[0], "Edicion")) << d[0];
  EXPECT_TRUE(Has(d[1], "976999888")) << d[1];
  EXPECT_TRUE(Has(d[1], "Busqueda")) << d[1];
  // Editing, the other fields take input (shown with their blanks to fill);
  // searching again after the save, only the code does.
  EXPECT_TRUE(Has(d[0], "Construcciones Ebro____")) << d[0];
  EXPECT_TRUE(Has(d[1], "Construcciones Ebro    ")) << d[1];
  EXPECT_TRUE(Has(d[2], "Talleres Moncayo")) << d[2];
  EXPECT_TRUE(Has(d[2], "000003")) << d[2];

  // Only the digits of the phone that changed were written, and the date
  // the empty Alta showed (today's) with them.
  const std::string after = Data("clientes");
  ASSERT_EQ(after.size(), before.size());
  std::vector<size_t> changed;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) changed.push_back(i);
  }
  const size_t at = kCustomerLen + kPhoneAt;   // the second record
  std::vector<size_t> expected = {at + 3, at + 4, at + 5, at + 6, at + 7, at + 8};
  for (size_t i = 0; i < 8; ++i) expected.push_back(kCustomerLen + kAltaAt + i);
  EXPECT_EQ(changed, expected);
  EXPECT_EQ(after.substr(at, 12), "976999888   ");
}

TEST_F(MaintenanceE2E, CustomerInsertedDuplicateRefusedAndDeleted) {
  RunResult r = Run("MantMain CLIENTES,1",
                    // A code that is not there starts a new customer.
                    "type 000005\nEnter\ntype Pinturas Arag\nTab\ntype B55555555\nCtrl+End\ndump\n"
                    // Inserting over an existing code is refused.
                    "type 000001\nEnter\nF9\ndump\nEnter\n"
                    // Deleting asks first.
                    "type 000004\nEnter\nF8\ndump\nEnter\ndump\n"
                    "Esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 4u) << r.screen;
  EXPECT_TRUE(Has(d[0], "Modificaci")) << d[0];
  EXPECT_TRUE(Has(d[1], "Clave incorrecta")) << d[1];
  EXPECT_TRUE(Has(d[2], "Anular Registro(s)?")) << d[2];
  EXPECT_FALSE(Has(d[3], "Maria Garcia")) << d[3];

  const std::vector<std::string> c = Customers();
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[4].substr(0, 36), "000005Pinturas Arag                 ");
  EXPECT_EQ(c[4].substr(36, 12), "B55555555   ");
  EXPECT_EQ(c[0].substr(0, 22), "000001Ferreteria Lopez");   // the duplicate changed nothing
  EXPECT_EQ(c[3][0], kDeleted);
}

TEST_F(MaintenanceE2E, NothingIsWrittenThatTheUserDidNotAskFor) {
  const std::string before = Data("clientes");
  // A move on the fresh, empty window saves no empty record; back from the
  // start it stays on the first one.
  RunResult r = Run("MantMain CLIENTES,1", "PgUp\nEnter\ndump\nEsc\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_TRUE(Has(r.screen, "Ferreteria Lopez")) << r.screen;
  EXPECT_EQ(Data("clientes"), before);

  // An edit dropped at the question about losing it.
  r = Run("MantMain CLIENTES,1", "type 000003\nEnter\ntype Otro nombre\nTab\nEsc\ndump\nEnter\ndump\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 2u) << r.screen;
  EXPECT_TRUE(Has(d[0], "Posible perdida de datos")) << d[0];
  EXPECT_FALSE(Has(d[1], "Otro nombre")) << d[1];
  EXPECT_EQ(Data("clientes"), before);

  // A code typed over the record shown, then a move: the key goes back.
  r = Run("MantMain CLIENTES,1", "type 000003\nEnter\nEsc\ntype 000009\nPgDn\ndump\nEnter\ndump\nEsc\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> k = Dumps(r.screen);
  ASSERT_GE(k.size(), 2u) << r.screen;
  EXPECT_TRUE(Has(k[0], "Clave descartada")) << k[0];
  EXPECT_TRUE(Has(k[1], "000003")) << k[1];
  EXPECT_EQ(Data("clientes"), before);
}

TEST_F(MaintenanceE2E, AScriptThatEndsOnUnsavedEditsDropsThemAndSaysSo) {
  // The key script runs out with an edit not saved; the automatic Escapes
  // answer the loss question, the run ends, and nothing typed is stored.
  const std::string before = Data("clientes");
  const char* scripts[] = {
      "type 000002\nEnter\nTab\ntype Otra Cosa\nTab\n",          // a customer changed
      "type 000009\nEnter\ntype Nuevo Cliente\nTab\ntype B1\nTab\n",  // a new one
  };
  for (const char* keys : scripts) {
    const RunResult r = Run("MantMain CLIENTES,1", keys);
    EXPECT_EQ(r.exit_code, 0) << keys << "\n" << r.err << r.screen;
    EXPECT_TRUE(Has(r.err, "se descartan los cambios sin grabar de clientes")) << keys << "\n" << r.err;
    EXPECT_EQ(Data("clientes"), before) << keys;
  }
}

TEST_F(MaintenanceE2E, AKeyNotFoundStartsABlankEntry) {
  // A record read, Esc back to its key, a key that is not there: the new
  // entry shows that key and nothing of the record shown before.
  struct Case {
    const char* action;
    const char* read;
    const char* typed;
    const char* shown;   // the new key as the window shows it
    const char* old;     // a text of the record read before
  };
  const Case cases[] = {
      {"MantMain CLIENTES,1", "000002", "555555", "Codigo: 555555", "Construcciones Ebro"},
      {"MantMain CLIENTES,1", "000002", "3", "Codigo: 300000", "B87654321"},
      {"MantMain ARTICULOS,2", "TOR-M6", "NEW-1", "NEW-1", "Tornillo"},
      {"MantMovs PEDIDOS,3", "000001", "000009", "Pedido: 000009", "Ferreteria"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run(c.action, std::string("type ") + c.read + "\nEnter\nEsc\ntype " + c.typed +
                                          "\nEnter\ndump\nEsc\nEnter\nEsc\nEsc\n");
    EXPECT_EQ(r.exit_code, 0) << c.action << " " << c.typed << "\n" << r.screen;
    const std::vector<std::string> d = Dumps(r.screen);
    ASSERT_GE(d.size(), 1u) << r.screen;
    EXPECT_TRUE(Has(d[0], c.shown)) << c.typed << "\n" << d[0];
    EXPECT_FALSE(Has(d[0], c.old)) << c.typed << "\n" << d[0];
  }

  // Saved, the new customer holds its code and nothing of customer 2.
  const RunResult r = Run("MantMain CLIENTES,1", "type 000002\nEnter\nEsc\ntype 555555\nEnter\nCtrl+End\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> c = Customers();
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[4].substr(0, 6), "555555");
  EXPECT_EQ(c[4].substr(6, 109), std::string(109, ' ')) << c[4];   // name to discount
  EXPECT_EQ(c[4].substr(kBalanceAt), std::string(12, ' ')) << c[4];
  EXPECT_EQ(c[1].substr(0, 25), "000002Construcciones Ebro");
}

TEST_F(MaintenanceE2E, AFieldHeldByItsAlarmTakesTheCorrection) {
  // A discount above 50 and a quantity of 0 are refused; once the box is
  // closed (with Enter or with Esc) the field held takes the correction
  // typed, which is what is stored.
  run_.WriteFile("korma/CLIENTES.PPN", run_.ReadFile("korma/CLIENTES.PPN") +
                                           "01 ALARM$=\",,,,,,'Descuento hasta 50';_DTO#<=50,,\"\r\n");
  run_.WriteFile("korma/PEDIDOS.PPN", run_.ReadFile("korma/PEDIDOS.PPN") +
                                          "04 ALARM$=\",,'Cantidad mayor que 0';_CANT#>0,,\"\r\n");
  const std::string customer = "type 000002\nEnter\nTab\nTab\nTab\nTab\nTab\ntype 60\nTab\ndump\n";
  const auto discount = [this] { return Customers().at(1).substr(110, 5); };
  const auto quantity = [this] {
    const std::vector<std::string> lines = Records(Data("linped"), kLineLen);
    return lines.size() == 5 ? lines[4].substr(0, 9) + lines[4].substr(49, 10) : std::string("no line");
  };
  const RefusedInput cases[] = {
      {"MantMain CLIENTES,1", customer + "Enter\nBackspace\ntype 7\nTab\nCtrl+End\nEsc\n", "Descuento hasta 50",
       discount, " 7.00"},
      {"MantMain CLIENTES,1", customer + "Esc\ntype 8\nCtrl+End\nEsc\n", "Descuento hasta 50", discount, " 8.00"},
      {"MantMovs PEDIDOS,3",
       "type 000002\nEnter\nTab\ntype 000002\nEnter\ntype BRO-10\nTab\nTab\ntype 0\nTab\ndump\n"
       "Esc\ntype 2\nTab\nTab\nPgDn\nEnter\nEsc\n",
       "Cantidad mayor que 0", quantity, "000002  1      2.00"},
  };
  for (const RefusedInput& c : cases) ExpectRefusedThenStored(c);
}

TEST_F(MaintenanceE2E, InputTheFieldCannotHoldIsRefusedByName) {
  // What a field's type cannot hold is refused with its label and the text
  // typed, the focus staying there; the correction is what is stored, and
  // nothing is stored in a changed form.
  const std::string customer = "type 000002\nEnter\nTab\nTab\nTab\nTab\nTab\n";   // on Dto %
  const auto customer_at = [this](size_t at, size_t len) { return Customers().at(1).substr(at, len); };
  const RefusedInput cases[] = {
      {"MantMain CLIENTES,1", customer + "type abc\nTab\ndump\nEnter\ntype 7\nCtrl+End\nEsc\n",
       "no valido en Dto %: abc", [&] { return customer_at(110, 5); }, " 7.00"},
      {"MantMain ARTICULOS,2", "type TOR-M6\nEnter\nTab\nTab\ntype 12x5\nTab\ndump\nEnter\ntype 12,5\nCtrl+End\nEsc\n",
       "no valido en Precio: 12x5", [this] { return Articles().at(0).substr(44, 10); }, "     12.50"},
      // A date that does not exist; then one typed with its four-digit year
      // into the eight-character field, read as typed.
      {"MantMain CLIENTES,1", customer + "Tab\ntype 321326\nCtrl+End\ndump\nEnter\ntype 15/03/2024\nCtrl+End\nEsc\n",
       "no valido en Alta: 321326", [&] { return customer_at(kAltaAt, 8); }, "20240315"},
      // Letters in the numeric code: not a search for the code shown before.
      {"MantMain CLIENTES,1", "type 000003\nEnter\nEsc\ntype abc\nEnter\ndump\nEnter\nEsc\nEsc\n",
       "no valido en Codigo: abc", [this] { return std::to_string(Customers().size()); }, "4"},
      // Values typed under an empty code are not dropped by the save.
      {"MantMain CLIENTES,1", "Tab\ntype Sin codigo\nCtrl+End\ndump\nEnter\nEsc\nEnter\nEsc\n", "Clave incorrecta",
       [this] { return std::to_string(Customers().size()); }, "4"},
  };
  for (const RefusedInput& c : cases) ExpectRefusedThenStored(c);
}

TEST_F(MaintenanceE2E, TheDateShownIsTheDateStored) {
  // An empty date shows today's date; a record written from the window
  // holds that date, not a blank one: a new customer, an edited one whose
  // date was empty, and a new order's header and line.
  const std::time_t now = std::time(nullptr);
  char today[16];
  char shown[16];
  ASSERT_NE(std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now)), 0u);
  ASSERT_NE(std::strftime(shown, sizeof shown, "Alta: %d-%m-%y", std::localtime(&now)), 0u);
  const auto alta = [this](size_t customer) { return Customers().at(customer).substr(kAltaAt, 8); };
  const auto order_dates = [this] {
    std::string dates;
    for (const std::string& line : Records(Data("linped"), kLineLen)) {
      if (line.substr(0, 6) == "000002") dates += line.substr(86, 8) + ";";
    }
    return dates;
  };
  struct Case {
    const char* action;
    const char* keys;
    std::function<std::string()> stored;
    std::string expected;
  };
  const Case cases[] = {
      {"MantMain CLIENTES,1", "type 000007\nEnter\ntype Nuevo\ndump\nCtrl+End\nEsc\n", [&] { return alta(4); }, today},
      {"MantMain CLIENTES,1", "type 000003\nEnter\ntype Talleres Moncayo SL\ndump\nCtrl+End\nEsc\nEsc\n",
       [&] { return alta(2); }, today},
      {"MantMovs PEDIDOS,3",
       "type 000002\nEnter\ndump\nTab\ntype 000002\nEnter\ntype BRO-10\nTab\nTab\ntype 2\nTab\nTab\nPgDn\nEnter\nEsc\n",
       order_dates, std::string(today) + ";" + today + ";"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run(c.action, c.keys);
    EXPECT_EQ(r.exit_code, 0) << c.keys << "\n" << r.screen;
    const std::vector<std::string> d = Dumps(r.screen);
    ASSERT_GE(d.size(), 1u) << r.screen;
    EXPECT_TRUE(Has(d[0], shown + 6)) << d[0];   // the date as the window shows it
    EXPECT_EQ(c.stored(), c.expected) << c.keys;
  }
}

TEST_F(MaintenanceE2E, ANarrowWindowShowsItsSaveButtonReadably) {
  // At 30 columns the buttons are "/ / /,<<,<,>,>>,?,[x],X"; a caption that
  // fills its button is drawn without brackets around it.
  std::string ppn = run_.ReadFile("korma/CLIENTES.PPN");
  const size_t at = ppn.find("SCREENSIZE$=\"60,10\"");
  ASSERT_NE(at, std::string::npos);
  ppn.replace(at, 20, "SCREENSIZE$=\"30,10\"");
  run_.WriteFile("korma/CLIENTES.PPN", ppn);
  const RunResult r = Run("MantMain CLIENTES,1", "dump\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 1u) << r.screen;
  EXPECT_TRUE(Has(d[0], "[>][>>[?][x][X]")) << d[0];
  EXPECT_FALSE(Has(d[0], "[[]")) << d[0];
}

TEST_F(MaintenanceE2E, OrderLinesMoveStockAndBalance) {
  // Articles 1 TOR-M6, 3 BRO-10 and 5 CIN-5M; customer 2 owes nothing.
  EXPECT_EQ(Stock(0), "   4900.00");
  EXPECT_EQ(Stock(2), "     40.00");
  EXPECT_EQ(Stock(4), "     25.00");
  EXPECT_EQ(Balance(1), std::string(12, ' '));

  RunResult r = Run("MantMovs PEDIDOS,3",
                    // The header: a new number and the customer.
                    "type 000002\nEnter\nTab\ntype 000002\nEnter\n"
                    // Three lines; Tab after the price goes on to the next line.
                    "type TOR-M6\nTab\nTab\ntype 10\nTab\nTab\n"
                    "type BRO-10\nTab\nTab\ntype 2\nTab\nTab\n"
                    "type CIN-5M\nTab\nTab\ntype 1\nTab\nTab\ndump\n"
                    // PgDn on the empty fourth line: the summary; Enter writes.
                    "PgDn\ndump\nEnter\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 2u) << r.screen;
  EXPECT_TRUE(Has(d[0], "4 / 3")) << d[0];
  EXPECT_TRUE(Has(d[1], "17,25")) << d[1];

  EXPECT_EQ(Stock(0), "   4890.00");
  EXPECT_EQ(Stock(2), "     38.00");
  EXPECT_EQ(Stock(4), "     24.00");
  EXPECT_EQ(Balance(1), "       17.25");
  const std::vector<std::string> lines = Records(Data("linped"), kLineLen);
  ASSERT_EQ(lines.size(), 7u);   // the sample order's three records, then these four
  EXPECT_EQ(lines[3].substr(0, 9), "000002   ");
  EXPECT_EQ(lines[4].substr(0, 19), "000002  1TOR-M6    ");
  EXPECT_EQ(lines[6].substr(0, 19), "000002  3CIN-5M    ");

  // The sample order read back and its first line changed from 100 to 50:
  // the old quantities come out, the new ones go in.
  r = Run("MantMovs PEDIDOS,3",
          "type 000001\nEnter\nPgDn\nTab\nTab\ntype 50\nTab\nPgDn\nPgDn\nPgDn\nPgDn\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(Stock(0), "   4940.00");
  EXPECT_EQ(Balance(0), "       12.50");

  // Deleting the new order gives everything back.
  r = Run("MantMovs PEDIDOS,3", "type 000002\nEnter\nF8\nEnter\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(Stock(0), "   4950.00");
  EXPECT_EQ(Stock(2), "     40.00");
  EXPECT_EQ(Stock(4), "     25.00");
  EXPECT_EQ(Balance(1), "        0.00");
  for (size_t i = 3; i < 7; ++i) EXPECT_EQ(Records(Data("linped"), kLineLen)[i][0], kDeleted) << i;
}

TEST_F(MaintenanceE2E, OrderFoundThroughTheFieldsDialog) {
  // F6 in the header opens the fields dialog over the window; the order
  // found is shown for editing once it closes.
  const RunResult r = Run("MantMovs PEDIDOS,3", "F6\ndump\ntype 000001\nCtrl+End\ndump\nEsc\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 2u) << r.screen;
  EXPECT_TRUE(Has(d[0], "NUMERO:")) << d[0];
  EXPECT_TRUE(Has(d[1], "Pedido: 000001")) << d[1];
  EXPECT_TRUE(Has(d[1], "Cliente: 000001")) << d[1];
  EXPECT_TRUE(Has(d[1], "Edicion")) << d[1];
}

TEST_F(MaintenanceE2E, EscapeInAnOrderGoesBackToItsNumberReadyToBeTypedOver) {
  RunResult r = Run("MantMovs PEDIDOS,3", "type 000001\nEnter\nEsc\ntype 000009\ndump\nEsc\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 1u) << r.screen;
  EXPECT_TRUE(Has(d[0], "Pedido: 000009")) << d[0];
  EXPECT_TRUE(Has(d[0], "Busqueda")) << d[0];
}

}  // namespace
}  // namespace gestor::e2e
