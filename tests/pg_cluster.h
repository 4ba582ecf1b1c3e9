// The throwaway PostgreSQL cluster of the tests of SQL mode
// (tests/pg_cluster.sh): under ctest one for the whole run, started and
// stopped by the fixture tests around it; a test program run by hand starts
// its own on first use and stops it when it ends, failed tests or not.
// Without the server's programs PgCluster::Get() is null and the tests that
// need it skip, saying why.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace gestor {

class PgCluster {
 public:
  // The running cluster, or null (with the reason in SkipReason()).
  static PgCluster* Get() {
    static bool tried = false;
    if (!tried) {
      tried = true;
      auto c = std::unique_ptr<PgCluster>(new PgCluster());
      if (c->Attach()) {
        instance() = std::move(c);
        ::testing::AddGlobalTestEnvironment(new Stopper());
        std::atexit([] { instance().reset(); });
      }
    }
    return instance().get();
  }
  static const std::string& SkipReason() { return reason(); }

  ~PgCluster() {
    // A cluster this program started itself goes with it.
    if (!own_state_.empty()) std::system(("sh " + Script() + " stop " + own_state_).c_str());
  }

  // The folder of the server's socket: the HOST of a connection.
  const std::string& socket_dir() const { return dir_; }
  // The socket folder of the pgbouncer in front of it (transaction
  // pooling), empty without one.
  std::string bouncer_dir() const {
    const std::string d = dir_ + "/bouncer";
    return access((d + "/.s.PGSQL.5432").c_str(), F_OK) == 0 ? d : std::string();
  }
  static std::string Script() { return std::string(GESTOR_SOURCE_DIR) + "/tests/pg_cluster.sh"; }
  static constexpr const char* kUser = "gestor";
  static constexpr const char* kDatabase = "postgres";

 private:
  struct Stopper : ::testing::Environment {
    void TearDown() override { instance().reset(); }
  };
  static std::unique_ptr<PgCluster>& instance() {
    static std::unique_ptr<PgCluster> c;
    return c;
  }
  static std::string& reason() {
    static std::string r;
    return r;
  }
  static std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
  }

  // The cluster of the ctest run (GESTOR_PG_STATE names its state file), or
  // one of this program's own.
  bool Attach() {
    std::string state;
    if (const char* shared = std::getenv("GESTOR_PG_STATE"); shared != nullptr && shared[0] != '\0') {
      state = shared;
    } else {
      char tmpl[] = "/tmp/gestor-pg-state-XXXXXX";
      const int fd = mkstemp(tmpl);
      if (fd < 0) {
        reason() = "no temporary file for the cluster's state";
        return false;
      }
      close(fd);
      state = tmpl;
      own_state_ = state;
      if (std::system(("sh " + Script() + " start " + state).c_str()) != 0) {
        reason() = "the test cluster did not start";
        return false;
      }
    }
    dir_ = ReadLine(state);
    if (dir_.empty()) {
      reason() = ReadLine(state + ".skip");
      if (reason().empty()) reason() = "no test cluster (" + state + ")";
      if (!own_state_.empty()) std::remove((state + ".skip").c_str());
      return false;
    }
    return true;
  }

  std::string dir_;
  std::string own_state_;
};

// A cluster of one test's own, of a kind of tests/pg_cluster.sh ("tls": on
// 127.0.0.1 with a throwaway certificate; "standby": a primary and its
// streaming standby), stopped with this object, failed test or not.
// dir() is empty when there is none, with the reason in skip_reason().
class OwnCluster {
 public:
  explicit OwnCluster(const std::string& kind) {
    char tmpl[] = "/tmp/gestor-pg-own-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) {
      skip_ = "no temporary file for the cluster's state";
      return;
    }
    close(fd);
    state_ = tmpl;
    if (std::system(("sh " + PgCluster::Script() + " start " + state_ + " " + kind).c_str()) != 0) {
      skip_ = "the " + kind + " cluster did not start";
      return;
    }
    dir_ = Line(state_);
    if (dir_.empty()) skip_ = Line(state_ + ".skip");
    std::remove((state_ + ".skip").c_str());
  }
  ~OwnCluster() {
    if (!state_.empty()) std::system(("sh " + PgCluster::Script() + " stop " + state_).c_str());
    std::remove(state_.c_str());
  }
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;

  const std::string& dir() const { return dir_; }
  const std::string& skip_reason() const { return skip_; }
  // The TCP port of a "tls" cluster.
  std::string port() const { return Line(dir_ + "/port"); }
  // Stops the primary at once and makes the standby the primary.
  bool Promote() const { return std::system(("sh " + PgCluster::Script() + " promote " + state_).c_str()) == 0; }

 private:
  static std::string Line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
  }
  std::string state_;
  std::string dir_;
  std::string skip_;
};

// A plain libpq connection to a database of the cluster.
class PgSession {
 public:
  explicit PgSession(const PgCluster& c, const std::string& database = PgCluster::kDatabase)
      : PgSession(c.socket_dir(), database) {}
  // On the socket in `host`, or through a pooler (which takes no options).
  PgSession(const std::string& host, const std::string& database, bool pooled = false) {
    const std::string info = "host=" + host + " dbname=" + database + " user=" + PgCluster::kUser +
                             " client_encoding=LATIN1" +
                             (pooled ? "" : " options='-c client_min_messages=warning'");
    conn_ = PQconnectdb(info.c_str());
  }
  ~PgSession() { PQfinish(conn_); }
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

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

}  // namespace gestor
