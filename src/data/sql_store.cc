// Data files as database tables: statements, keyset moves, writes.
#include "data/sql_store.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "data/sql_link.h"
#include "expr/variables.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// Rows fetched ahead by a move, and by a find (which is mostly a lookup).
constexpr char kMoveRows[] = "16";
// How long rows fetched ahead stand for the database: a move after that
// reads them again, so that browsing never shows a row another terminal
// changed or deleted more than a moment ago.
constexpr auto kAheadLife = std::chrono::milliseconds(500);
constexpr char kFindRows[] = "2";
// The server's codes for a row lock not granted in time, and for a save
// that would have waited for another that waits for it.
constexpr char kRowBusy[] = "55P03,40P01";
// The words of the incident of a record saved by another terminal since it
// was read.
constexpr char kChangedElsewhere[] = "Modificado por otro usuario";

struct Row {
  int64_t rec = -1;
  std::string image;
  std::string version;   // the row's xmin as read: any save of it changes it
};

enum class Pos : uint8_t { kNone, kRow, kEnd };

// The statements of one file, made when it opens.
struct Statements {
  std::string select;                 // SELECT rec, fields FROM table
  std::vector<std::string> key_expr;  // [k - 1]
  std::vector<std::string> after, before, first, last;
  std::string by_rec, hold, insert, update, write, remove, count;
};

struct SqlFile {
  bool open = false;
  std::string name;      // the logical name
  std::string table;     // quoted
  Statements st;
  bool locked = false;   // holds the table's advisory lock
  Pos pos = Pos::kNone;
  Row at;                                  // the row at the position
  uint32_t loaded = kNoRecord;             // the row whose image is in the buffer
  std::string known;                       // that row's version as read
  bool changed_elsewhere = false;          // the last save was refused for it
  std::vector<Row> ahead;                  // rows after `at` in one direction
  size_t ahead_next = 0;
  uint16_t ahead_key = 0;
  bool ahead_forward = true;
  bool ahead_valid = false;
  bool ahead_all = false;                  // nothing beyond the rows fetched
  std::chrono::steady_clock::time_point ahead_at;   // when they were fetched
};

struct SqlStoreState {
  SqlFile files[kMaxFiles + 1];
  std::unordered_set<std::string> ready;   // tables checked on this connection
  uint32_t ready_epoch = 0;
};

SqlStoreState g_ss;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string TableName(uint8_t file) { return Lower(FileName(file).view()); }

std::vector<std::string> ColumnNames(uint8_t file) {
  const uint16_t n = FieldCount(file);
  std::vector<std::string> names;
  for (uint16_t f = 1; f <= n; f++) {
    std::string name = Lower(StrTrimBlanks(FieldName(file, f)).view());
    bool twice = name.empty() || name == "rec";
    for (uint16_t g = 1; g <= n && !twice; g++) {
      twice = g != f && Lower(StrTrimBlanks(FieldName(file, g)).view()) == name;
    }
    if (twice) name += "_" + std::to_string(f);
    names.push_back(SqlIdent(name));
  }
  return names;
}

std::string Joined(const std::vector<std::string>& items, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); i++) out += (i > 0 ? sep : "") + items[i];
  return out;
}

// The key value as an expression over the columns: the record slices of its
// parts, each cut from the fields it covers.
std::string KeyExpression(uint8_t file, uint16_t key, const std::vector<std::string>& cols) {
  const KeyDef def = KeyParts(file, key);
  std::vector<std::string> pieces;
  for (uint16_t p = 0; p < def.partCount; p++) {
    const uint32_t start = def.parts[p].start;
    const uint32_t end = start + def.parts[p].length;
    for (uint16_t f = 1; f <= FieldCount(file); f++) {
      const uint32_t o = FieldOffset(file, f);
      const uint32_t w = FieldWidth(file, f);
      const uint32_t a = std::max(start, o);
      const uint32_t b = std::min(end, o + w);
      if (a >= b) continue;
      const std::string& col = cols[f - 1];
      if (a == o && b == o + w) {
        pieces.push_back(col);
      } else {
        pieces.push_back("substr(" + col + ", " + std::to_string(a - o + 1) + ", " + std::to_string(b - a) + ")");
      }
    }
  }
  if (pieces.empty()) return "''";
  return pieces.size() == 1 ? pieces[0] : "(" + Joined(pieces, " || ") + ")";
}

