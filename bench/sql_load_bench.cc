// Many terminals, one database: orders entered at once by 1, 10 and 50
// engine processes (tests/data/order_load.h) on a throwaway cluster for a
// fixed time each, with the orders per second and the 99th-percentile save
// time, then the query that checks the database agrees with the orders. As
// the reference of what the server itself does on this machine, pgbench's
// read-only run (-S) on the same cluster.
#include <stdio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"
#include "data/order_load.h"
#include "engine_session.h"
#include "sql_cluster.h"

namespace gestor::bench {
namespace {

constexpr double kSeconds = 10;
constexpr int kTerminalCounts[] = {1, 10, 50};
constexpr int kPgbenchClients = 10;
constexpr char kUser[] = "gestor";
constexpr char kDatabase[] = "postgres";

// The output of a command, "" when it fails.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  return pclose(p) == 0 ? out : std::string();
}

// pgbench -S on the cluster: transactions per second, 0 when it cannot run.
double PgbenchSelect(const std::string& socket) {
  const std::string where = " -h " + socket + " -U " + kUser + " " + kDatabase;
  if (Output("pgbench -i -q -s 10" + where + " 2>&1").empty()) return 0;
  const std::string out = Output("pgbench -n -S -c " + std::to_string(kPgbenchClients) + " -j 2 -T " +
                                 std::to_string(static_cast<int>(kSeconds)) + where + " 2>&1");
  const size_t at = out.find("tps = ");
  return at == std::string::npos ? 0 : std::strtod(out.c_str() + at + 6, nullptr);
}

}  // namespace

void RunSqlLoadBench(const Options& opt) {
  const std::string dir = opt.dir + "/sql-load";
  FreshFolder(dir);
  Cluster cluster(dir);
  EngineSession session(dir + "/root", "LD", load::Dictionary("\\data"));
  SqlTarget target;
  target.host = cluster.socket();
  target.database = kDatabase;
  target.user = kUser;

  std::vector<double> rates, p99s;
  std::string consistency = "ok";
  for (int terminals : kTerminalCounts) {
    Check(SqlConnect(target) == kOk, "SqlConnect");
    Check(load::Prepare() == kOk, "the customers and articles");
    SqlDisconnect();   // each terminal makes its own
    const std::vector<load::Tally> tallies = load::Run(target, terminals, kSeconds, dir);
    long saved = 0, in_use = 0;
    for (const load::Tally& t : tallies) {
      Check(t.failed == 0, "every save stored or given up as in use: " + t.first_failure);
      saved += t.orders;
      in_use += t.in_use;
    }
    rates.push_back(static_cast<double>(saved) / kSeconds);
    p99s.push_back(load::Percentile(tallies, 0.99));
    Check(SqlConnect(target) == kOk, "SqlConnect");
    SqlResult r;
    Check(SqlRun(load::ConsistencyQuery(saved), {}, &r) == kOk, "the consistency query");
    SqlDisconnect();
    const std::string verdict(r.Value(0, 0));
    if (verdict != "ok" && consistency == "ok") consistency = verdict + " (" + std::to_string(terminals) + " terminals)";
    if (in_use > 0) std::printf("  (%d terminals: %ld saves given up as in use and entered again)\n", terminals, in_use);
  }

  std::printf("\nSQL mode under load: orders of 3 lines, each line taking stock and adding to a balance in\n"
              "one save, %.0f s per terminal count, on one PostgreSQL cluster through a local socket\n",
              kSeconds);
  std::printf("%-24s", "");
  for (int terminals : kTerminalCounts) {
    std::printf("%14s", (std::to_string(terminals) + (terminals == 1 ? " terminal" : " terminals")).c_str());
  }
  std::printf("\n%-24s", "orders per second");
  for (double v : rates) std::printf("%14.1f", v);
  std::printf("\n%-24s", "p99 save ms");
  for (double v : p99s) std::printf("%14.2f", v);
  std::printf("\nconsistency: %s\n", consistency.c_str());
  const double tps = PgbenchSelect(cluster.socket());
  if (tps > 0) {
    std::printf("pgbench -S, %d clients, same cluster: %.0f transactions per second\n", kPgbenchClients, tps);
  } else {
    std::printf("pgbench -S: could not run\n");
  }
}

}  // namespace gestor::bench
