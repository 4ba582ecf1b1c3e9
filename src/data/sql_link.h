// The one connection of a run to a PostgreSQL database (SQL mode), through
// libpq. Statements are sent only with parameters: no value is ever spliced
// into SQL text, and identifiers are quoted with libpq's own escaping.
//
// Texts travel in the client encoding LATIN1, the engine's own, so record
// bytes reach the server unchanged in meaning; with collation "C" the server
// orders them by their bytes, as the index files do.
//
// The password comes from the caller (the PASSW option) or, when empty,
// from libpq's usual password file; it is never kept, logged or shown. TLS
// is used when the server offers it, unless the host names a connection
// string that says otherwise.
//
// Nothing relies on the server session outliving a transaction, so the
// connection may go through a pooler in transaction mode: statements are
// sent with their text each time (no named prepared statements), the lock
// timeout is set again in each transaction, and no session lock is taken.
//
// Failures: an error of the server gives 162 (SQLERROR) with its message as
// incident; a connection that is lost gives 162 with message "0021" and is
// made again at the next statement. A read or the start of a transaction
// that finds it lost is sent again at once on the new connection, so that
// after a failover (several hosts, target_session_attrs=read-write) the
// next save goes to the new primary. A transaction open when the
// connection goes is lost whole on the server, so nothing half-written
// stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace gestor {

// The lock timeout of a run that sets none.
inline constexpr uint32_t kSqlLockTimeoutMs = 3000;

struct SqlTarget {
  // A host name, a folder holding the server's socket, or a libpq
  // connection string (with "="), such as "host=a,b target_session_attrs=
  // read-write sslmode=verify-full": several hosts are tried in turn, on
  // connecting and on connecting again after the connection was lost.
  std::string host;
  std::string database;
  std::string user;       // empty: the login name
  std::string password;   // empty: the password file, or none
  // How long a save waits for a row another save holds before it gives up.
  uint32_t lock_timeout_ms = kSqlLockTimeoutMs;
};

// Connects; 0, or 162 (noted for SQLCONNECT with message "0021" and the
// server's reason, never the password).
ErrCode SqlConnect(const SqlTarget& target);
void SqlDisconnect();
bool SqlActive();
// Bumped each time the connection is made again: prepared statements and
// session locks of an older one are gone.
uint32_t SqlEpoch();

// A statement's result, freed with it.
class SqlResult {
 public:
  SqlResult() = default;
  explicit SqlResult(PGresult* r) : r_(r) {}
  SqlResult(SqlResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  SqlResult& operator=(SqlResult&& o) noexcept;
  SqlResult(const SqlResult&) = delete;
  SqlResult& operator=(const SqlResult&) = delete;
  ~SqlResult();

  int Rows() const;
  // Affected rows of INSERT, UPDATE or DELETE.
  int Affected() const;
  std::string_view Value(int row, int col) const;
  // The type modifier of a result column (varchar(n): n + 4).
  int Modifier(int col) const;
  // The server's five-character error code, empty when none.
  std::string SqlState() const;

 private:
  PGresult* r_ = nullptr;
};

// Parameters of a statement: texts sent as they are (LATIN1).
using SqlParams = std::vector<std::string>;

// Runs `sql` with `params`. 0 with the result, else 162 noted for SQLEXEC
// (0021 when the connection was lost). `quiet` lists server codes that are
// answers, not failures: 162 comes back with the code in *state and
// nothing noted.
ErrCode SqlRun(const std::string& sql, const SqlParams& params, SqlResult* result,
                             const char* quiet = nullptr, std::string* state = nullptr);
// A statement without result rows nor parameters (set-up, transactions).
ErrCode SqlCommand(const std::string& sql);

// `name` as a quoted identifier.
std::string SqlIdent(std::string_view name);

// Transactions around a save and its relational updates; they nest, and
// only the outermost commits (or rolls back when `result` is an error).
// Without a connection they do nothing. End gives `result`, or the commit's
// failure.
ErrCode SqlBegin();
ErrCode SqlEnd(ErrCode result);
bool SqlInTransaction();

}  // namespace gestor