Statements MakeStatements(uint8_t file, const std::string& table) {
  Statements st;
  const std::vector<std::string> cols = ColumnNames(file);
  const std::string list = Joined(cols, ", ");
  st.select = "SELECT rec, xmin, " + list + " FROM " + table;
  for (uint16_t k = 1; k <= KeyCount(file); k++) {
    const std::string key = KeyExpression(file, k, cols);
    st.key_expr.push_back(key);
    const std::string up = " ORDER BY " + key + ", rec";
    const std::string down = " ORDER BY " + key + " DESC, rec DESC";
    const std::string row = "(" + key + ", rec)";
    const std::string at = "($1::text COLLATE \"C\", $2::bigint)";
    st.after.push_back(st.select + " WHERE " + row + " > " + at + up + " LIMIT $3");
    st.before.push_back(st.select + " WHERE " + row + " < " + at + down + " LIMIT $3");
    st.first.push_back(st.select + up + " LIMIT $1");
    st.last.push_back(st.select + down + " LIMIT $1");
  }
  st.by_rec = st.select + " WHERE rec = $1";
  st.hold = st.by_rec + " FOR NO KEY UPDATE";
  std::vector<std::string> values, sets;
  for (size_t i = 0; i < cols.size(); i++) {
    values.push_back("$" + std::to_string(i + 1));
    sets.push_back(cols[i] + " = $" + std::to_string(i + 2));
  }
  const std::string version = "$" + std::to_string(cols.size() + 2) + "::xid";
  st.insert = "INSERT INTO " + table + " (" + list + ") VALUES (" + Joined(values, ", ") + ") RETURNING rec, xmin";
  st.write = "UPDATE " + table + " SET " + Joined(sets, ", ") + " WHERE rec = $1";
  st.update = st.write + " AND xmin = " + version + " RETURNING xmin";
  st.write += " RETURNING xmin";
  st.remove = "DELETE FROM " + table + " WHERE rec = $1 AND xmin = $2::xid";
  st.count = "SELECT count(*) FROM " + table;
  return st;
}

// The lock rows of locked openings: one per table, naming the run that
// holds it.
constexpr char kLockTable[] = "gestor_locks";
constexpr char kMakeLockTable[] =
    "CREATE TABLE IF NOT EXISTS gestor_locks (name text PRIMARY KEY, holder text NOT NULL, "
    "taken timestamptz NOT NULL DEFAULT now())";
constexpr char kTakeLock[] =
    "INSERT INTO gestor_locks (name, holder) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING RETURNING holder";
constexpr char kLockHolder[] = "SELECT holder FROM gestor_locks WHERE name = $1";
constexpr char kTakeOverLock[] =
    "UPDATE gestor_locks SET holder = $2, taken = now() WHERE name = $1 AND holder = $3";
constexpr char kFreeLock[] = "DELETE FROM gestor_locks WHERE name = $1 AND holder = $2";
constexpr char kRemoveLock[] = "DELETE FROM gestor_locks WHERE name = $1";

// This run as a lock's holder: "host:process".
std::string LockHolder() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string(host) + ":" + std::to_string(getpid());
}

