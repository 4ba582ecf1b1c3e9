// The default application in SQL mode: two runs of the real binary on one
// database. One inserts and the other finds; both edit one record and the
// second to save is told it is in use; a run killed while it saves a
// document leaves the whole document or none of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_gestor.h"
#include "pg_cluster.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

class SqlModeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    cluster_ = PgCluster::Get();
    if (cluster_ == nullptr) GTEST_SKIP() << PgCluster::SkipReason();
    database_ = "korma_e2e_" + std::to_string(getpid());
    PgSession admin(*cluster_);
    ASSERT_TRUE(admin.ok());
    admin.Query("DROP DATABASE IF EXISTS " + database_);
    ASSERT_EQ(admin.Query("CREATE DATABASE " + database_), "");
    run_.CopyKorma();
    // A first start writes the sample data, into the database, and ends.
    const RunResult seeded = run_.Run(Args("PrcExec X"));
    ASSERT_EQ(seeded.exit_code, 0) << seeded.err << seeded.screen;
    db_ = std::make_unique<PgSession>(*cluster_, database_);
    ASSERT_EQ(Query("SELECT count(*) FROM clientes"), "4");
    // Nothing of the data went to the device.
    EXPECT_FALSE(fs::exists(run_.root() + "/My Documents/clientes.FD"));
  }
  void TearDown() override {
    db_.reset();
    if (cluster_ != nullptr) PgSession(*cluster_).Query("DROP DATABASE IF EXISTS " + database_);
  }

  std::vector<std::string> Args(const std::string& action) const {
    return {"/DPATH:'korma'", "/HOST:'" + cluster_->socket_dir() + "'", "/DATABASE:" + database_,
            "/USER:" + std::string(PgCluster::kUser), "/RUN:'" + action + "'"};
  }
  std::string Query(const std::string& sql) { return db_->Query(sql); }
  std::string Flag(const std::string& name) const { return run_.dir() + "/" + name; }
  void Touch(const std::string& name) const { std::ofstream(Flag(name)) << "go"; }

  // Waits (bounded) until a running gestor has written `dumps` screen dumps
  // to `screen`.
  static bool WaitForDumps(const std::string& screen, size_t dumps) {
    for (int i = 0; i < 1500; i++) {
      std::ifstream in(screen);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      size_t n = 0;
      for (size_t at = 0; (at = text.find("----\n", at)) != std::string::npos; at += 5) n++;
      if (n >= dumps) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  PgCluster* cluster_ = nullptr;
  std::string database_;
  std::unique_ptr<PgSession> db_;
  GestorRun run_;
};

TEST_F(SqlModeE2E, OneRunInsertsAndTheOtherFindsIt) {
  RunResult a = run_.Run(Args("MantMain CLIENTES,1"),
                         "type 000005\nEnter\ntype Pinturas Arag\nTab\ntype B55555555\nCtrl+End\ndump\nEsc\n");
  EXPECT_EQ(a.exit_code, 0) << a.err << a.screen;
  EXPECT_TRUE(Has(a.screen, "Modificaci")) << a.screen;
  EXPECT_EQ(Query("SELECT nombre || '|' || nif FROM clientes WHERE codigo = '000005'"),
            "Pinturas Arag                 |B55555555   ");

  GestorRun other;   // another device, the same database
  other.CopyKorma();
  RunResult b = other.Run(Args("MantMain CLIENTES,1"), "type 000005\nEnter\ndump\nEsc\n");
  EXPECT_EQ(b.exit_code, 0) << b.err << b.screen;
  EXPECT_TRUE(Has(b.screen, "Pinturas Arag")) << b.screen;
}

TEST_F(SqlModeE2E, ThePasswordOpensTheDatabaseAndIsWrittenNowhere) {
  // The cluster's user "clerk" must give its password.
  ASSERT_EQ(Query("GRANT ALL ON ALL TABLES IN SCHEMA public TO clerk"), "");
  ASSERT_EQ(Query("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO clerk"), "");
  std::vector<std::string> args = Args("MantMain CLIENTES,1");
  args[3] = "/USER:clerk";
  auto written_nowhere = [&](const RunResult& r, const std::string& secret) {
    EXPECT_FALSE(Has(r.screen + r.out + r.err, secret));
    for (const auto& e : fs::recursive_directory_iterator(run_.dir())) {
      if (!e.is_regular_file() || e.path().filename() == "keys.txt") continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_FALSE(Has(bytes, secret)) << e.path();
    }
  };

  args.push_back("/PASSW:wrong-secret");
  RunResult r = run_.Run(args, "dump\n");
  EXPECT_EQ(r.exit_code, 162) << r.screen;
  EXPECT_TRUE(Has(r.screen, "password authentication failed")) << r.screen;
  written_nowhere(r, "wrong-secret");

  args.back() = "/PASSW:clerk-pw";
  r = run_.Run(args, "type 000001\nEnter\ndump\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err << r.screen;
  EXPECT_TRUE(Has(r.screen, "Ferreteria Lopez")) << r.screen;
  written_nowhere(r, "clerk-pw");
}

TEST_F(SqlModeE2E, ALockTimeoutThatIsNoNumberOfMillisecondsIsRefused) {
  for (const char* wait : {"2s", "0", "600001", "-5"}) {
    const RunResult r = run_.Run(Args("MantMain CLIENTES,1"), "dump\n", {{"GESTOR_LOCK_TIMEOUT", wait}});
    EXPECT_EQ(r.exit_code, 158) << wait;
    EXPECT_TRUE(Has(r.err, "GESTOR_LOCK_TIMEOUT must be a number of milliseconds")) << r.err;
  }
  EXPECT_EQ(run_.Run(Args("MantMain CLIENTES,1"), "Esc\n", {{"GESTOR_LOCK_TIMEOUT", "250"}}).exit_code, 0);
}

TEST_F(SqlModeE2E, FilesCopiedIntoTheDatabaseAndBack) {
  // A device that kept its data in files, with a customer of its own.
  GestorRun device;
  device.CopyKorma();
  ASSERT_EQ(device.Run({"/DPATH:'korma'", "/RUN:'PrcExec X'"}).exit_code, 0);
  RunResult r = device.Run({"/DPATH:'korma'", "/RUN:'MantMain CLIENTES,1'"},
                           "type 000009\nEnter\ntype Solo en ficheros\nTab\nCtrl+End\nEsc\n");
  ASSERT_EQ(r.exit_code, 0) << r.screen;

  // Its files into the database, from Utilidades in the menu: each file's
  // count.
  std::vector<std::string> args = Args("");
  args.pop_back();   // the start menu
  r = device.Run(args, "Down\nDown\nDown\nEnter\nDown\nEnter\ndump\nEnter\nEsc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err << r.screen;
  EXPECT_TRUE(Has(r.screen, "clientes: 5")) << r.screen;
  EXPECT_EQ(Query("SELECT count(*) FROM clientes"), "5");
  EXPECT_EQ(Query("SELECT trim(nombre) FROM clientes WHERE codigo = '000009'"), "Solo en ficheros");

  // And back into the files of another device, which then works without
  // the database.
  GestorRun other;
  other.CopyKorma();
  r = other.Run(Args("FileTrans FROMDB"), "dump\n");
  EXPECT_EQ(r.exit_code, 0) << r.err << r.screen;
  r = other.Run({"/DPATH:'korma'", "/RUN:'MantMain CLIENTES,1'"}, "type 000009\nEnter\ndump\nEsc\n");
  EXPECT_TRUE(Has(r.screen, "Solo en ficheros")) << r.screen;
  EXPECT_EQ(other.ReadFile("root/My Documents/clientes.FD").size(), 5u * 135);
}

TEST_F(SqlModeE2E, AReportPrintsTheSameFromTheDatabaseAsFromFiles) {
  // Clientes > Clientes por nombre, all of them, on the same sample data.
  const std::string keys = "Enter\nDown\nDown\nEnter\nEnter\nEnter\nEsc\n";
  GestorRun files;
  files.CopyKorma();
  ASSERT_EQ(files.Run({"/DPATH:'korma'", "/RUN:'PrcExec X'"}).exit_code, 0);
  ASSERT_EQ(files.Run({"/DPATH:'korma'"}, keys).exit_code, 0);
  std::vector<std::string> args = Args("");
  args.pop_back();   // the start menu, as a user sees it
  const RunResult r = run_.Run(args, keys);
  EXPECT_EQ(r.exit_code, 0) << r.err << r.screen;
  const std::string printed = files.ReadFile("root/My Documents/clientes.txt");
  EXPECT_TRUE(Has(printed, "Talleres Moncayo")) << printed;
  EXPECT_EQ(run_.ReadFile("root/My Documents/clientes.txt"), printed);
}

TEST_F(SqlModeE2E, TheSecondToSaveOneRecordIsToldAndChoosesToReadItAgainOrNot) {
  // A reads customer 3 and edits it, then waits; B changes and saves the
  // same customer; then A saves, is told, and answers.
  struct Case {
    const char* answer;
    bool read_again;
  };
  for (const Case& c : {Case{"Right\nEnter", false}, Case{"Enter", true}}) {
    SCOPED_TRACE(c.answer);
    GestorRun a_run;
    a_run.CopyKorma();
    const std::string go = a_run.dir() + "/go";
    const int a = a_run.Start(Args("MantMain CLIENTES,1"),
                              "type 000003\nEnter\ntype Cambio de A\nTab\ndump\nwait " + go +
                                  "\nCtrl+End\ndump\n" + c.answer + "\ndump\nEsc\ndump\nEnter\ndump\nEsc\n");
    ASSERT_GT(a, 0);
    ASSERT_TRUE(WaitForDumps(a_run.dir() + "/screen.txt", 1));
    RunResult b = run_.Run(Args("MantMain CLIENTES,1"),
                           std::string("type 000003\nEnter\ntype Cambio de B") + (c.read_again ? "2" : "1") + "\nTab\nCtrl+End\nEsc\n");
    EXPECT_EQ(b.exit_code, 0) << b.err << b.screen;
    const std::string theirs = std::string("Cambio de B") + (c.read_again ? "2" : "1");
    EXPECT_EQ(Query("SELECT trim(nombre) FROM clientes WHERE codigo = '000003'"), theirs);
    std::ofstream(go) << "go";
    RunResult ra = a_run.Wait(a);
    EXPECT_EQ(ra.exit_code, 0) << ra.err << ra.screen;
    const std::vector<std::string> d = Dumps(ra.screen);
    ASSERT_GE(d.size(), 4u) << ra.screen;
    // Told that another user changed it and nothing was stored, and asked.
    EXPECT_TRUE(Has(d[1], "Otro usuario ha cambiado este registro")) << d[1];
    EXPECT_TRUE(Has(d[1], "Leerlo de nuevo")) << d[1];
    if (c.read_again) {
      // What now stands is shown, to be edited from there.
      EXPECT_TRUE(Has(d[2], theirs)) << d[2];
      EXPECT_FALSE(Has(d[2], "Cambio de A")) << d[2];
    } else {
      // A's values stay to be edited, not shown as if saved; leaving them
      // is asked first.
      EXPECT_TRUE(Has(d[2], "Cambio de A___")) << d[2];
      EXPECT_TRUE(Has(d[2], "Edicion")) << d[2];
      EXPECT_TRUE(Has(d[3], "Posible perdida de datos")) << d[3];
    }
    // B's change stands either way.
    EXPECT_EQ(Query("SELECT trim(nombre) FROM clientes WHERE codigo = '000003'"), theirs);
  }
}

TEST_F(SqlModeE2E, ARunKilledWhileSavingADocumentLeavesItWholeOrNotAtAll) {
  // Each order takes 10 of TOR-M6 and adds 17.25 to customer 2's balance.
  const int trials = 6;
  for (int i = 0; i < trials; i++) {
    const std::string order = "00000" + std::to_string(i + 2);
    const std::string go = "go" + std::to_string(i);
    const int pid = run_.Start(Args("MantMovs PEDIDOS,3"),
                               "type " + order + "\nEnter\nTab\ntype 000002\nEnter\n"
                               "type TOR-M6\nTab\nTab\ntype 10\nTab\nTab\n"
                               "type BRO-10\nTab\nTab\ntype 2\nTab\nTab\n"
                               "type CIN-5M\nTab\nTab\ntype 1\nTab\nTab\n"
                               "PgDn\ndump\nwait " + Flag(go) + "\nEnter\nEsc\n");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForDumps(run_.dir() + "/screen.txt", 1)) << i;
    Touch(go);
    // From at once to well after the save, so that some kills land in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(i * i * 8));
    kill(pid, SIGKILL);
    run_.Wait(pid);
  }
  // Every order is whole: its header record and its three lines.
  const int orders = std::stoi(Query("SELECT count(DISTINCT numero) FROM linped WHERE numero <> '000001'"));
  EXPECT_EQ(Query("SELECT count(*) FROM linped WHERE numero <> '000001'"), std::to_string(orders * 4));
  EXPECT_EQ(Query("SELECT trim(stock) FROM articulos WHERE trim(ref) = 'TOR-M6'"),
            std::to_string(4900 - 10 * orders) + ".00");
  const std::string balance = Query("SELECT trim(saldo) FROM clientes WHERE codigo = '000002'");
  char owed[32];
  std::snprintf(owed, sizeof owed, "%d.%02d", orders * 1725 / 100, orders * 1725 % 100);
  if (orders == 0) {
    EXPECT_TRUE(balance.empty() || balance == "0.00") << balance;
  } else {
    EXPECT_EQ(balance, owed) << orders << " orders";
  }
}

}  // namespace
}  // namespace gestor::e2e
