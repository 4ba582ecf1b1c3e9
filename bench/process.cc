// Child processes of the benchmark.
#include "process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "bench.h"

namespace gestor::bench {

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Wall time runs from before fork until wait4 has reaped the child, so it includes fork, exec and
// exit. A child that cannot enter cwd exits with 126 and one whose execv fails exits with 127, so
// both show up as exit_code. execv takes args[0] as a path and does no PATH search.
ChildRun Spawn(const std::vector<std::string>& args, const std::string& cwd, const EnvList& env) {
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    // execv wants non-const char pointers, so argv points into writable copies of the arguments,
    // ended by a null entry.
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ChildRun run;
  int status = 0;
  struct rusage usage {};
  // wait4 also fills the child's resource usage. ru_maxrss is in kilobytes on Linux. A child ended
  // by a signal keeps exit_code at -1.
  Check(pid > 0 && wait4(pid, &status, 0, &usage) == pid, "cannot start " + args[0]);
  run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  run.peak_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

// Sorts the runs by time and returns the one at index size/2. With an even count this is the upper
// middle run: reps 4 gives index 2. reps must be at least one.
ChildRun Median(int reps, const std::vector<std::string>& args, const std::string& cwd,
                const EnvList& env) {
  std::vector<ChildRun> runs;
  for (int i = 0; i < reps; i++) runs.push_back(Spawn(args, cwd, env));
  std::sort(runs.begin(), runs.end(), [](const ChildRun& a, const ChildRun& b) { return a.ms < b.ms; });
  return runs[runs.size() / 2];
}

std::string SelfPath() {
  std::string path(4096, '\0');
  // readlink writes no terminating null, so the string is cut to the n bytes it returned.
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  Check(n > 0, "cannot find the benchmark's own binary");
  path.resize(static_cast<size_t>(n));
  return path;
}

}  // namespace gestor::bench
