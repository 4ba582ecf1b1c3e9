// Child processes of the benchmark: the gestor binary on a fixture
// application, or this benchmark's own binary as a Lua peer; wall time from
// fork to exit and the peak memory from the child's own resource usage.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gestor::bench {

struct ChildRun {
  double ms = 0;
  long peak_kb = 0;
  int exit_code = -1;
};

using EnvList = std::vector<std::pair<std::string, std::string>>;

// Runs `args` in folder `cwd` with `env` added to the environment.
ChildRun Spawn(const std::vector<std::string>& args, const std::string& cwd, const EnvList& env);
// `reps` runs; the median time with the peak memory and exit code of that run.
ChildRun Median(int reps, const std::vector<std::string>& args, const std::string& cwd,
                const EnvList& env);
// The path of this benchmark's own binary.
std::string SelfPath();
// Writes `text` to `path` as it is.
void Write(const std::string& path, const std::string& text);

}  // namespace gestor::bench
