// The connection to PostgreSQL: connect, statements, transactions.
#include "data/sql_link.h"

#include <cassert>
#include <cstdlib>

#include "data/pq_library.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

constexpr char kConnectTimeout[] = "10";
constexpr char kLostMessage[] = "0021";

struct SqlState {
  PGconn* conn = nullptr;
  SqlTarget target;        // without the password, which is not kept
  uint32_t epoch = 0;
  int depth = 0;           // nested SqlBegin calls
  bool broken = false;     // the open transaction failed or was lost
  bool lost = false;       // ... because the connection went
};

SqlState g_sql;

// libpq's entries. SqlConnect loads the library before any connection or
// result exists, and every other use needs one of those.
const PqLibrary& Pq() {
  const char* why = nullptr;
  const PqLibrary* lib = PqLoad(&why);
  assert(lib != nullptr);
  return *lib;
}

ErrCode Lost(uint16_t module) {
  StackFrame frame;
  if (g_sql.depth > 0) g_sql.broken = g_sql.lost = true;
  return ErrFail(module, kErrSql, Msg(kLostMessage));
}

// A statement of a transaction that already failed: the failure was
// reported when it happened.
ErrCode Broken() { return g_sql.lost ? Lost(kModSqlExec) : kErrSql; }

// The server's words, without the password (libpq never echoes it).
ErrCode ServerError(uint16_t module, const char* message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return ErrFail(module, kErrSql, StrOf(text));
}

// What a transaction sets for itself: a save never waits long for a row
// another terminal holds, and the server's notices stay quiet.
std::string TransactionSetup() {
  return "SET LOCAL lock_timeout = '" + std::to_string(g_sql.target.lock_timeout_ms) +
         "ms'; SET LOCAL client_min_messages = warning";
}

// The same for the statements outside transactions, on a direct connection
// (through a pooler the transactions' own settings are what counts).
ErrCode Setup(PGconn* conn, const SqlTarget& t) {
  if (Pq().setClientEncoding(conn, "LATIN1") != 0) return ServerError(kModSqlConnect, Pq().errorMessage(conn));
  const std::string setup =
      "SET lock_timeout = '" + std::to_string(t.lock_timeout_ms) + "ms'; SET client_min_messages = warning";
  PGresult* r = Pq().exec(conn, setup.c_str());
  const bool ok = Pq().resultStatus(r) == PGRES_COMMAND_OK;
  Pq().clear(r);
  return ok ? kOk : ServerError(kModSqlConnect, Pq().errorMessage(conn));
}

PGconn* Open(const SqlTarget& t, const std::string& password) {
  // A connection string is expanded where it stands (the first "dbname"),
  // and the keys after it win over its own: the database and the user are
  // the run's; TLS and the hosts are the string's.
  const bool conninfo = t.host.find('=') != std::string::npos;
  const char* keys[] = {"dbname", "host", "sslmode", "dbname", "user", "password", "connect_timeout",
                        "application_name", nullptr};
  const char* values[] = {conninfo ? t.host.c_str() : nullptr,
                          conninfo ? nullptr : t.host.c_str(),
                          conninfo ? nullptr : "prefer",
                          t.database.c_str(),
                          t.user.empty() ? nullptr : t.user.c_str(),
                          password.empty() ? nullptr : password.c_str(),
                          kConnectTimeout,
                          "gestor",
                          nullptr};
  // Keys whose value is null are skipped by libpq; keep the list dense.
  const char* k[9];
  const char* v[9];
  int n = 0;
  for (int i = 0; keys[i] != nullptr; i++) {
    if (values[i] == nullptr) continue;
    k[n] = keys[i];
    v[n] = values[i];
    n++;
  }
  k[n] = nullptr;
  v[n] = nullptr;
  return Pq().connectdbParams(k, v, conninfo ? 1 : 0);
}

// A connection that went away (or, `lost`, was found gone by a statement)
// is made again, outside a transaction only: inside one the work so far is
// lost and the save must fail whole.
bool EnsureConnected(bool lost = false) {
  if (g_sql.conn == nullptr) return false;
  if (!lost && Pq().status(g_sql.conn) == CONNECTION_OK) return true;
  if (g_sql.depth > 0) return false;
  Pq().reset(g_sql.conn);
  if (Pq().status(g_sql.conn) != CONNECTION_OK || Setup(g_sql.conn, g_sql.target) != kOk) return false;
  g_sql.epoch++;
  return true;
}

