// Record store against SQLite: the same records, keys and operations on a
// data file of the engine (NAME.FD with its index NAME.DIR) and on an SQLite
// table with one index per key, both on disk in the run's temporary folder.
//
// Record (44 bytes): CODE 6 (key 1), NAME 20 (key 2), CITY 10, AMOUNT 8 with
// two decimals. Codes are 6 base-36 digits of the record's number, so their
// order is the numbers' order; names come from a permutation of the numbers,
// so key-2 order differs from key-1 order. Every timed body opens, works,
// flushes and closes, as an application would; SQLite uses prepared
// statements and one transaction for the bulk work, with its default
// settings (rollback journal, synchronous FULL).
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench.h"
#include "engine_records.h"
#include "engine_session.h"
#include "data/reorganise.h"
#include "harness.h"
#include "record_set.h"

namespace gestor::bench {
namespace {

// Lookups per find pass, and the same list is used for both stores.
constexpr uint32_t kFinds = 100000;

// --- The engine's side -------------------------------------------------------

// The records' file on the device, in the pass's own folder.
class EngineStore : public EngineRecords {
 public:
  // session_ takes the parameter root rather than root_, because members initialise in declaration
  // order and root_ comes after session_.
  EngineStore(const std::string& root, const RecordSet& set) : EngineRecords(set), session_(root), root_(root) {
    FreshFolder(files());
  }

  std::string files() const { return root_ + "/files"; }

  // Any result other than kOk from the data layer ends the run through Check.
  void Reorganise() { Check(gestor::Reorganise(kRecs, nullptr) == kOk, "Reorganise"); }

 private:
  EngineSession session_;
  std::string root_;
};

// --- SQLite's side -----------------------------------------------------------

class SqlStore {
 public:
  // Holds a reference to the set, so the set must outlive the store. Every operation opens and
  // closes the database itself, so db_ is null between operations.
  SqlStore(const std::string& path, const RecordSet& set) : path_(path), set_(set) {}

