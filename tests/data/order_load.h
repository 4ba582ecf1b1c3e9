// Orders entered at once by many terminals against one database (SQL mode):
// each terminal is a process of its own with a connection of its own that,
// for a fixed time, saves orders of three lines. Each line takes its
// quantity from an article's stock and adds its amount to the customer's
// balance, by the record calls a relational update makes in SQL mode (find,
// change the field, update), all in one save (SqlBegin ... SqlEnd). A save
// that another one holds past the lock timeout is given up whole with "En
// uso", and the terminal enters the order again, as a clerk would.
//
// Afterwards one query tells whether the database agrees with itself: every
// order has its three lines, every stock is the first stock less what the
// lines took, every balance the sum of the customer's lines, and the orders
// stored are the ones the terminals were told were saved.
//
// Shared by the bounded test of `make test` and the load workload of the
// benchmark (`--only=sql-load`).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data/data_file.h"
#include "data/record_buffer.h"
#include "data/sql_link.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor::load {

inline constexpr uint8_t kCust = 1;
inline constexpr uint8_t kArt = 2;
inline constexpr uint8_t kLine = 3;
inline constexpr int kCustomers = 100;
inline constexpr int kArticles = 200;
inline constexpr int kLinesPerOrder = 3;
inline constexpr char kFirstStock[] = "1000000.00";

// The dictionary of the three files, in folder `folder`.
inline std::string Dictionary(const std::string& folder) {
  return "01*" + folder + "*01CUST\r\n"
         "01       004 ACODE\r\n"
         "01       012 2BALANCE\r\n"
         "02*" + folder + "*01ART\r\n"
         "02       004 AREF\r\n"
         "02       012 2STOCK\r\n"
         "03*" + folder + "*01OLINE\r\n"
         "03       008 AORDNO\r\n"
         "03       001 ANL\r\n"
         "03       004 ACUST\r\n"
         "03       004 AART\r\n"
         "03       004 NQTY\r\n"
         "03       010 2AMOUNT\r\n"
         "31<0001004\r\n"
         "32<0001004\r\n"
         "33<0001009\r\n";
}

inline std::string Code(int i) {
  char text[8];
  std::snprintf(text, sizeof text, "%04d", i);
  return text;
}

// An article's price in cents.
inline int Price(int article) { return 100 * (article % 9 + 1) + 25; }

inline std::string Cents(long long cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
  return text;
}

inline long long FieldCents(uint8_t file, uint16_t field) {
  StackFrame frame;
  return std::llround(std::strtod(StrTrimBlanks(GetField(file, field, kRecordCurrent)).str().c_str(), nullptr) * 100);
}

// What one terminal did.
struct Tally {
  long orders = 0;        // saved
  long in_use = 0;        // given up with "En uso" (entered again)
  long failed = 0;        // any other failure: must stay 0
  std::vector<double> save_ms;   // each save that was stored
  std::string first_failure;
};

// Empty files with the customers and the articles; REQUIRES: connected,
// the dictionary loaded. 0 or the first failure.
inline ErrCode Prepare() {
  for (uint8_t f : {kCust, kArt, kLine}) {
    ErrCode rc = FileOpen(f, kOpenCurrent);
    if (rc == kOk) rc = SqlCommand("TRUNCATE " + std::string(f == kCust ? "cust" : f == kArt ? "art" : "oline"));
    if (rc != kOk) return rc;
  }
  ErrCode rc = SqlBegin();
  for (int i = 0; rc == kOk && i < kCustomers + kArticles; i++) {
    StackFrame frame;
    const bool customer = i < kCustomers;
    const uint8_t f = customer ? kCust : kArt;
    IgnoreResult(FileMove(f, kActNew));   // a fresh record to fill
    rc = SetField(f, 1, StrOf(Code(customer ? i : i - kCustomers)));
    if (rc == kOk) rc = SetField(f, 2, StrOf(customer ? std::string("0.00") : std::string(kFirstStock)));
    if (rc == kOk) rc = FileInsert(f);
  }
  rc = SqlEnd(rc);
  for (uint8_t f : {kCust, kArt, kLine}) {
    const ErrCode closed = FileClose(f);
    if (rc == kOk) rc = closed;
  }
  return rc;
}