// A holder on this machine whose process has ended left its lock behind
// (killed, or the machine restarted): the lock is free.
bool HolderGone(std::string_view holder) {
  const std::string mine = LockHolder();
  const size_t colon = holder.rfind(':');
  if (colon == std::string_view::npos || holder.substr(0, colon) != mine.substr(0, mine.rfind(':'))) return false;
  const long pid = std::strtol(std::string(holder.substr(colon + 1)).c_str(), nullptr, 10);
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Makes the table of lock rows when missing, once per connection. It is
// made with the data tables, by whoever may make those: a user that only
// reads and writes rows finds it there.
ErrCode LockTableReady() {
  if (g_ss.ready.count(kLockTable) != 0) return kOk;
  SqlResult missing;
  ErrCode rc = SqlRun("SELECT to_regclass($1) IS NULL", {kLockTable}, &missing);
  if (rc != kOk) return rc;
  if (missing.Value(0, 0) == "t") {
    rc = SqlBegin();
    if (rc == kOk) rc = SqlRun("SELECT pg_advisory_xact_lock(hashtext($1))", {"gestor table gestor_locks"}, nullptr);
    if (rc == kOk) rc = SqlCommand(kMakeLockTable);
    rc = SqlEnd(rc);
    if (rc != kOk) return rc;
  }
  g_ss.ready.insert(kLockTable);
  return kOk;
}

// Takes the lock row of a table: 0, or 175 when another run holds it.
ErrCode TakeLock(const std::string& name) {
  ErrCode rc = LockTableReady();
  if (rc != kOk) return rc;
  const std::string me = LockHolder();
  SqlResult r;
  rc = SqlRun(kTakeLock, {name, me}, &r);
  if (rc != kOk || r.Rows() == 1) return rc;
  rc = SqlRun(kLockHolder, {name}, &r);
  if (rc != kOk) return rc;
  const std::string holder(r.Value(0, 0));
  if (r.Rows() == 1 && HolderGone(holder)) {
    rc = SqlRun(kTakeOverLock, {name, me, holder}, &r);
    if (rc != kOk || r.Affected() == 1) return rc;
  }
  StackFrame frame;
  return ErrFail(kModDataFile, kErrPermission, StrOf(name));
}

// Creates the table and its indexes when missing, once per connection, and
// checks that an existing one has the dictionary's columns.
ErrCode EnsureTable(uint8_t file, const SqlFile& f) {
  if (g_ss.ready_epoch != SqlEpoch()) {
    g_ss.ready.clear();
    g_ss.ready_epoch = SqlEpoch();
  }
  if (g_ss.ready.count(f.table) != 0) return kOk;
  const std::vector<std::string> cols = ColumnNames(file);
  std::string create = "CREATE TABLE IF NOT EXISTS " + f.table +
                       " (rec bigint GENERATED BY DEFAULT AS IDENTITY (MINVALUE 0 START WITH 0) PRIMARY KEY";
  for (uint16_t i = 1; i <= FieldCount(file); i++) {
    // Fixed width, as in the record: a value written by another program
    // must keep the layout too.
    const std::string w = std::to_string(FieldWidth(file, i));
    create += ", " + cols[i - 1] + " varchar(" + w + ") COLLATE \"C\" NOT NULL CHECK (length(" + cols[i - 1] +
              ") = " + w + ")";
  }
  create += ")";
  // What exists is not made again: a user allowed to read and write the
  // rows need not own the table.
  std::vector<std::string> names{f.name};
  for (uint16_t k = 1; k <= KeyCount(file); k++) names.push_back(f.name + "_k" + std::to_string(k));
  std::string missing;
  for (const std::string& name : names) {
    SqlResult r;
    const ErrCode rc = SqlRun("SELECT to_regclass($1) IS NULL", {SqlIdent(name)}, &r);
    if (rc != kOk) return rc;
    missing += r.Value(0, 0) == "t" ? '1' : '0';
  }
  if (missing.find('1') != std::string::npos) {
    ErrCode rc = SqlBegin();
    // Two runs making the same table wait for each other here.
    if (rc == kOk) rc = SqlRun("SELECT pg_advisory_xact_lock(hashtext($1))", {"gestor table " + f.name}, nullptr);
    if (rc == kOk) rc = SqlCommand(create);
    for (uint16_t k = 1; rc == kOk && k <= KeyCount(file); k++) {
      rc = SqlCommand("CREATE INDEX IF NOT EXISTS " + SqlIdent(names[k]) + " ON " + f.table + " ((" +
                      f.st.key_expr[k - 1] + "), rec)");
    }
    rc = SqlEnd(rc);
    if (rc == kOk) rc = LockTableReady();
    if (rc != kOk) return rc;
  }
  ErrCode rc = kOk;
  SqlResult shape;
  rc = SqlRun(f.st.select + " WHERE false", {}, &shape);
  if (rc != kOk) return rc;
  for (uint16_t i = 1; i <= FieldCount(file); i++) {
    if (shape.Modifier(i + 1) != FieldWidth(file, i) + 4) {
      StackFrame frame;
      return ErrFail(kModSqlExec, kErrSql,
                     StrOf(Msg("0054").str() + ": " + f.name + " (columns differ from the dictionary)"));
    }
  }
  g_ss.ready.insert(f.table);
  return kOk;
}

std::string RowImage(uint8_t file, const SqlResult& r, int row) {
  std::string image;
  image.reserve(RecordLength(file));
  for (uint16_t i = 1; i <= FieldCount(file); i++) {
    std::string_view v = r.Value(row, i + 1);
    const uint16_t w = FieldWidth(file, i);
    if (v.size() > w) v = v.substr(0, w);
    image.append(v);
    image.append(w - v.size(), ' ');
  }
  return image;
}

// The fields of a record image, as parameters.
void AddFields(uint8_t file, std::string_view image, SqlParams* params) {
  for (uint16_t i = 1; i <= FieldCount(file); i++) {
    const uint16_t o = FieldOffset(file, i);
    const uint16_t w = FieldWidth(file, i);
    std::string v = o < image.size() ? std::string(image.substr(o, w)) : std::string();
    // A NUL byte cannot travel in a text; it reads back as a blank.
    for (char& c : v) {
      if (c == '\0') c = ' ';
    }
    params->push_back(std::move(v));
  }
}

ErrCode Fetch(uint8_t file, const std::string& sql, const SqlParams& params, std::vector<Row>* rows,
              const char* quiet = nullptr, std::string* state = nullptr) {
  SqlResult r;
  const ErrCode rc = SqlRun(sql, params, &r, quiet, state);
  rows->clear();
  if (rc != kOk) return rc;
  for (int i = 0; i < r.Rows(); i++) {
    rows->push_back(Row{std::strtoll(std::string(r.Value(i, 0)).c_str(), nullptr, 10), RowImage(file, r, i),
                        std::string(r.Value(i, 1))});
  }
  return kOk;
}

std::string KeyOf(uint8_t file, uint16_t key, const std::string& image) {
  StackFrame frame;
  return KeyFromRecord(file, key, StrOf(image)).str();
}

void DropAhead(SqlFile& f) {
  f.ahead.clear();
  f.ahead_next = 0;
  f.ahead_valid = false;
}

// Keeps the rows after the first as the ones ahead in that direction.
void KeepAhead(SqlFile& f, uint16_t key, bool forward, std::vector<Row>& rows, const char* limit) {
  f.ahead.assign(rows.begin() + (rows.empty() ? 0 : 1), rows.end());
  f.ahead_next = 0;
  f.ahead_key = key;
  f.ahead_forward = forward;
  f.ahead_valid = true;
  f.ahead_all = rows.size() < static_cast<size_t>(std::atoi(limit));
  f.ahead_at = std::chrono::steady_clock::now();
}

// The next row from the prefetched ones: 1 taken, 0 none left and none
// beyond, -1 unknown (a query is needed).
int TakeAhead(SqlFile& f, uint16_t key, bool forward, Row* row) {
  if (!f.ahead_valid || f.ahead_key != key || f.ahead_forward != forward) return -1;
  if (std::chrono::steady_clock::now() - f.ahead_at > kAheadLife) {
    DropAhead(f);
    return -1;
  }
  if (f.ahead_next < f.ahead.size()) {
    *row = f.ahead[f.ahead_next++];
    return 1;
  }
  return f.ahead_all ? 0 : -1;
}

// The row next to `from` in the key's order, fetching some ahead. 1 found,
// 0 none, or an error.
ErrCode Step(uint8_t file, SqlFile& f, uint16_t key, bool forward, const Row& from, Row* row, int* found) {
  const int cached = TakeAhead(f, key, forward, row);
  if (cached >= 0) {
    *found = cached;
    return kOk;
  }
  std::vector<Row> rows;
  const std::string& sql = forward ? f.st.after[key - 1] : f.st.before[key - 1];
  const ErrCode rc = Fetch(file, sql, {KeyOf(file, key, from.image), std::to_string(from.rec), kMoveRows}, &rows);
  if (rc != kOk) return rc;
  KeepAhead(f, key, forward, rows, kMoveRows);
  *found = rows.empty() ? 0 : 1;
  if (!rows.empty()) *row = rows[0];
  return kOk;
}

ErrCode End(uint8_t file, SqlFile& f, uint16_t key, bool first, Row* row, int* found) {
  std::vector<Row> rows;
  const ErrCode rc = Fetch(file, first ? f.st.first[key - 1] : f.st.last[key - 1], {kMoveRows}, &rows);
  if (rc != kOk) return rc;
  KeepAhead(f, key, first, rows, kMoveRows);
  *found = rows.empty() ? 0 : 1;
  if (!rows.empty()) *row = rows[0];
  return kOk;
}

void SetStatus(uint8_t file, uint16_t status) { FileCtrl(file)->words[kCtrlStatus] = status; }

// 175 with an incident naming the file and the row.
ErrCode Refused(uint8_t file, const SqlFile& f, const char* words, int64_t rec) {
  StackFrame frame;
  return ErrFail(kModSqlExec, kErrPermission,
                 StrOf(std::string(words) + ": " + f.name + " (File:" + std::to_string(file) + ", Record:" +
                       std::to_string(rec) + ")"));
}

// Another save holds the row past the lock timeout.
ErrCode InUse(uint8_t file, const SqlFile& f, int64_t rec) { return Refused(file, f, "En uso", rec); }

// Another terminal saved or deleted the row since this one read it.
ErrCode SavedElsewhere(uint8_t file, SqlFile& f, int64_t rec) {
  f.changed_elsewhere = true;
  return Refused(file, f, kChangedElsewhere, rec);
}

// Puts a row into the buffer. Inside a save the row is read again and held
// to the save's end, so that a relational update adds to the value as it
// stands and no other save slips in between; a person typing holds nothing.
// *row becomes the row as held.
ErrCode Load(uint8_t file, SqlFile& f, Row* row, uint8_t target) {
  if (target != kRecordSaved && SqlInTransaction()) {
    std::vector<Row> held;
    std::string state;
    const ErrCode rc = Fetch(file, f.st.hold, {std::to_string(row->rec)}, &held, kRowBusy, &state);
    if (!state.empty()) return InUse(file, f, row->rec);
    if (rc != kOk) return rc;
    if (held.empty()) return SavedElsewhere(file, f, row->rec);
    *row = std::move(held[0]);
  }
  IgnoreResult(SetRecordText(file, target == kRecordSaved ? kRecordSaved : kRecordCurrent, StrOf(row->image)));
  if (target == kRecordWhole) IgnoreResult(SaveRecord(file));
  if (target != kRecordSaved) {
    f.loaded = static_cast<uint32_t>(row->rec);
    f.known = row->version;
    f.changed_elsewhere = false;
  }
  return kOk;
}

bool OnLoaded(const SqlFile& f) {
  return f.pos == Pos::kRow && f.loaded != kNoRecord && static_cast<int64_t>(f.loaded) == f.at.rec;
}

class SqlStore final : public RecordStore {
 public:
  ErrCode Open(uint8_t file, uint8_t mode) override;
  ErrCode Close(uint8_t file) override;
  ErrCode Flush(uint8_t file, ErrCode error) override {
    DropAhead(g_ss.files[file]);
    return error;
  }
  ErrCode Move(uint8_t file, uint16_t code) override;
  ErrCode Find(uint8_t file, uint16_t key, StrSlice value, uint16_t flags) override;
  ErrCode Insert(uint8_t file) override;
  ErrCode Update(uint8_t file) override;
  ErrCode Delete(uint8_t file, uint16_t flags) override;
  ErrCode Read(uint8_t file, uint32_t number, uint8_t target) override;
  ErrCode Write(uint8_t file, uint32_t number) override;
  uint32_t RecordNumber(uint8_t file) override {
    const SqlFile& f = g_ss.files[file];
    return f.pos == Pos::kRow ? static_cast<uint32_t>(f.at.rec) : kNoRecord;
  }
  FilePlace Tell(uint8_t file) override {
    const SqlFile& f = g_ss.files[file];
    FilePlace place;
    place.kind = static_cast<uint8_t>(f.pos);
    place.row = f.at.rec;
    place.image = f.at.image;
    return place;
  }
  void Seek(uint8_t file, const FilePlace& place) override {
    SqlFile& f = g_ss.files[file];
    DropAhead(f);
    f.pos = static_cast<Pos>(place.kind);
    f.at = Row{place.row, place.image, {}};
  }
  bool KeyTaken(uint8_t file, uint16_t key, StrSlice value) override;
  uint32_t Count(uint8_t file) override;
  ErrCode Reorganise(uint8_t file) override;
  void Unlock(uint8_t file) override;
  bool ChangedElsewhere(uint8_t file) override { return g_ss.files[file].changed_elsewhere; }

 private:
  ErrCode InsertRow(uint8_t file);
  ErrCode UpdateRow(uint8_t file);
  ErrCode DeleteRow(uint8_t file, uint16_t flags);
  ErrCode WriteRow(uint8_t file, uint32_t number);
};

SqlStore g_sqlStore;

ErrCode SqlStore::Open(uint8_t file, uint8_t mode) {
  if (FieldCount(file) == 0) return kErrFileNotInit;
  SqlFile next;
  next.name = TableName(file);
  next.table = SqlIdent(next.name);
  next.st = MakeStatements(file, next.table);
  ErrCode rc = EnsureTable(file, next);
  if (rc != kOk) return rc;
  if ((mode & kOpenLocked) != 0) {
    // As with a lock file, this run's own locked opening keeps another
    // locked one out too.
    if (g_ss.files[file].locked) {
      StackFrame frame;
      return ErrFail(kModDataFile, kErrPermission, StrOf(next.name));
    }
    rc = TakeLock(next.name);
    if (rc != kOk) return rc;
    next.locked = true;
  }
  if (g_ss.files[file].open || FileOpenMode(file) != 0) {
    rc = FileClose(file);
    if (rc != kOk) return rc;
  }
  DataFileCtrlReset(file);
  next.open = true;
  g_ss.files[file] = std::move(next);
  return kOk;
}

ErrCode SqlStore::Close(uint8_t file) {
  SqlFile& f = g_ss.files[file];
  ErrCode rc = kOk;
  if (f.locked) rc = SqlRun(kFreeLock, {f.name, LockHolder()}, nullptr);
  g_ss.files[file] = SqlFile{};
  DataFileCtrlReset(file);
  return rc;
}

ErrCode SqlStore::Move(uint8_t file, uint16_t code) {
  SqlFile& f = g_ss.files[file];
  uint16_t status = kStatusCleared;
  Row row;
  ErrCode rc = kOk;
  if ((code & kActClear) == 0) {
    const uint16_t key = CurrentKey(file);
    if (key == 0 || key > KeyCount(file)) return kErrFileNotInit;
    int found = 0;
    switch (ActionDirection(code)) {
      case MoveDir::kFirst:
      case MoveDir::kLast:
        rc = End(file, f, key, ActionDirection(code) == MoveDir::kFirst, &row, &found);
        status = found ? kStatusFound : kStatusEnd;
        break;
      case MoveDir::kNext:
        if (f.pos == Pos::kRow) {
          rc = Step(file, f, key, true, f.at, &row, &found);
          status = found ? kStatusFound : kStatusEnd;
        } else if (f.pos == Pos::kEnd) {
          rc = End(file, f, key, false, &row, &found);   // beyond the end: onto the last
          status = kStatusEnd;
        } else {
          rc = End(file, f, key, true, &row, &found);
          status = found ? kStatusFound : kStatusEnd;
        }
        break;
      case MoveDir::kPrevious:
        if (f.pos == Pos::kRow) {
          rc = Step(file, f, key, false, f.at, &row, &found);
          if (rc == kOk && !found) {
            rc = End(file, f, key, true, &row, &found);   // before the start: on the first
            status = found ? kStatusBefore : kStatusEnd;
          } else {
            status = kStatusFound;
          }
        } else {
          const bool end = f.pos == Pos::kEnd;
          rc = End(file, f, key, !end, &row, &found);
          status = !found ? kStatusEnd : end ? kStatusFound : kStatusBefore;
        }
        break;
      case MoveDir::kStay:
        if (f.pos == Pos::kRow) {
          // The row itself, or the one that took its place.
          DropAhead(f);
          Row from = f.at;
          from.rec -= 1;
          rc = Step(file, f, key, true, from, &row, &found);
          status = found ? kStatusFound : kStatusEnd;
        } else {
          rc = End(file, f, key, f.pos == Pos::kNone, &row, &found);
          status = found && f.pos == Pos::kNone ? kStatusFound : kStatusEnd;
        }
        break;
    }
    if (rc != kOk) return rc;
    if (found) {
      f.pos = Pos::kRow;
      f.at = row;
    }
  }
  if (status == kStatusFound || (status == kStatusBefore && (code & kActReadBefore) != 0)) {
    rc = Load(file, f, &row, kRecordWhole);
    if (rc != kOk) return rc;
    f.at = row;
  } else {
    rc = ClearRecord(file, 0);
    f.loaded = kNoRecord;
  }
  SetStatus(file, status);
  return rc != kOk ? rc : ErrCode{status};
}

ErrCode SqlStore::Find(uint8_t file, uint16_t key, StrSlice value, uint16_t flags) {
  SqlFile& f = g_ss.files[file];
  // The value may live in the record buffer, which the read below replaces.
  const std::string given = value.ok() ? value.str() : std::string();
  std::string wanted = given.empty() ? std::string(" ") : given;
  const uint16_t length = KeyLength(file, key, 0);
  if (wanted.size() > length) wanted.resize(length);
  std::vector<Row> rows;
  ErrCode rc = Fetch(file, f.st.after[key - 1], {wanted, "-1", kFindRows}, &rows);
  if (rc != kOk) return rc;
  KeepAhead(f, key, true, rows, kFindRows);
  uint16_t status = kStatusEnd;
  if (rows.empty()) {
    f.pos = Pos::kEnd;
  } else {
    f.pos = Pos::kRow;
    f.at = rows[0];
    status = KeyOf(file, key, rows[0].image).compare(0, wanted.size(), wanted) == 0 ? kStatusFound : kStatusBefore;
  }
  if (status == kStatusFound || (status == kStatusBefore && (flags & kFindReadNext) != 0)) {
    rc = Load(file, f, &rows[0], kRecordWhole);
    if (rc != kOk) return rc;
    f.at = rows[0];
  } else if ((flags & kFindSeed) != 0) {
    rc = SeedFromKey(file, key, StrOf(given), flags);
    f.loaded = kNoRecord;
  }
  SetStatus(file, status);
  return rc != kOk ? rc : ErrCode{status};
}

// A write runs in a transaction, its own when none is open: the lock
// timeout is set for each transaction, and a lost connection is made again
// before anything of it was sent.
template <typename Work>
ErrCode InTransaction(Work work) {
  const ErrCode begun = SqlBegin();
  if (begun != kOk) return SqlEnd(begun);
  return SqlEnd(work());
}

ErrCode SqlStore::Insert(uint8_t file) {
  return InTransaction([&] { return InsertRow(file); });
}

ErrCode SqlStore::InsertRow(uint8_t file) {
  SqlFile& f = g_ss.files[file];
  if (!RecordBufferReady(file)) return kErrFileNotInit;
  const uint16_t key = CurrentKey(file);
  const std::string image = RecordText(file, kRecordCurrent).str();
  SqlParams params;
  AddFields(file, image, &params);
  SqlResult r;
  ErrCode rc = SqlRun(f.st.insert, params, &r);
  if (rc != kOk) return rc;
  DropAhead(f);
  const int64_t rec = std::strtoll(std::string(r.Value(0, 0)).c_str(), nullptr, 10);
  f.pos = Pos::kRow;
  f.at = Row{rec, image, std::string(r.Value(0, 1))};
  f.loaded = static_cast<uint32_t>(rec);
  f.known = f.at.version;
  f.changed_elsewhere = false;
  SetStatus(file, kStatusFound);
  const bool check = FieldNumber(file, kLineField) == kNoField && (SysVarGet(kSysUpStat) & 64) == 0 &&
                     key >= 1 && key <= KeyCount(file);
  if (!check) return kOk;
  // Equal keys are in insertion order: an older record of this key comes
  // first.
  const std::string value = KeyOf(file, key, image);
  std::vector<Row> rows;
  rc = Fetch(file, f.st.after[key - 1], {value, "-1", "1"}, &rows);
  if (rc != kOk) return rc;
  return !rows.empty() && rows[0].rec != rec && KeyOf(file, key, rows[0].image) == value ? kInsertDuplicate : kOk;
}

ErrCode SqlStore::Update(uint8_t file) {
  return InTransaction([&] { return UpdateRow(file); });
}

ErrCode SqlStore::Delete(uint8_t file, uint16_t flags) {
  return InTransaction([&] { return DeleteRow(file, flags); });
}

ErrCode SqlStore::Write(uint8_t file, uint32_t number) {
  return InTransaction([&] { return WriteRow(file, number); });
}

ErrCode SqlStore::UpdateRow(uint8_t file) {
  SqlFile& f = g_ss.files[file];
  if (!RecordChanged(file)) return kOk;
  if (!OnLoaded(f)) return kErrNoData;
  f.changed_elsewhere = false;
  const std::string image = RecordText(file, kRecordCurrent).str();
  SqlParams params{std::to_string(f.at.rec)};
  AddFields(file, image, &params);
  params.push_back(f.known);
  SqlResult r;
  std::string state;
  const ErrCode rc = SqlRun(f.st.update, params, &r, kRowBusy, &state);
  if (!state.empty()) return InUse(file, f, f.at.rec);
  if (rc != kOk) return rc;
  if (r.Affected() == 0) return SavedElsewhere(file, f, f.at.rec);
  DropAhead(f);
  f.known = std::string(r.Value(0, 0));
  f.at.image = image;   // the position follows the record to its new keys
  return kOk;
}

ErrCode SqlStore::DeleteRow(uint8_t file, uint16_t flags) {
  SqlFile& f = g_ss.files[file];
  if (!OnLoaded(f)) return kErrNoData;
  f.changed_elsewhere = false;
  const uint16_t key = CurrentKey(file);
  std::string value;
  {
    StackFrame frame;
    value = KeyFromRecord(file, key, RecordText(file, kRecordSaved)).str();
  }
  SqlResult r;
  std::string state;
  ErrCode rc = SqlRun(f.st.remove, {std::to_string(f.at.rec), f.known}, &r, kRowBusy, &state);
  if (!state.empty()) return InUse(file, f, f.at.rec);
  if (rc != kOk) return rc;
  if (r.Affected() == 0) return SavedElsewhere(file, f, f.at.rec);
  f.loaded = kNoRecord;
  RecordData(file, kRecordCurrent)[0] = kDeletedMark;
  // The position now addresses the record that followed.
  DropAhead(f);
  Row next;
  int found = 0;
  rc = Step(file, f, key, true, f.at, &next, &found);
  if (rc != kOk) return rc;
  if (found) {
    f.at = next;
  } else {
    f.pos = Pos::kEnd;
  }
  if ((flags & kFindReadNext) == 0) return kOk;
  const ErrCode moved = FileFind(file, key, StrOf(value), flags);
  return IsError(moved) ? moved : kOk;
}

ErrCode SqlStore::Read(uint8_t file, uint32_t number, uint8_t target) {
  SqlFile& f = g_ss.files[file];
  if (!RecordBufferReady(file)) return kErrFileNotInit;
  if (!f.open) return kErrRead;
  std::vector<Row> rows;
  const ErrCode rc = Fetch(file, f.st.by_rec, {std::to_string(number)}, &rows);
  if (rc != kOk) return rc;
  if (rows.empty()) return kErrRead;
  return Load(file, f, &rows[0], target);
}

ErrCode SqlStore::WriteRow(uint8_t file, uint32_t number) {
  SqlFile& f = g_ss.files[file];
  if (!RecordBufferReady(file)) return kErrFileNotInit;
  const std::string image = RecordText(file, kRecordCurrent).str();
  SqlParams params{std::to_string(number)};
  AddFields(file, image, &params);
  SqlResult r;
  const ErrCode rc = f.open ? SqlRun(f.st.write, params, &r) : kErrWrite;
  if (rc != kOk || r.Affected() == 0) {
    StackFrame frame;
    return rc != kOk ? rc : ErrFail(kModDataFile, kErrWrite, StrOf(f.name));
  }
  DropAhead(f);
  if (number == f.loaded) f.known = std::string(r.Value(0, 0));
  if (f.pos == Pos::kRow && f.at.rec == number) f.at.image = image;
  return kOk;
}

bool SqlStore::KeyTaken(uint8_t file, uint16_t key, StrSlice value) {
  SqlFile& f = g_ss.files[file];
  std::string wanted = value.len == 0 ? std::string(" ") : value.str();
  const uint16_t length = KeyLength(file, key, 0);
  if (wanted.size() > length) wanted.resize(length);
  std::vector<Row> rows;
  if (Fetch(file, f.st.after[key - 1], {wanted, "-1", "1"}, &rows) != kOk || rows.empty()) return false;
  return KeyOf(file, key, rows[0].image).compare(0, wanted.size(), wanted) == 0;
}

void SqlStore::Unlock(uint8_t file) {
  // Asked for by the one who knows the holder is gone (a utility); a lock
  // table never made holds nothing.
  SqlResult exists;
  if (SqlRun("SELECT to_regclass($1) IS NOT NULL", {kLockTable}, &exists) != kOk || exists.Value(0, 0) != "t") return;
  IgnoreResult(SqlRun(kRemoveLock, {TableName(file)}, nullptr));   // a failure is noted for the caller
}

uint32_t SqlStore::Count(uint8_t file) {
  SqlResult r;
  if (SqlRun(g_ss.files[file].st.count, {}, &r) != kOk) return 0;
  return static_cast<uint32_t>(std::strtoul(std::string(r.Value(0, 0)).c_str(), nullptr, 10));
}

ErrCode SqlStore::Reorganise(uint8_t file) {
  const ErrCode rc = SqlTableReady(file);
  if (rc != kOk) return rc;
  // VACUUM cannot run inside a transaction; a save in progress keeps it for
  // later.
  return SqlInTransaction() ? kOk : SqlCommand("VACUUM ANALYZE " + SqlTableOf(file));
}

}  // namespace

RecordStore& SqlRecordStore() { return g_sqlStore; }

ErrCode SqlTableReady(uint8_t file) {
  if (FieldCount(file) == 0) return kErrFileNotInit;
  SqlFile f;
  f.name = TableName(file);
  f.table = SqlIdent(f.name);
  f.st = MakeStatements(file, f.table);
  return EnsureTable(file, f);
}

std::string SqlTableOf(uint8_t file) { return SqlIdent(TableName(file)); }

std::string SqlColumnsOf(uint8_t file) { return Joined(ColumnNames(file), ", "); }

}  // namespace gestor
