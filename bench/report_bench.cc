// Report printing against SQLite: the same records printed as a list with a
// group break and a total per group, to a file, by a data process of the
// engine (template, file device of 66-line pages, one page per group) and by
// an SQLite query with GROUP BY and printf whose rows are written as lines.
// After the timing both files are compared byte for byte.
//
// Record (42 bytes): CODE 6 (key 1), GRP 4, NAME 20, AMOUNT 12 with two
// decimals. Groups of kGroupSize records follow the key order.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench.h"
#include "data/data.h"
#include "data/dictionary.h"
#include "harness.h"
#include "runtime/dyn_strings.h"
#include "runtime/env_slots.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "shell/data_process.h"
#include "shell/engine.h"

namespace gestor::bench {
namespace {

constexpr uint32_t kGroupSize = 40;
constexpr int kPageLines = 66;
constexpr int kLinesPerGroup = kGroupSize + 2;   // header, details, total

struct Row {
  std::string code, group, name;
  int64_t cents;
};

Row RowOf(uint32_t i) {
  char code[16], group[16], name[32];
  std::snprintf(code, sizeof code, "%06u", i);
  std::snprintf(group, sizeof group, "%04u", i / kGroupSize);
  std::snprintf(name, sizeof name, "Cliente %06u", (i * 7919u) % 1000000u);
  return Row{code, group, name, static_cast<int64_t>((uint64_t{i} * 7919u) % 100000u)};
}

std::string Amount(int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return text;
}

std::string Padded(const std::string& s, size_t width, bool right) {
  const std::string pad(width > s.size() ? width - s.size() : 0, ' ');
  return right ? pad + s : s + pad;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The data file (already in key order, so the index lists are 0..n-1), the
// dictionary and the template.
void WriteEngineFiles(const std::string& root, uint32_t n) {
  FreshFolder(root);
  FreshFolder(root + "/data");
  std::ofstream(root + "/data/BRDICC.DAT", std::ios::binary)
      << "01*\\data*01RPT\r\n01       006 CCODE\r\n01       004 AGRP\r\n01       020 ANAME\r\n"
         "01       012 2AMOUNT\r\n31<0001006\r\n";
  std::string data;
  data.reserve(static_cast<size_t>(n) * 42);
  for (uint32_t i = 0; i < n; i++) {
    const Row r = RowOf(i);
    data += r.code + r.group + Padded(r.name, 20, false) + Padded(Amount(r.cents), 12, true);
  }
  std::ofstream(root + "/data/RPT.FD", std::ios::binary) << data;
  std::string index(8, '\0');
  index[4] = static_cast<char>(n & 0xFF);
  index[5] = static_cast<char>((n >> 8) & 0xFF);
  index[6] = static_cast<char>((n >> 16) & 0xFF);
  index[7] = static_cast<char>((n >> 24) & 0xFF);
  for (uint32_t i = 0; i < n; i++) {
    for (int b = 0; b < 4; b++) index += static_cast<char>((i >> (8 * b)) & 0xFF);
  }
  std::ofstream(root + "/data/RPT.DIR", std::ios::binary) << index;
  const std::string bs6(6, '\\'), bs4(4, '\\'), bs20(20, '\\');
  std::ofstream(root + "/data/RPT.INF", std::ios::binary)
      << "01001Grupo:|" << bs4 << "\x18,G$=GRP{1}\r\n"
      << "02001" << bs6 << "|" << bs20 << "|#########.##\x19"
      << "CODE{1},NAME{1},AMOUNT{1} /TOTALBASE%=1 /BRKEND$=\"GRP{1}<>G$\"\r\n"
      << "03001Total grupo:|#########.##\x18,_#(3)\r\n";
}

void EnginePrint(const std::string& root) {
  setenv("GESTOR_ROOT", root.c_str(), 1);
  Check(EngineUp(kEngineStepTable, kStepRuntime, kStepShell) == kOk, "EngineUp");
  ErrNote(2, 0, 0, 0);
  Check(DynSet(kDynEnv, kEnvDataFolders, "\\data") == kOk, "data folder");
  Check(LoadDictionary("\\data", "BR", "\\My Documents") == kOk, "LoadDictionary");
  {
    StackFrame frame;
    Check(DynPush(kDynDefParams,
                  "DOCNAME$=\"RPT.INF\":DEVICE$=\"\\out_engine.txt /LP=66\":OPEN$=\"RPT;8\"") == kOk,
          "parameters");
    const ErrCode rc = DataProcessWindow(kProcessNoDialog);
    Check(rc == kOk, "report run: " + std::to_string(rc));
    DynPop(kDynDefParams);
  }
  Check(EngineDown(kEngineStepTable, kStepRuntime, kStepShell) == kOk, "EngineDown");
}

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  Check(sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK, std::string(sql) + ": " + (err ? err : ""));
}

void SqliteLoad(const std::string& path, uint32_t n) {
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite3_open");
  Exec(db, "CREATE TABLE rpt(code TEXT PRIMARY KEY, grp TEXT, name TEXT, cents INTEGER)");
  Exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO rpt VALUES(?,?,?,?)", -1, &ins, nullptr) == SQLITE_OK, "prepare");
  for (uint32_t i = 0; i < n; i++) {
    const Row r = RowOf(i);
    sqlite3_bind_text(ins, 1, r.code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, r.group.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, r.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins, 4, r.cents);
    Check(sqlite3_step(ins) == SQLITE_DONE, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// The same pages from one query: group headers, rows and group totals in
// key order; a group's page is filled with empty lines as the device does.
void SqlitePrint(const std::string& path, const std::string& out_path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite3_open");
  static constexpr char kQuery[] =
      "SELECT k, line FROM ("
      " SELECT grp, 0 AS k, '' AS code, printf('Grupo: %s', grp) AS line FROM rpt GROUP BY grp"
      " UNION ALL SELECT grp, 1, code, printf('%-6s %-20s %12.2f', code, name, cents / 100.0) FROM rpt"
      " UNION ALL SELECT grp, 2, '', printf('Total grupo: %12.2f', sum(cents) / 100.0) FROM rpt GROUP BY grp"
      ") ORDER BY grp, k, code";
  sqlite3_stmt* q = nullptr;
  Check(sqlite3_prepare_v2(db, kQuery, -1, &q, nullptr) == SQLITE_OK, "prepare query");
  FILE* out = std::fopen(out_path.c_str(), "wb");
  Check(out != nullptr, "open " + out_path);
  std::string blank;
  for (int i = kLinesPerGroup; i < kPageLines; i++) blank += "\r\n";
  while (sqlite3_step(q) == SQLITE_ROW) {
    std::fputs(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)), out);
    std::fputs("\r\n", out);
    if (sqlite3_column_int(q, 0) == 2) std::fputs(blank.c_str(), out);
  }
  std::fclose(out);
  sqlite3_finalize(q);
  sqlite3_close(db);
}

}  // namespace

void RunReportBench(const Options& opt) {
  const uint32_t n = opt.records;
  Check(n % kGroupSize == 0, "the record count is a multiple of the group size");
  const std::string root = opt.dir + "/report";
  const std::string db = opt.dir + "/report.db";
  const std::string sqlite_out = opt.dir + "/out_sqlite.txt";
  WriteEngineFiles(root, n);
  SqliteLoad(db, n);

  PrintHeader("sqlite");
  const Timing engine = Measure(opt.reps, nullptr, [&] { EnginePrint(root); });
  const Timing peer = Measure(opt.reps, nullptr, [&] { SqlitePrint(db, sqlite_out); });
  PrintRow("report: " + std::to_string(n) + " records, group break, totals", engine, peer);
  const std::string a = ReadAll(root + "/out_engine.txt"), b = ReadAll(sqlite_out);
  Check(!a.empty() && a == b, "the engine's report and SQLite's lines differ");
}

}  // namespace gestor::bench