// Takes `qty` from the article (or adds `cents` to the customer) found by
// code: the record calls of a relational update.
inline ErrCode AddTo(uint8_t file, int which, long long cents) {
  StackFrame frame;
  const ErrCode found = FileFind(file, 1, StrOf(Code(which)), 0);
  if (found != kStatusFound) return IsError(found) ? found : kErrRead;
  ErrCode rc = SetField(file, 2, StrOf(Cents(FieldCents(file, 2) + cents)));
  return rc == kOk ? FileUpdate(file) : rc;
}

// One order of terminal `terminal`, number `seq`, in one save.
inline ErrCode SaveOrder(int terminal, long seq, std::mt19937& rng) {
  StackFrame frame;
  char number[16];
  std::snprintf(number, sizeof number, "%02d%06ld", terminal, seq);
  const int customer = static_cast<int>(rng() % kCustomers);
  ErrCode rc = SqlBegin();
  for (int l = 1; rc == kOk && l <= kLinesPerOrder; l++) {
    const int article = static_cast<int>(rng() % kArticles);
    const int qty = static_cast<int>(rng() % 5) + 1;
    const long long amount = static_cast<long long>(qty) * Price(article);
    IgnoreResult(FileMove(kLine, kActNew));   // a fresh record to fill
    rc = SetField(kLine, 1, StrOf(number));
    if (rc == kOk) rc = SetField(kLine, 2, StrOf(std::to_string(l)));
    if (rc == kOk) rc = SetField(kLine, 3, StrOf(Code(customer)));
    if (rc == kOk) rc = SetField(kLine, 4, StrOf(Code(article)));
    if (rc == kOk) rc = SetField(kLine, 5, StrOf(std::to_string(qty)));
    if (rc == kOk) rc = SetField(kLine, 6, StrOf(Cents(amount)));
    if (rc == kOk) rc = FileInsert(kLine);
    if (rc == kOk) rc = AddTo(kArt, article, -100LL * qty);
    if (rc == kOk) rc = AddTo(kCust, customer, amount);
  }
  return SqlEnd(rc);
}

// The terminal's loop until `deadline`; REQUIRES: connected, the dictionary
// loaded.
inline Tally Terminal(int terminal, std::chrono::steady_clock::time_point deadline) {
  Tally t;
  std::mt19937 rng(static_cast<unsigned>(terminal) * 7919u + 1u);
  for (uint8_t f : {kCust, kArt, kLine}) {
    if (FileOpen(f, kOpenCurrent) != kOk) {
      t.failed++;
      t.first_failure = "open";
      return t;
    }
  }
  long seq = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    IncidentClear();
    const auto start = std::chrono::steady_clock::now();
    std::mt19937 again = rng;   // an order given up is entered again as it was
    const ErrCode rc = SaveOrder(terminal, seq, rng);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    StackFrame frame;
    const std::string why = IncidentText().str();
    if (rc == kOk) {
      t.orders++;
      t.save_ms.push_back(ms);
      seq++;
    } else if (rc == kErrPermission && why.find("En uso") != std::string::npos) {
      t.in_use++;
      rng = again;
    } else {
      t.failed++;
      if (t.first_failure.empty()) t.first_failure = std::to_string(rc) + " " + why;
      seq++;   // the number may have been stored: never used twice
    }
  }
  for (uint8_t f : {kCust, kArt, kLine}) IgnoreResult(FileClose(f));   // nothing left to write
  return t;
}