// A statement failed because the connection is gone: libpq says so, or the
// failure is its own (no server code), or the server is going away (class
// 08, or shut down by its administrator or a crash: 57P01 to 57P03).
bool Gone(PGresult* r) {
  if (Pq().status(g_sql.conn) != CONNECTION_OK) return true;
  const ExecStatusType status = r != nullptr ? Pq().resultStatus(r) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return false;
  const char* code = r != nullptr ? Pq().resultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  if (code == nullptr || code[0] == '\0') return true;
  const std::string_view c = code;
  return c.substr(0, 2) == "08" || c == "57P01" || c == "57P02" || c == "57P03";
}

// A statement that changes nothing by itself: a read, or the start of a
// transaction. Sent again after a lost connection, it cannot do twice what
// was done once.
bool Repeatable(const std::string& sql) { return sql.rfind("SELECT ", 0) == 0 || sql.rfind("BEGIN", 0) == 0; }

bool IsQuiet(const char* quiet, const std::string& state) {
  if (quiet == nullptr || state.empty()) return false;
  for (std::string_view list = quiet; !list.empty();) {
    const size_t comma = list.find(',');
    if (list.substr(0, comma) == state) return true;
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return false;
}

}  // namespace

ErrCode SqlConnect(const SqlTarget& target) {
  SqlDisconnect();
  const char* missing = nullptr;
  if (PqLoad(&missing) == nullptr) {
    StackFrame frame;
    IgnoreResult(ErrFail(kModSqlConnect, kErrSql, Msg(kLostMessage)));
    return ErrFail(kModSqlConnect, kErrSql, StrOf(missing));
  }
  // The password file is libpq's own default when no password is given.
  PGconn* conn = Open(target, target.password);
  if (Pq().status(conn) != CONNECTION_OK) {
    StackFrame frame;
    std::string why = Pq().errorMessage(conn);
    Pq().finish(conn);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    IgnoreResult(ErrFail(kModSqlConnect, kErrSql, Msg(kLostMessage)));
    return ErrFail(kModSqlConnect, kErrSql, StrOf(why));
  }
  const ErrCode rc = Setup(conn, target);
  if (rc != kOk) {
    Pq().finish(conn);
    return rc;
  }
  g_sql.conn = conn;
  g_sql.target = target;
  g_sql.target.password.clear();
  g_sql.epoch++;
  g_sql.depth = 0;
  g_sql.broken = false;
  return kOk;
}

void SqlDisconnect() {
  if (g_sql.conn != nullptr) Pq().finish(g_sql.conn);
  g_sql.conn = nullptr;
  g_sql.depth = 0;
  g_sql.broken = false;
}

bool SqlActive() { return g_sql.conn != nullptr; }
uint32_t SqlEpoch() { return g_sql.epoch; }

