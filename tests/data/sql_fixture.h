// SQL mode in unit tests: the articles fixture connected to a database of
// its own on the test run's cluster (tests of one run go on side by side),
// and a second connection that plays another terminal.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>

#include "data/sql_link.h"
#include "data_file_fixture.h"
#include "pg_cluster.h"

namespace gestor {

// Another terminal: a plain connection of its own.
using OtherTerminal = PgSession;

// A fresh database for one test, dropped with it.
class TestDatabase {
 public:
  explicit TestDatabase(const PgCluster& c) : cluster_(c), name_("gt_" + std::to_string(getpid())) {
    PgSession admin(c);
    admin.Query("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    ok_ = admin.Query("CREATE DATABASE " + name_) != "ERROR";
  }
  ~TestDatabase() { PgSession(cluster_).Query("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  SqlTarget Target() const {
    SqlTarget t;
    t.host = cluster_.socket_dir();
    t.database = name_;
    t.user = PgCluster::kUser;
    return t;
  }

 private:
  const PgCluster& cluster_;
  std::string name_;
  bool ok_ = false;
};

// The two record stores a table of tests runs on.
enum class Store { kFiles, kDatabase };

inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::kFiles ? "Files" : "Database";
}

// For kDatabase: a database of its own and the connection to it (skips
// without a server). Call after the dictionary is loaded; DataDone closes the
// connection, then reset `database`.
inline void UseStore(Store store, std::unique_ptr<TestDatabase>* database) {
  if (store == Store::kFiles) return;
  PgCluster* c = PgCluster::Get();
  if (c == nullptr) GTEST_SKIP() << PgCluster::SkipReason();
  *database = std::make_unique<TestDatabase>(*c);
  ASSERT_TRUE((*database)->ok());
  ASSERT_EQ(SqlConnect((*database)->Target()), kOk);
}

// The articles fixture on a database of its own, or skipped without a
// server (`database_` then stays null).
class SqlFileTest : public DataFileTest {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    cluster_ = PgCluster::Get();
    if (cluster_ == nullptr) GTEST_SKIP() << PgCluster::SkipReason();
    database_ = std::make_unique<TestDatabase>(*cluster_);
    ASSERT_TRUE(database_->ok());
    ASSERT_EQ(SqlConnect(database_->Target()), kOk);
  }
  void TearDown() override {
    DataFileTest::TearDown();   // closes the files and the connection
    database_.reset();
  }
  PgCluster* cluster_ = nullptr;
  std::unique_ptr<TestDatabase> database_;
};

}  // namespace gestor
