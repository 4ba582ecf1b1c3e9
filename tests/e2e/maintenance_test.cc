// Record maintenance in the real binary on the default application: the
// customers' window finds, corrects, inserts and deletes records, and the
// orders' document windows write lines whose relational update moves the
// articles' stock and the customers' balance. The sample data the
// application writes on its first start is the starting point; the data
// files are compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

constexpr size_t kCustomerLen = 135;   // CODIGO 6 ... SALDO 12
constexpr size_t kPhoneAt = 98;        // TELEFONO, 12 wide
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

  // Only the digits of the phone that changed were written.
  const std::string after = Data("clientes");
  ASSERT_EQ(after.size(), before.size());
  std::vector<size_t> changed;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) changed.push_back(i);
  }
  const size_t at = kCustomerLen + kPhoneAt;   // the second record
  EXPECT_EQ(changed, (std::vector<size_t>{at + 3, at + 4, at + 5, at + 6, at + 7, at + 8}));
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
