// Many terminals entering orders at once on one database: afterwards the
// stocks and balances agree with the orders, no order is half-written, and
// every save either was stored or was given up as "En uso".
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "order_load.h"
#include "sql_fixture.h"

namespace gestor {
namespace {

class SqlLoadTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ASSERT_EQ(Load(load::Dictionary("\\data")), kOk);
    cluster_ = PgCluster::Get();
    if (cluster_ == nullptr) GTEST_SKIP() << PgCluster::SkipReason();
    database_ = std::make_unique<TestDatabase>(*cluster_);
    ASSERT_TRUE(database_->ok());
  }
  void TearDown() override {
    DataTest::TearDown();
    database_.reset();
  }
  PgCluster* cluster_ = nullptr;
  std::unique_ptr<TestDatabase> database_;
};

TEST_F(SqlLoadTest, TerminalsSavingAtOnceLeaveStocksAndBalancesAsTheOrdersImply) {
  SqlTarget target = database_->Target();
  // Short, so that some saves give up while others hold the rows.
  target.lock_timeout_ms = 200;
  ASSERT_EQ(SqlConnect(target), kOk);
  ASSERT_EQ(load::Prepare(), kOk);
  SqlDisconnect();   // each terminal makes its own

  char folder[] = "/tmp/gestor-load-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::vector<load::Tally> tallies = load::Run(target, 8, 3.0, folder);
  std::filesystem::remove_all(folder);

  long saved = 0;
  for (const load::Tally& t : tallies) {
    EXPECT_EQ(t.failed, 0) << t.first_failure;
    saved += t.orders;
  }
  EXPECT_GT(saved, 0);
  PgSession db(*cluster_, database_->name());
  EXPECT_EQ(db.Query(load::ConsistencyQuery(saved)), "ok");
}

}  // namespace
}  // namespace gestor