// Runs `terminals` processes for `seconds`, each connecting to `target`;
// REQUIRES: not connected (each process makes its own connection), the
// dictionary loaded, Prepare() done. The tallies of the terminals, read back
// from `dir`.
inline std::vector<Tally> Run(const SqlTarget& target, int terminals, double seconds, const std::string& dir) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  std::vector<pid_t> pids;
  for (int i = 0; i < terminals; i++) {
    const pid_t pid = fork();
    if (pid == 0) {
      // Bounded even if a save hangs: the parent reads what was written.
      alarm(static_cast<unsigned>(seconds) + 60);
      Tally t;
      if (SqlConnect(target) != kOk) {
        t.failed = 1;
        t.first_failure = "connect";
      } else {
        t = Terminal(i, deadline);
      }
      SqlDisconnect();
      std::ofstream out(dir + "/terminal" + std::to_string(i));
      out << t.orders << " " << t.in_use << " " << t.failed << " " << t.save_ms.size() << "\n";
      for (double ms : t.save_ms) out << ms << "\n";
      out << t.first_failure << "\n";
      out.close();
      _exit(0);
    }
    if (pid > 0) pids.push_back(pid);
  }
  std::vector<Tally> tallies;
  for (size_t i = 0; i < pids.size(); i++) {
    int status = 0;
    waitpid(pids[i], &status, 0);
    Tally t;
    std::ifstream in(dir + "/terminal" + std::to_string(i));
    size_t n = 0;
    if (!(in >> t.orders >> t.in_use >> t.failed >> n)) {
      t.failed = 1;
      t.first_failure = "terminal " + std::to_string(i) + " wrote no tally";
    }
    t.save_ms.resize(n);
    for (double& ms : t.save_ms) in >> ms;
    std::getline(in >> std::ws, t.first_failure);
    tallies.push_back(std::move(t));
  }
  if (pids.size() < static_cast<size_t>(terminals)) tallies.push_back(Tally{0, 0, 1, {}, "fork"});
  return tallies;
}

// The query that checks the database after a run, given the orders the
// terminals were told were saved: "ok", or what differed.
inline std::string ConsistencyQuery(long saved) {
  return "SELECT CASE WHEN h.half > 0 THEN h.half || ' orders without all their lines' "
         "WHEN s.bad > 0 THEN s.bad || ' stocks differ from their lines' "
         "WHEN b.bad > 0 THEN b.bad || ' balances differ from their lines' "
         "WHEN o.n <> " + std::to_string(saved) + " THEN o.n || ' orders stored, " + std::to_string(saved) +
         " saved' ELSE 'ok' END FROM "
         "(SELECT count(*) AS half FROM (SELECT ordno FROM oline GROUP BY ordno HAVING count(*) <> " +
         std::to_string(kLinesPerOrder) + ") x) h, "
         "(SELECT count(*) AS bad FROM art a LEFT JOIN (SELECT art, sum(trim(qty)::numeric) AS q FROM oline "
         "GROUP BY art) l ON l.art = a.ref WHERE trim(a.stock)::numeric <> " + kFirstStock +
         " - coalesce(l.q, 0)) s, "
         "(SELECT count(*) AS bad FROM cust c LEFT JOIN (SELECT cust, sum(trim(amount)::numeric) AS m FROM oline "
         "GROUP BY cust) l ON l.cust = c.code WHERE trim(c.balance)::numeric <> coalesce(l.m, 0)) b, "
         "(SELECT count(DISTINCT ordno) AS n FROM oline) o";
}

// The q-th fraction (0.99: the 99th percentile) of all the save times.
inline double Percentile(const std::vector<Tally>& tallies, double q) {
  std::vector<double> all;
  for (const Tally& t : tallies) all.insert(all.end(), t.save_ms.begin(), t.save_ms.end());
  if (all.empty()) return 0;
  const size_t at = std::min(all.size() - 1, static_cast<size_t>(q * static_cast<double>(all.size())));
  std::nth_element(all.begin(), all.begin() + static_cast<long>(at), all.end());
  return all[at];
}

}  // namespace gestor::load
