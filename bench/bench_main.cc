// Entry point of the side-by-side benchmark.
//
//   gestor_bench [--quick] [--records=100000,1000000] [--sql-records=20000] [--reps=3]
//                [--big-reps=1] [--only=expr,proc,startup,limits,report,records,sql,sql-load,web]
//                [--evaluations=1000000]
//
// --quick is a run of a few minutes: 100 000 records and 200 000
// evaluations (and procedure turns); options after it still apply.
// Record-store passes of 1 000 000 records or more run --big-reps times
// (their bulk work takes minutes); an SQL-mode pass takes 20 000 records
// (--sql-records, one pass per count) on a throwaway PostgreSQL cluster;
// every other body runs --reps times, or once when it takes more than half
// a minute, and the median is printed.
#include <lua.hpp>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "harness.h"

namespace gestor::bench {

void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "\nBENCHMARK CHECK FAILED: %s\n", what.c_str());
  std::exit(1);
}

void FreshFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  std::filesystem::create_directories(path);
}

void CopyFolder(const std::string& from, const std::string& to) {
  FreshFolder(to);
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy_file(entry.path(), std::filesystem::path(to) / entry.path().filename());
  }
}

namespace {

// Records of the SQL-mode workload: each operation is a round trip to the
// server, so fewer records tell as much.
constexpr uint32_t kSqlRecords = 20000;
// Records of the report workload.
constexpr uint32_t kReportRecords = 100000;

std::vector<uint32_t> ParseCounts(const std::string& text) {
  std::vector<uint32_t> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    if (!item.empty()) out.push_back(static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 10)));
  }
  return out;
}

constexpr uint32_t kQuickRecords = 100000;
constexpr int kQuickEvaluations = 200000;

bool Wanted(const std::string& only, const char* group) {
  return only.empty() || ("," + only + ",").find(std::string(",") + group + ",") != std::string::npos;
}

void PrintMachine() {
  char date[64];
  std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  struct utsname un {};
  uname(&un);
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const double mem_gb =
      static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE) / (1024.0 * 1024 * 1024);
  std::printf("gestor benchmark, %s\n", date);
  std::printf("machine: %s %s, %ld cores, %.1f GB memory\n", un.sysname, un.machine, cores, mem_gb);
  std::printf("peers: SQLite %s, %s\n", sqlite3_libversion(), LUA_RELEASE);
}

}  // namespace

}  // namespace gestor::bench

int main(int argc, char** argv) {
  using namespace gestor::bench;
  std::vector<uint32_t> counts = {100000, 1000000};
  std::vector<uint32_t> sql_counts = {kSqlRecords};
  int reps = 3;
  int big_reps = 1;
  int evaluations = 1000000;
  std::string only;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a.rfind("--lua-settings=", 0) == 0) return LuaSettingsMain(a.c_str() + 15);
    if (a == "--quick") {
      counts = {kQuickRecords};
      evaluations = kQuickEvaluations;
    } else if (a.rfind("--records=", 0) == 0) {
      counts = ParseCounts(a.substr(10));
    } else if (a.rfind("--sql-records=", 0) == 0) {
      sql_counts = ParseCounts(a.substr(14));
    } else if (a.rfind("--reps=", 0) == 0) {
      reps = std::max(1, std::atoi(a.c_str() + 7));
    } else if (a.rfind("--big-reps=", 0) == 0) {
      big_reps = std::max(1, std::atoi(a.c_str() + 11));
    } else if (a.rfind("--evaluations=", 0) == 0) {
      evaluations = std::max(1, std::atoi(a.c_str() + 14));
    } else if (a.rfind("--only=", 0) == 0) {
      only = a.substr(7);
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--records=N,...] [--sql-records=N,...] [--reps=N] [--big-reps=N] "
                   "[--only=expr,proc,startup,limits,report,records,sql,sql-load,web] "
                   "[--evaluations=N]\n",
                   argv[0]);
      return 2;
    }
  }

  std::string tmpl = (std::filesystem::temp_directory_path() / "gestor-bench-XXXXXX").string();
  Check(mkdtemp(tmpl.data()) != nullptr, "cannot create a temporary folder");
  Options opt;
  opt.dir = tmpl;
  opt.reps = reps;
  opt.evaluations = evaluations;

  PrintMachine();
  std::printf("times are medians of %d runs (%d for 1 000 000 records and more; 1 for a body over %.0f s)\n",
              reps, big_reps, kLongBodyMs / 1000);
  if (Wanted(only, "expr")) RunExprBench(opt);
  if (Wanted(only, "proc")) RunProcBench(opt);
  if (Wanted(only, "startup")) RunStartupBench(opt);
  if (Wanted(only, "limits")) RunLimitsBench(opt);
  if (Wanted(only, "web")) RunWebBench(opt);
  if (Wanted(only, "report")) {
    Options pass = opt;
    pass.records = kReportRecords;
    RunReportBench(pass);
  }
  if (Wanted(only, "records")) {
    for (uint32_t n : counts) {
      Options pass = opt;
      pass.records = n;
      pass.reps = n >= 1000000 ? big_reps : reps;
      RunRecordBench(pass);
    }
  }
  if (Wanted(only, "sql")) {
    for (uint32_t n : sql_counts) {
      Options pass = opt;
      pass.records = n;
      RunSqlBench(pass);
    }
  }
  if (Wanted(only, "sql-load")) RunSqlLoadBench(opt);
  std::error_code ec;
  std::filesystem::remove_all(opt.dir, ec);
  return 0;
}
