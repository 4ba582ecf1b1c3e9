// The engine brought up inside the benchmark process on the records'
// dictionary (record_set.h), over the device root of one pass. Each pass
// names its own root: the platform otherwise keeps the first root it was
// given for the whole process, so a second record count would work in the
// first pass's folder.
#pragma once

#include <string>

namespace gestor::bench {

class EngineSession {
 public:
  // Writes the dictionary into `root`/data (emptied first), makes `root` the
  // device root and loads the dictionary; file kRecs is then ready to open.
  explicit EngineSession(const std::string& root);
  // The same with the dictionary `prefix` of text `dictionary` (its files
  // in \data), for a workload of files of its own.
  EngineSession(const std::string& root, const std::string& prefix, const std::string& dictionary);
  // Closes the data files and frees the runtime.
  ~EngineSession();

  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

 private:
  void Start(const std::string& root, const std::string& prefix, const std::string& dictionary);
};

}  // namespace gestor::bench