  void Open() { Check(sqlite3_open(path_.c_str(), &db_) == SQLITE_OK, "sqlite3_open"); }
  void Close() {
    Check(sqlite3_close(db_) == SQLITE_OK, "sqlite3_close");
    db_ = nullptr;
  }
  void Exec(const char* sql) {
    char* err = nullptr;
    Check(sqlite3_exec(db_, sql, nullptr, nullptr, &err) == SQLITE_OK, std::string(sql) + ": " + (err ? err : ""));
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK, sql);
    return st;
  }
  static void Bind(sqlite3_stmt* st, int at, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the temporary strings returned by set_ may
    // go before sqlite3_step runs.
    sqlite3_bind_text(st, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  // Reads the four columns of a row, as the engine reads a whole record.
  static size_t ReadRow(sqlite3_stmt* st) {
    size_t bytes = 0;
    for (int c = 0; c < 4; c++) {
      // Each column is fetched in its text form and its byte count added, so the work matches
      // reading a whole record.
      Keep(sqlite3_column_text(st, c));
      bytes += static_cast<size_t>(sqlite3_column_bytes(st, c));
    }
    return bytes;
  }

  // Removing the file first means every rep starts from an empty database. The indexes exist
  // before the rows, so each insert updates both keys, and a single transaction wraps all the
  // rows.
  void Insert(const std::vector<uint32_t>& order) {
    std::filesystem::remove(path_);
    Open();
    Exec("CREATE TABLE recs(code TEXT, name TEXT, city TEXT, amount TEXT)");
    Exec("CREATE INDEX recs_code ON recs(code)");
    Exec("CREATE INDEX recs_name ON recs(name)");
    Exec("BEGIN");
    sqlite3_stmt* st = Prepare("INSERT INTO recs VALUES(?1, ?2, ?3, ?4)");
    for (uint32_t i : order) {
      Bind(st, 1, set_.Code(i));
      Bind(st, 2, set_.Name(i));
      Bind(st, 3, set_.City(i));
      Bind(st, 4, set_.Amount(i));
      Check(sqlite3_step(st) == SQLITE_DONE, "INSERT");
      // Reset lets the prepared statement run again with the next bindings.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec("COMMIT");
    Close();
  }

  // Every code looked up must exist, because a missing row fails the Check. Repeated indexes are
  // simply looked up again.
  void Finds(const std::vector<uint32_t>& which) {
    Open();
    sqlite3_stmt* st = Prepare("SELECT code, name, city, amount FROM recs WHERE code = ?1");
    for (uint32_t i : which) {
      const std::string code = set_.Code(i);
      Bind(st, 1, code);
      Check(sqlite3_step(st) == SQLITE_ROW, "SELECT " + code);
      ReadRow(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Close();
  }

  uint32_t Scan(uint16_t key) {
    Open();
    // Key 1 orders by code and any other key orders by name. The returned count lets the caller
    // check that every row was seen.
    sqlite3_stmt* st = Prepare(key == 1 ? "SELECT code, name, city, amount FROM recs ORDER BY code"
                                        : "SELECT code, name, city, amount FROM recs ORDER BY name");
    uint32_t count = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ReadRow(st);
      count++;
    }
    sqlite3_finalize(st);
    Close();
    return count;
  }

  void Update(const std::vector<uint32_t>& which) {
    Open();
    Exec("BEGIN");
    sqlite3_stmt* st = Prepare("UPDATE recs SET name = ?1 WHERE code = ?2");
    for (uint32_t i : which) {
      Bind(st, 1, set_.NewName(i));
      Bind(st, 2, set_.Code(i));
      // Exactly one row must change per code. A missing code fails the Check, so each rep must
      // start from a store that still holds the rows.
      Check(sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db_) == 1, "UPDATE");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec("COMMIT");
    Close();
  }

  void Delete(const std::vector<uint32_t>& which) {
    Open();
    Exec("BEGIN");
    sqlite3_stmt* st = Prepare("DELETE FROM recs WHERE code = ?1");
    for (uint32_t i : which) {
      Bind(st, 1, set_.Code(i));
      Check(sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db_) == 1, "DELETE");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec("COMMIT");
    Close();
  }

  void Vacuum() {
    Open();
    Exec("VACUUM");
    Close();
  }

 private:
  std::string path_;
  const RecordSet& set_;
  sqlite3* db_ = nullptr;
};

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

std::string Count(uint32_t n) {
  std::string s = std::to_string(n);
  // Inserts a space every three digits from the right: 1234567 gives "1234 567" at position 4,
  // then "1 234 567" at position 1. A number of three digits or fewer stays as it is.
  for (int at = static_cast<int>(s.size()) - 3; at > 0; at -= 3) s.insert(static_cast<size_t>(at), " ");
  return s;
}

}  // namespace

void RunRecordBench(const Options& opt) {
  const uint32_t n = opt.records;
  const int reps = opt.reps;
  RecordSet set{n};
  const std::string dir = opt.dir + "/records-" + std::to_string(n);
  FreshFolder(dir);
  const std::string g_base = dir + "/engine-base";
  const std::string g_deleted = dir + "/engine-deleted";
  const std::string s_work = dir + "/work.db";
  const std::string s_base = dir + "/base.db";
  const std::string s_deleted = dir + "/deleted.db";

  EngineStore eng(dir + "/root", set);
  SqlStore sql(s_work, set);

  std::vector<uint32_t> in_order(n);
  for (uint32_t i = 0; i < n; i++) in_order[i] = i;
  // Fixed seeds give both stores the same orders on every run.
  const std::vector<uint32_t> random_order = Shuffled(n, 42);
  std::vector<uint32_t> finds(kFinds);
  std::mt19937 rng(7);
  // Indexes may repeat, and n must be above zero for the modulo.
  for (uint32_t& f : finds) f = static_cast<uint32_t>(rng() % n);
  std::vector<uint32_t> tenth = Shuffled(n, 99);
  // The first tenth of a shuffle holds distinct indexes, for example 10000 of 100000.
  tenth.resize(n / 10);
  const std::string tag = " (" + Count(n) + ")";
  auto from_base = [&] { CopyFolder(g_base, eng.files()); };
  auto sql_from_base = [&] { CopyFile(s_base, s_work); };

  std::printf("\nrecord store: %s records of 44 bytes, two keys", Count(n).c_str());
  PrintHeader("SQLite");

  auto wipe = [&] { FreshFolder(eng.files()); };
  // The engine's folder is emptied before each rep. SQLite needs no preparation because Insert
  // removes its own file.
  Timing g = Measure(reps, wipe, [&] { eng.Insert(in_order); });
  // The state after the last key-order rep becomes the base that later steps restore.
  CopyFolder(eng.files(), g_base);
  Timing s = Measure(reps, nullptr, [&] { sql.Insert(in_order); });
  CopyFile(s_work, s_base);
  PrintRow("bulk insert, key order" + tag, g, s);

  g = Measure(reps, wipe, [&] { eng.Insert(random_order); });
  s = Measure(reps, nullptr, [&] { sql.Insert(random_order); });
  PrintRow("bulk insert, random order" + tag, g, s);

  // The random-order inserts overwrote both stores, so the base is restored before the finds.
  from_base();
  sql_from_base();
  g = Measure(reps, nullptr, [&] { eng.Finds(finds); });
  s = Measure(reps, nullptr, [&] { sql.Finds(finds); });
  PrintRow(Count(kFinds) + " random finds by key 1" + tag, g, s);

  for (uint16_t key : {1, 2}) {
    uint32_t seen_g = 0, seen_s = 0;
    g = Measure(reps, nullptr, [&] { seen_g = eng.Scan(key); });
    s = Measure(reps, nullptr, [&] { seen_s = sql.Scan(key); });
    Check(seen_g == n && seen_s == n, "scan saw every record");
    PrintRow("ordered scan by key " + std::to_string(key) + tag, g, s);
  }

  // Update and delete change the store, so each rep restores the base first.
  g = Measure(reps, from_base, [&] { eng.Update(tenth); });
  s = Measure(reps, sql_from_base, [&] { sql.Update(tenth); });
  // Names change but the count does not, and the key-2 scan confirms every record is still
  // reached.
  Check(eng.Scan(2) == n && sql.Scan(2) == n, "records kept by the update");
  PrintRow("update 10 %, key 2 changed" + tag, g, s);

  g = Measure(reps, from_base, [&] { eng.Delete(tenth); });
  // The state after the deletes is kept so every reorganise or VACUUM rep starts from it.
  CopyFolder(eng.files(), g_deleted);
  s = Measure(reps, sql_from_base, [&] { sql.Delete(tenth); });
  CopyFile(s_work, s_deleted);
  // For example, n 100000 leaves 90000.
  const uint32_t left = n - n / 10;
  Check(eng.Scan(1) == left && sql.Scan(1) == left, "records left by the deletes");
  PrintRow("delete 10 %" + tag, g, s);

  g = Measure(reps, [&] { CopyFolder(g_deleted, eng.files()); }, [&] { eng.Reorganise(); });
  s = Measure(reps, [&] { CopyFile(s_deleted, s_work); }, [&] { sql.Vacuum(); });
  Check(eng.Scan(1) == left && eng.Scan(2) == left && sql.Scan(1) == left, "records kept by the reorganisation");
  PrintRow("reorganise vs VACUUM, after the deletes" + tag, g, s);

  // Both stores live in this process: the figure bounds each of them.
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MB.
  std::printf("peak resident memory of the process so far (both stores): %.1f MB\n", usage.ru_maxrss / 1024.0);

  std::error_code ec;
  // The error_code form keeps a failed removal from throwing at the end of the run.
  std::filesystem::remove_all(dir, ec);
}

}  // namespace gestor::bench
