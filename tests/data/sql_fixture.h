// SQL mode in unit tests: the articles fixture connected to the test
// program's cluster with an empty schema, and a second connection that
// plays another terminal.
#pragma once

#include <libpq-fe.h>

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

// A plain libpq connection to the cluster: the other terminal.
class OtherTerminal {
 public:
  explicit OtherTerminal(const PgCluster& c) {
    const std::string info = "host=" + c.socket_dir() + " dbname=" + PgCluster::kDatabase + " user=" +
                             PgCluster::kUser + " client_encoding=LATIN1";
    conn_ = PQconnectdb(info.c_str());
  }
  ~OtherTerminal() { PQfinish(conn_); }
  bool ok() const { return PQstatus(conn_) == CONNECTION_OK; }
  // The first value of the first row, "" when none; "ERROR" when it failed.
  std::string Query(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    const ExecStatusType s = PQresultStatus(r);
    std::string out = s == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0)
                      : (s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK) ? ""
                                                                         : "ERROR";
    PQclear(r);
    return out;
  }

 private:
  PGconn* conn_ = nullptr;
};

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