SqlResult& SqlResult::operator=(SqlResult&& o) noexcept {
  if (this != &o) {
    if (r_ != nullptr) Pq().clear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}

SqlResult::~SqlResult() {
  if (r_ != nullptr) Pq().clear(r_);
}

int SqlResult::Rows() const { return r_ != nullptr ? Pq().ntuples(r_) : 0; }

int SqlResult::Affected() const {
  const char* n = r_ != nullptr ? Pq().cmdTuples(r_) : "";
  return n[0] != '\0' ? std::atoi(n) : 0;
}

std::string_view SqlResult::Value(int row, int col) const {
  if (r_ == nullptr || row >= Pq().ntuples(r_) || col >= Pq().nfields(r_)) return {};
  return std::string_view(Pq().getvalue(r_, row, col), static_cast<size_t>(Pq().getlength(r_, row, col)));
}

int SqlResult::Modifier(int col) const { return r_ != nullptr && col < Pq().nfields(r_) ? Pq().fmod(r_, col) : -1; }

std::string SqlResult::SqlState() const {
  const char* s = r_ != nullptr ? Pq().resultErrorField(r_, PG_DIAG_SQLSTATE) : nullptr;
  return s != nullptr ? s : "";
}

ErrCode SqlRun(const std::string& sql, const SqlParams& params, SqlResult* result, const char* quiet,
               std::string* state) {
  if (state != nullptr) state->clear();
  if (g_sql.depth > 0 && g_sql.broken) return Broken();
  if (!EnsureConnected()) return Lost(kModSqlExec);
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const std::string& p : params) values.push_back(p.c_str());
  const int n = static_cast<int>(params.size());
  // Parsed with each call: a statement prepared once would belong to one
  // server session, which a pooler does not keep for this run.
  // Without parameters the text may hold several statements (set-up).
  auto send = [&] {
    return params.empty() ? Pq().exec(g_sql.conn, sql.c_str())
                          : Pq().execParams(g_sql.conn, sql.c_str(), n, nullptr, values.data(), nullptr, nullptr, 0);
  };
  PGresult* r = send();
  if (Gone(r) && g_sql.depth == 0 && Repeatable(sql) && EnsureConnected(true)) {
    // Found lost (the server restarted, or another took its place):
    // connected again, a statement that changes nothing is sent once more.
    Pq().clear(r);
    r = send();
  }
  SqlResult out(r);
  const ExecStatusType status = r != nullptr ? Pq().resultStatus(r) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
    if (result != nullptr) *result = std::move(out);
    return kOk;
  }
  if (g_sql.depth > 0) g_sql.broken = true;
  if (Gone(r)) return Lost(kModSqlExec);
  const std::string code = out.SqlState();
  if (state != nullptr) *state = code;
  if (IsQuiet(quiet, code)) return kErrSql;
  return ServerError(kModSqlExec, Pq().errorMessage(g_sql.conn));
}

ErrCode SqlCommand(const std::string& sql) { return SqlRun(sql, {}, nullptr); }

std::string SqlIdent(std::string_view name) {
  if (g_sql.conn != nullptr) {
    char* quoted = Pq().escapeIdentifier(g_sql.conn, name.data(), name.size());
    if (quoted != nullptr) {
      std::string out = quoted;
      Pq().freemem(quoted);
      return out;
    }
  }
  // Same rule without a connection: double quotes, inner quotes doubled.
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

ErrCode SqlBegin() {
  if (g_sql.conn == nullptr) return kOk;
  if (g_sql.depth++ > 0) return g_sql.broken ? Broken() : kOk;
  g_sql.broken = g_sql.lost = false;
  // Taken outside the transaction's count so that a lost connection is
  // made again here, before any of the save's work.
  g_sql.depth = 0;
  const ErrCode rc = SqlCommand("BEGIN; " + TransactionSetup());
  g_sql.depth = 1;
  if (rc != kOk) g_sql.broken = true;
  return rc;
}

ErrCode SqlEnd(ErrCode result) {
  if (g_sql.conn == nullptr || g_sql.depth == 0) return result;
  if (--g_sql.depth > 0) return result;
  const bool failed = IsError(result) || g_sql.broken;
  ErrCode rc = kOk;
  if (Pq().status(g_sql.conn) == CONNECTION_OK) {
    PGresult* r = Pq().exec(g_sql.conn, failed ? "ROLLBACK" : "COMMIT");
    const bool ok = Pq().resultStatus(r) == PGRES_COMMAND_OK;
    Pq().clear(r);
    if (!failed && !ok) rc = Pq().status(g_sql.conn) == CONNECTION_OK ? ServerError(kModSqlExec, Pq().errorMessage(g_sql.conn))
                                                                     : Lost(kModSqlExec);
  } else if (!failed) {
    rc = Lost(kModSqlExec);
  }
  const bool wasBroken = g_sql.broken;
  const bool wasLost = g_sql.lost;
  g_sql.broken = g_sql.lost = false;
  if (IsError(result)) return result;
  if (rc != kOk) return rc;
  if (!wasBroken) return result;
  // A failure the caller let pass still undoes the whole piece of work.
  StackFrame frame;
  return ErrFail(kModSqlExec, kErrSql, wasLost ? Msg(kLostMessage) : StrSlice("ROLLBACK"));
}

bool SqlInTransaction() { return g_sql.depth > 0; }

}  // namespace gestor
