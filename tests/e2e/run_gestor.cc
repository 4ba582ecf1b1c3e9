// Child-process runner for end-to-end tests.
#include "e2e/run_gestor.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace gestor::e2e {

namespace fs = std::filesystem;

GestorRun::GestorRun() {
  std::string tmpl = (fs::temp_directory_path() / "gestor-e2e-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  dir_ = made != nullptr ? made : "";
  fs::create_directories(root());
}

GestorRun::~GestorRun() {
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

void GestorRun::WriteFile(const std::string& path, const std::string& text) const {
  fs::path p = fs::path(dir_) / path;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string GestorRun::ReadFile(const std::string& path) const {
  std::ifstream in(fs::path(dir_) / path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void GestorRun::CopyApp(const std::string& name, const std::string& path) const {
  fs::path to = fs::path(dir_) / path;
  fs::create_directories(to);
  fs::copy(fs::path(GESTOR_SOURCE_DIR) / "tests" / "apps" / name, to,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

namespace {

// Runs `argv` headless in `cwd` with the private root, the key script and
// the dump file of `run`, plus `env`; stdout and stderr go to files.
RunResult RunChild(const GestorRun& run, const std::string& cwd, std::vector<std::string> args,
                   const std::string& keys, const std::vector<std::pair<std::string, std::string>>& env) {
  const std::string screen = run.dir() + "/screen.txt";
  const std::string script = run.dir() + "/keys.txt";
  const std::string out = run.dir() + "/stdout.txt";
  const std::string err = run.dir() + "/stderr.txt";
  std::ofstream(script, std::ios::binary) << keys;
  fs::remove(screen);

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
    setenv("GESTOR_DISPLAY", "headless", 1);
    setenv("GESTOR_ROOT", run.root().c_str(), 1);
    setenv("GESTOR_SCREEN", screen.c_str(), 1);
    setenv("GESTOR_KEYS", script.c_str(), 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A run that hangs is a failure, not a stuck test suite.
    alarm(60);
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  }
  result.screen = run.ReadFile("screen.txt");
  result.out = run.ReadFile("stdout.txt");
  result.err = run.ReadFile("stderr.txt");
  return result;
}

}  // namespace

RunResult GestorRun::Run(const std::vector<std::string>& args, const std::string& keys,
                         const std::vector<std::pair<std::string, std::string>>& env) const {
  std::vector<std::string> argv{GESTOR_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChild(*this, dir_, argv, keys, env);
}

RunResult GestorRun::RunShell(const std::string& command, const std::string& cwd, const std::string& keys) const {
  return RunChild(*this, cwd, {"/bin/sh", "-c", command}, keys, {});
}

}  // namespace gestor::e2e
