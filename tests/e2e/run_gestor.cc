// Child-process runner for end-to-end tests.
#include "e2e/run_gestor.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace gestor::e2e {

namespace fs = std::filesystem;

// mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable buffer, not a
// literal.
GestorRun::GestorRun() {
  std::string tmpl = (fs::temp_directory_path() / "gestor-e2e-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  // An empty dir_ on failure makes the destructor skip removal.
  dir_ = made != nullptr ? made : "";
  fs::create_directories(root());
}

GestorRun::~GestorRun() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

void GestorRun::WriteFile(const std::string& path, const std::string& text) const {
  fs::path p = fs::path(dir_) / path;
  fs::create_directories(p.parent_path());
  // Binary mode writes "\r\n" and other bytes exactly as given.
  std::ofstream(p, std::ios::binary) << text;
}

std::string GestorRun::ReadFile(const std::string& path) const {
  std::ifstream in(fs::path(dir_) / path, std::ios::binary);
  std::stringstream ss;
  // A missing file yields an empty string, which callers use to mean "not written yet".
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Dumps(const std::string& screen) {
  static constexpr std::string_view kEnd = "----\n";
  std::vector<std::string> out;
  size_t start = 0;
  // Each dump ends with "----\n"; for "a----\nb----\nc" the result is {"a", "b"}, and trailing
  // text without a terminator is dropped.
  for (size_t end; (end = screen.find(kEnd, start)) != std::string::npos; start = end + kEnd.size()) {
    out.push_back(screen.substr(start, end - start));
  }
  return out;
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

void GestorRun::CopyKorma() const {
  fs::copy(fs::path(GESTOR_SOURCE_DIR) / "apps" / "korma", fs::path(dir_) / "korma",
           fs::copy_options::recursive);
}

void GestorRun::CopyApp(const std::string& name, const std::string& path) const {
  fs::path to = fs::path(dir_) / path;
  fs::create_directories(to);
  // overwrite_existing lets a fixture be copied over files already at `to`.
  fs::copy(fs::path(GESTOR_SOURCE_DIR) / "tests" / "apps" / name, to,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

RunResult GestorRun::Run(const std::vector<std::string>& args, const std::string& keys,
                         const std::vector<std::pair<std::string, std::string>>& env) const {
  return Wait(Start(args, keys, env));
}

int GestorRun::Start(const std::vector<std::string>& args, const std::string& keys,
                     const std::vector<std::pair<std::string, std::string>>& env) const {
  // execv runs argv[0], so the binary path comes first and the caller's arguments follow.
  std::vector<std::string> argv{GESTOR_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(dir_, argv, keys, env);
}

RunResult GestorRun::RunShell(const std::string& command, const std::string& cwd, const std::string& keys) const {
  return Wait(Spawn(cwd, {"/bin/sh", "-c", command}, keys, {}));
}

int GestorRun::Spawn(const std::string& cwd, std::vector<std::string> args, const std::string& keys,
                     const std::vector<std::pair<std::string, std::string>>& env) const {
  // Every run from one GestorRun uses these same four paths, which Wait reads back.
  const std::string screen = dir_ + "/screen.txt";
  const std::string script = dir_ + "/keys.txt";
  const std::string out = dir_ + "/stdout.txt";
  const std::string err = dir_ + "/stderr.txt";
  std::ofstream(script, std::ios::binary) << keys;
  // Removing the old dump file means Wait sees only this run's screen.
  fs::remove(screen);

  pid_t pid = fork();
  if (pid == 0) {
    // Exit codes 126 (setup failed) and 127 (exec failed) tell these child failures apart from
    // gestor's own codes.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
    setenv("GESTOR_DISPLAY", "headless", 1);
    setenv("GESTOR_ROOT", root().c_str(), 1);
    setenv("GESTOR_SCREEN", screen.c_str(), 1);
    setenv("GESTOR_KEYS", script.c_str(), 1);
    // Applied after the defaults, so `env` can override any of them.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A run that hangs is a failure, not a stuck test suite.
    alarm(60);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // A failed fork gives 0, so Wait skips waitpid and exit_code stays -1.
  return pid > 0 ? pid : 0;
}

RunResult GestorRun::Wait(int pid) const {
  RunResult result;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  result.screen = ReadFile("screen.txt");
  result.out = ReadFile("stdout.txt");
  result.err = ReadFile("stderr.txt");
  return result;
}

}  // namespace gestor::e2e
