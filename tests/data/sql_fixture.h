// SQL mode in unit tests: the articles fixture connected to the test
// program's cluster with an empty schema, and a second connection that
// plays another terminal.
#pragma once

#include <string>

#include "data/sql_link.h"
#include "data_file_fixture.h"
#include "pg_cluster.h"

namespace gestor {

inline SqlTarget ClusterTarget(const PgCluster& c) {
  SqlTarget t;
  t.host = c.socket_dir();
  t.database = PgCluster::kDatabase;
  t.user = PgCluster::kUser;
  return t;
}

// Another terminal: a plain connection of its own.
using OtherTerminal = PgSession;

// Connects the engine to the cluster over an empty public schema.
inline void ConnectClean(const PgCluster& c) {
  ASSERT_EQ(SqlConnect(ClusterTarget(c)), kOk);
  ASSERT_EQ(SqlCommand("DROP SCHEMA IF EXISTS public CASCADE"), kOk);
  ASSERT_EQ(SqlCommand("CREATE SCHEMA public"), kOk);
}

class SqlFileTest : public DataFileTest {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    cluster_ = PgCluster::Get();
    if (cluster_ == nullptr) GTEST_SKIP() << PgCluster::SkipReason();
    ConnectClean(*cluster_);
  }

  PgCluster* cluster_ = nullptr;
};

}  // namespace gestor
