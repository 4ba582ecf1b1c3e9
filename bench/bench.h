// The workload groups of the side-by-side benchmark and what they share: a
// private temporary folder and a check that stops the run on a wrong
// result (a benchmark that measures a failure measures nothing).
#pragma once

#include <cstdint>
#include <string>

namespace gestor::bench {

struct Options {
  std::string dir;             // private temporary folder of the run
  uint32_t records = 0;        // record count of one record-store pass
  int reps = 3;                // repetitions of each timed body
  int evaluations = 1000000;   // evaluations of each expression workload
};

// Record store against SQLite on `opt.records` records.
void RunRecordBench(const Options& opt);
// Expressions against Lua 5.4, each computation `opt.evaluations` times.
void RunExprBench(const Options& opt);
// A report with a group break and totals printed to a file against the
// same lines from an SQLite query, on `opt.records` records.
void RunReportBench(const Options& opt);
// The record store of SQL mode against the same statements sent directly
// through libpq, on `opt.records` records in a throwaway cluster.
void RunSqlBench(const Options& opt);
// Orders entered at once by 1, 10 and 50 engine processes on a throwaway
// cluster: orders per second, p99 save time, the consistency check.
void RunSqlLoadBench(const Options& opt);
// The gestor binary started headless on a fixture application.
void RunStartupBench(const Options& opt);
// A procedure loop of `opt.evaluations` turns, run by the gestor binary,
// against the same loop in a Lua process.
void RunProcBench(const Options& opt);

// Inputs at the limits (a long menu, a sparse data file, deep nesting) at
// two sizes, by the gestor binary: how the cost grows.
void RunLimitsBench(const Options& opt);

// The browser front-end: gestor-web on loopback, a keystroke's round trip,
// memory per session and 50 sessions at once.
void RunWebBench(const Options& opt);

// The peer process of the start-up workload: a Lua state that runs the
// chunk in `file`; gives the exit status.
int LuaSettingsMain(const char* file);

// Prints the failure and ends the process with status 1 when `ok` is false.
void Check(bool ok, const std::string& what);

// Removes and recreates `path` (a folder).
void FreshFolder(const std::string& path);
// Copies every file of folder `from` into folder `to` (emptied first).
void CopyFolder(const std::string& from, const std::string& to);

}  // namespace gestor::bench
