// The record store of SQL mode against libpq itself: the same records
// (record_set.h) in a table of a throwaway PostgreSQL cluster
// (tests/pg_cluster.sh, socket only), worked on through the engine's record
// operations, and by the same statements sent directly with libpq, one at a
// time as the engine sends them: with their text each time (no statement
// outlives a transaction, for poolers), each write in a transaction of its
// own that sets the lock timeout (no transaction around the bulk work on
// either side). The ratio is what the engine's bookkeeping costs on top of
// the statements it needs.
#include <libpq-fe.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench.h"
#include "engine_records.h"
#include "engine_session.h"
#include "data/sql_link.h"
#include "harness.h"
#include "sql_cluster.h"
#include "record_set.h"

namespace gestor::bench {
namespace {

constexpr uint32_t kFinds = 10000;
constexpr char kUser[] = "gestor";
constexpr char kDatabase[] = "postgres";

// The statements the engine sends for this file, written out for the peer.
constexpr char kBegin[] = "BEGIN; SET LOCAL lock_timeout = '3000ms'; SET LOCAL client_min_messages = warning";
constexpr char kCommit[] = "COMMIT";
constexpr char kInsert[] =
    "INSERT INTO recs (code, name, city, amount) VALUES ($1, $2, $3, $4) RETURNING rec, xmin";
constexpr char kAfter1[] =
    "SELECT rec, xmin, code, name, city, amount FROM recs WHERE (code, rec) > ($1::text COLLATE \"C\", "
    "$2::bigint) ORDER BY code, rec LIMIT $3";
constexpr char kAfter2[] =
    "SELECT rec, xmin, code, name, city, amount FROM recs WHERE (name, rec) > ($1::text COLLATE \"C\", "
    "$2::bigint) ORDER BY name, rec LIMIT $3";
constexpr char kUpdate[] =
    "UPDATE recs SET code = $2, name = $3, city = $4, amount = $5 WHERE rec = $1 AND xmin = $6::xid "
    "RETURNING xmin";
constexpr char kDelete[] = "DELETE FROM recs WHERE rec = $1 AND xmin = $2::xid";

std::string Pad(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// The records' table, through the engine in SQL mode.
class EngineSide : public EngineRecords {
 public:
  EngineSide(const std::string& root, const Cluster& cluster, const RecordSet& set)
      : EngineRecords(set), session_(root) {
    SqlTarget t;
    t.host = cluster.socket();
    t.database = kDatabase;
    t.user = kUser;
    Check(SqlConnect(t) == kOk, "SqlConnect");
  }

  // An empty table whose record numbers start again (made on the first call).
  void Wipe() {
    Open();
    Check(SqlCommand("TRUNCATE recs RESTART IDENTITY") == kOk, "TRUNCATE");
    Close();
  }

 private:
  EngineSession session_;
};

// The same statements through libpq.
class LibpqSide {
 public:
  LibpqSide(const Cluster& cluster, const RecordSet& set) : set_(set) {
    const std::string info = "host=" + cluster.socket() + " dbname=" + kDatabase + " user=" + kUser +
                             " client_encoding=LATIN1 options='-c client_min_messages=warning'";
    conn_ = PQconnectdb(info.c_str());
    Check(PQstatus(conn_) == CONNECTION_OK, "libpq connection");
  }
  ~LibpqSide() { PQfinish(conn_); }

  void Insert(const std::vector<uint32_t>& order) {
    for (uint32_t i : order) {
      Run(kBegin, {});
      Run(kInsert, {Pad(set_.Code(i), 6), Pad(set_.Name(i), 20), Pad(set_.City(i), 10), Pad(set_.Amount(i), 8)});
      // The engine looks for an older record of the same key.
      Run(kAfter1, {Pad(set_.Code(i), 6), "-1", "1"});
      Run(kCommit, {});
    }
  }
  // The row found, as the engine keeps it: rec, version and the four
  // fields.
  std::vector<std::string> Find(uint32_t i) {
    PGresult* r = Exec(kAfter1, {set_.Code(i), "-1", "2"});
    Check(PQntuples(r) > 0, "found " + set_.Code(i));
    std::vector<std::string> row;
    for (int c = 0; c < 6; c++) row.push_back(PQgetvalue(r, 0, c));
    PQclear(r);
    return row;
  }
  void Finds(const std::vector<uint32_t>& which) {
    for (uint32_t i : which) Find(i);
  }
  uint32_t Scan(uint16_t key) {
    const char* sql = key == 1 ? kAfter1 : kAfter2;
    std::string value = " ", rec = "-1";
    uint32_t count = 0;
    for (;;) {
      PGresult* r = Exec(sql, {value, rec, "16"});
      const int rows = PQntuples(r);
      if (rows > 0) {
        value = PQgetvalue(r, rows - 1, key + 1);
        rec = PQgetvalue(r, rows - 1, 0);
      }
      PQclear(r);
      count += static_cast<uint32_t>(rows);
      if (rows < 16) return count;
    }
  }
  void Update(const std::vector<uint32_t>& which) {
    for (uint32_t i : which) {
      const std::vector<std::string> row = Find(i);
      Run(kBegin, {});
      Run(kUpdate, {row[0], row[2], Pad(set_.NewName(i), 20), row[4], row[5], row[1]});
      Run(kCommit, {});
    }
  }
  void Delete(const std::vector<uint32_t>& which) {
    for (uint32_t i : which) {
      const std::vector<std::string> row = Find(i);
      Run(kBegin, {});
      Run(kDelete, {row[0], row[1]});
      // The engine moves on to the record that followed.
      Run(kAfter1, {row[2], row[0], "16"});
      Run(kCommit, {});
    }
  }

 private:
  PGresult* Exec(const char* sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    PGresult* r = params.empty() ? PQexec(conn_, sql)
                                 : PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                                nullptr, nullptr, 0);
    const ExecStatusType s = PQresultStatus(r);
    Check(s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK, std::string(sql) + ": " + PQerrorMessage(conn_));
    return r;
  }
  void Run(const char* sql, const std::vector<std::string>& params) { PQclear(Exec(sql, params)); }

  PGconn* conn_ = nullptr;
  const RecordSet& set_;
};

}  // namespace

void RunSqlBench(const Options& opt) {
  const uint32_t n = opt.records;
  RecordSet set{n};
  const std::string dir = opt.dir + "/sql-" + std::to_string(n);
  FreshFolder(dir);
  Cluster cluster(dir);
  EngineSide eng(dir + "/root", cluster, set);
  eng.Wipe();   // the table, made by the engine, for the peer's statements
  LibpqSide pq(cluster, set);

  std::vector<uint32_t> in_order(n);
  for (uint32_t i = 0; i < n; i++) in_order[i] = i;
  std::vector<uint32_t> finds(kFinds);
  std::mt19937 rng(7);
  for (uint32_t& f : finds) f = static_cast<uint32_t>(rng() % n);
  std::vector<uint32_t> tenth = Shuffled(n, 99);
  tenth.resize(n / 10);
  const std::string tag = " (" + std::to_string(n) + ")";
  auto wipe = [&] { eng.Wipe(); };
  auto fill = [&] {
    eng.Wipe();
    eng.Insert(in_order);
  };

  std::printf("\nSQL mode: %u records of 44 bytes, two keys, on PostgreSQL through a local socket", n);
  PrintHeader("libpq");
  Timing g = Measure(opt.reps, wipe, [&] { eng.Insert(in_order); });
  Timing p = Measure(opt.reps, wipe, [&] { pq.Insert(in_order); });
  PrintRow("insert, key order" + tag, g, p);

  fill();
  g = Measure(opt.reps, nullptr, [&] { eng.Finds(finds); });
  p = Measure(opt.reps, nullptr, [&] { pq.Finds(finds); });
  PrintRow(std::to_string(kFinds) + " random finds by key 1" + tag, g, p);

  for (uint16_t key : {1, 2}) {
    uint32_t seen_g = 0, seen_p = 0;
    g = Measure(opt.reps, nullptr, [&] { seen_g = eng.Scan(key); });
    p = Measure(opt.reps, nullptr, [&] { seen_p = pq.Scan(key); });
    Check(seen_g == n && seen_p == n, "scan saw every record");
    PrintRow("ordered scan by key " + std::to_string(key) + tag, g, p);
  }

  g = Measure(opt.reps, fill, [&] { eng.Update(tenth); });
  p = Measure(opt.reps, fill, [&] { pq.Update(tenth); });
  PrintRow("update 10 %, key 2 changed" + tag, g, p);

  g = Measure(opt.reps, fill, [&] { eng.Delete(tenth); });
  p = Measure(opt.reps, fill, [&] { pq.Delete(tenth); });
  PrintRow("delete 10 %" + tag, g, p);
}

}  // namespace gestor::bench
