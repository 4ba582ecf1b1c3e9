// Runs the real gestor binary headless in a private device root, for
// end-to-end tests: the exit code, the screen dumps and the files it wrote.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gestor::e2e {

struct RunResult {
  int exit_code = -1;     // -1: did not exit normally
  int signal = 0;         // the signal that ended it, when one did
  std::string screen;     // contents of the dump file
  std::string out;        // what it wrote on stdout
  std::string err;        // and on stderr
};

// The dumps of a run's screen file, one text per dump.
std::vector<std::string> Dumps(const std::string& screen);
bool Has(const std::string& text, const std::string& what);

class GestorRun {
 public:
  // A fresh temporary folder holding the device root ("root/").
  GestorRun();
  ~GestorRun();

  const std::string& dir() const { return dir_; }
  std::string root() const { return dir_ + "/root"; }

  // Writes `text` (bytes as given) to `path` under the temporary folder,
  // creating folders as needed.
  void WriteFile(const std::string& path, const std::string& text) const;
  std::string ReadFile(const std::string& path) const;
  // Copies a fixture application from tests/apps/<name> to `path`.
  void CopyApp(const std::string& name, const std::string& path) const;
  // Copies the default application (apps/korma) to "korma", for /DPATH:'korma'.
  void CopyKorma() const;

  // Runs gestor with `args`, the key script `keys` and extra environment;
  // the working directory is the temporary folder.
  RunResult Run(const std::vector<std::string>& args, const std::string& keys = "",
                const std::vector<std::pair<std::string, std::string>>& env = {}) const;
  // The same in two steps: Start gives the process id (0 on failure), Wait
  // waits for that process to end.
  int Start(const std::vector<std::string>& args, const std::string& keys = "",
            const std::vector<std::pair<std::string, std::string>>& env = {}) const;
  RunResult Wait(int pid) const;
  // Runs a shell command line (/bin/sh -c) in `cwd` with the same display
  // set-up, as a user types it.
  RunResult RunShell(const std::string& command, const std::string& cwd, const std::string& keys = "") const;

 private:
  // Starts `argv` in `cwd` headless, with the private root, the key script
  // and the dump file, plus `env`; stdout and stderr go to files.
  int Spawn(const std::string& cwd, std::vector<std::string> argv, const std::string& keys,
            const std::vector<std::pair<std::string, std::string>>& env) const;

  std::string dir_;
};

}  // namespace gestor::e2e
