// The throwaway PostgreSQL cluster of an SQL workload (tests/pg_cluster.sh,
// socket only), stopped at the end of the workload, or when a failed check
// ends the process.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "bench.h"

namespace gestor::bench {

class Cluster {
 public:
  explicit Cluster(const std::string& dir) {
    const std::string script = std::string(GESTOR_SOURCE_DIR) + "/tests/pg_cluster.sh";
    const std::string state = dir + "/pg.state";
    Check(std::system(("sh " + script + " start " + state).c_str()) == 0, "the PostgreSQL cluster starts");
    StopCommand() = "sh " + script + " stop " + state;
    std::atexit(Stop);
    std::ifstream in(state);
    std::getline(in, socket_);
    Check(!socket_.empty(), "a PostgreSQL server (the postgresql package) for the SQL workloads");
  }
  ~Cluster() { Stop(); }
  const std::string& socket() const { return socket_; }

 private:
  static void Stop() {
    if (!StopCommand().empty()) std::system(StopCommand().c_str());
    StopCommand().clear();
  }
  static std::string& StopCommand() {
    static std::string command;
    return command;
  }
  std::string socket_;
};

}  // namespace gestor::bench
