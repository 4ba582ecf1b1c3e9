// The ways to the database a shop chain uses: a pooler in transaction mode,
// TLS with the server's name checked, and a standby that takes over.
#include <string>

#include "data/data_file.h"
#include "data/sql_link.h"
#include "data/sql_store.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "sql_fixture.h"

namespace gestor {
namespace {

// The names of the articles, in key order.
std::string Names(PgSession& db) { return db.Query("SELECT string_agg(trim(name), ',' ORDER BY code) FROM arts"); }

TEST_F(SqlFileTest, ThroughAPoolerInTransactionModeNothingReliesOnTheSession) {
  const std::string bouncer = cluster_->bouncer_dir();
  if (bouncer.empty()) GTEST_SKIP() << "pgbouncer is not installed";
  SqlTarget pooled = database_->Target();
  pooled.host = bouncer;
  ASSERT_EQ(SqlConnect(pooled), kOk);
  // The pool has one server session per database, shared with the other
  // terminal, which wipes its state between every two steps of this run.
  PgSession other(bouncer, database_->name(), true);
  ASSERT_TRUE(other.ok());
  auto wipe = [&] { ASSERT_EQ(other.Query("DISCARD ALL"), ""); };

  ASSERT_EQ(FileOpen(kArts, kOpenLocked), kOk);
  wipe();
  ASSERT_EQ(Put("1", "Anilla"), kOk);
  wipe();
  ASSERT_EQ(SqlBegin(), kOk);
  ASSERT_EQ(Put("2", "Cuerda"), kOk);
  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  ASSERT_EQ(SetField(kArts, 2, "Arandela"), kOk);
  ASSERT_EQ(FileUpdate(kArts), kOk);
  ASSERT_EQ(SqlEnd(kOk), kOk);
  wipe();
  EXPECT_EQ(Names(other), "Arandela,Cuerda");
  // The locked opening still keeps others out.
  EXPECT_EQ(other.Query("SELECT count(*) FROM gestor_locks WHERE name = 'arts'"), "1");
  // A save of another terminal in between is still seen at save.
  ASSERT_EQ(FileFind(kArts, 1, "2", 0), kStatusFound);
  ASSERT_EQ(other.Query("UPDATE arts SET name = 'Soga      ' WHERE code = '2     '"), "");
  ASSERT_EQ(SetField(kArts, 2, "Cable"), kOk);
  EXPECT_EQ(FileUpdate(kArts), kErrPermission);
  EXPECT_TRUE(FileChangedElsewhere(kArts));
  ASSERT_EQ(FileClose(kArts), kOk);
  EXPECT_EQ(other.Query("SELECT count(*) FROM gestor_locks"), "0");
}

// The articles fixture with no connection yet: the test makes its own
// cluster and connects to it.
using SqlOwnClusterTest = DataFileTest;

TEST_F(SqlOwnClusterTest, TheServersNameIsCheckedAgainstItsCertificate) {
  OwnCluster tls("tls");
  if (tls.dir().empty()) GTEST_SKIP() << tls.skip_reason();
  auto target = [&](const std::string& name) {
    SqlTarget t;
    t.host = "host=" + name + " hostaddr=127.0.0.1 port=" + tls.port() + " sslmode=verify-full sslrootcert=" +
             tls.dir() + "/ca.crt";
    t.database = PgCluster::kDatabase;
    t.user = PgCluster::kUser;
    return t;
  };
  ASSERT_EQ(SqlConnect(target("localhost")), kOk);
  SqlResult r;
  ASSERT_EQ(SqlRun("SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()", {}, &r), kOk);
  EXPECT_EQ(r.Value(0, 0), "true");
  SqlDisconnect();

  IncidentClear();
  EXPECT_EQ(SqlConnect(target("till-7.example")), kErrSql);
  StackFrame frame;
  EXPECT_NE(IncidentText().str().find("does not match host name \"till-7.example\""), std::string::npos)
      << IncidentText().str();
  EXPECT_FALSE(SqlActive());
}

TEST_F(SqlOwnClusterTest, AfterTheStandbyTakesOverTheNextSaveGoesThereAndNothingIsLost) {
  OwnCluster pair("standby");
  if (pair.dir().empty()) GTEST_SKIP() << pair.skip_reason();
  SqlTarget t;
  t.host = "host=" + pair.dir() + "," + pair.dir() + "/standby target_session_attrs=read-write";
  t.database = PgCluster::kDatabase;
  t.user = PgCluster::kUser;
  ASSERT_EQ(SqlConnect(t), kOk);
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  ASSERT_EQ(Put("1", "Anilla"), kOk);
  ASSERT_EQ(SqlBegin(), kOk);
  ASSERT_EQ(Put("2", "Cuerda"), kOk);
  ASSERT_EQ(SqlEnd(kOk), kOk);

  ASSERT_TRUE(pair.Promote());
  // The next save: begun on the lost connection, made again on the new
  // primary.
  ASSERT_EQ(SqlBegin(), kOk) << IncidentText().str();
  EXPECT_EQ(Put("3", "Dado"), kOk);
  EXPECT_EQ(SqlEnd(kOk), kOk);
  PgSession promoted(pair.dir() + "/standby", PgCluster::kDatabase);
  EXPECT_EQ(promoted.Query("SELECT pg_is_in_recovery()"), "f");
  EXPECT_EQ(Names(promoted), "Anilla,Cuerda,Dado");
}

}  // namespace
}  // namespace gestor
