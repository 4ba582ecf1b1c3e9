// Inputs at the limits, each run by the gestor binary headless: how the
// cost grows with the input. There is no peer: each workload runs at a size
// and at four times that size, and the ratio of the times says whether the
// cost grows linearly (about 4) or with the square (about 16).
//   - a menu of N items under one title, opened and closed;
//   - a sparse data file of N records of which three were written, opened
//     for the first time (the index is rebuilt from the records: the
//     holes are listed as free, not read and not filled);
//   - an expression of N nested parentheses (past the nesting limit it is
//     refused at once).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "process.h"

namespace gestor::bench {
namespace {

constexpr int kMenuItems = 400;   // 1 600 at four times: within the 2 048 string slots
constexpr uint64_t kSparseRecords = 5000000;   // of 100 bytes: 500 MB, then 2 GB
constexpr int kRecordLength = 100;
constexpr int kNesting = 5000;
constexpr int kScale = 4;

const char kDictionary[] =
    "01*\\app*01SPARSE\r\n"
    "01       006 ACODIGO\r\n"
    "01       094 ANOMBRE\r\n"
    "31<0001006\r\n";

struct Workload {
  const char* name;
  // Writes the fixture for size n into `root` and gives the gestor arguments.
  std::vector<std::string> (*prepare)(const std::string& root, uint64_t n);
  uint64_t size;
};

std::vector<std::string> Menu(const std::string& root, uint64_t n) {
  std::string menu;
  for (uint64_t i = 0; i < n; i++) menu += "Item " + std::to_string(i) + ",Help\r\n";
  Write(root + "/app/BIG.PMT", menu);
  return {"/RUN:'Menu BIG,1'"};
}

std::vector<std::string> Sparse(const std::string& root, uint64_t n) {
  const std::string path = root + "/app/sparse.FD";
  ::unlink((root + "/app/sparse.DIR").c_str());
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  Check(fd >= 0 && ::ftruncate(fd, static_cast<off_t>(n * kRecordLength)) == 0, "cannot make the sparse file");
  for (const uint64_t r : {uint64_t{0}, uint64_t{1}, n - 1}) {
    std::string record = std::to_string(100000 + r).substr(0, 6);
    record.resize(kRecordLength, 'x');
    Check(::pwrite(fd, record.data(), record.size(), static_cast<off_t>(r * kRecordLength)) == kRecordLength,
          "cannot write a record");
  }
  ::close(fd);
  Write(root + "/app/LMCLCUSR.DAT", "F#=FILESEL('SPARSE');N#=FN#FLEN('SPARSE')\r\n");
  return {"/RUN:'PrcExec,BENCH'"};
}

std::vector<std::string> Nested(const std::string& root, uint64_t n) {
  Write(root + "/app/LMCLCUSR.DAT",
        "X#=" + std::string(n, '(') + "FN#SLEN('abc')" + std::string(n, ')') + "\r\n");
  return {"/RUN:'PrcExec,BENCH'"};
}

}  // namespace

void RunLimitsBench(const Options& opt) {
  const std::string dir = opt.dir + "/limits";
  const std::string root = dir + "/root";
  const Workload workloads[] = {
      {"menu of N items, opened and closed", Menu, kMenuItems},
      {"sparse data file of N records, first open", Sparse, kSparseRecords},
      {"expression of N nested parentheses", Nested, kNesting},
  };
  std::printf("\ninputs at the limits: each at N and at %d x N, as whole processes (%d runs)\n", kScale,
              opt.reps);
  std::printf("%-44s %10s %10s %10s %10s %7s\n", "workload", "N", "ms", "4N ms", "4N peak KB", "ratio");
  for (const Workload& w : workloads) {
    double ms[2] = {0, 0};
    long peak = 0;
    for (int step = 0; step < 2; step++) {
      const uint64_t n = step == 0 ? w.size : w.size * kScale;
      std::vector<double> times;
      for (int rep = 0; rep < opt.reps; rep++) {
        FreshFolder(dir);
        FreshFolder(root + "/app");
        Write(root + "/app/LMDICC.DAT", kDictionary);
        std::vector<std::string> args = {GESTOR_BINARY, "/APNAME:LM", "/DPATH:\\app"};
        for (const std::string& a : w.prepare(root, n)) args.push_back(a);
        const ChildRun run = Spawn(args, dir,
                                   {{"GESTOR_DISPLAY", "headless"},
                                    {"GESTOR_ROOT", root},
                                    {"GESTOR_SCREEN", dir + "/screen.txt"},
                                    {"GESTOR_KEYS", "/dev/null"}});
        Check(run.exit_code >= 0, std::string(w.name) + ": the engine did not end normally");
        times.push_back(run.ms);
        peak = run.peak_kb;
      }
      std::sort(times.begin(), times.end());
      ms[step] = times[times.size() / 2];
    }
    std::printf("%-44s %10llu %10.2f %10.2f %10ld %7.2f\n", w.name, static_cast<unsigned long long>(w.size), ms[0],
                ms[1], peak, ms[0] > 0 ? ms[1] / ms[0] : 0);
  }
  std::fflush(stdout);
}

}  // namespace gestor::bench
