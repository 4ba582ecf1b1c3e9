// Engine processes (see the header).
#include "engine_child.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace gestor_web {

namespace {

constexpr int kEngineFd = 3;
constexpr const char* kEngineFdText = "3";

}  // namespace

bool EngineSpawn(const std::string& gestor, const std::vector<std::string>& args, EngineChild* out,
                 std::string* why) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    *why = std::string("socketpair: ") + std::strerror(errno);
    return false;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(gestor.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    *why = std::string("fork: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec, save setenv in a
    // process of one thread.
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
    }
    // The engine's end becomes its descriptor kEngineFd, kept across exec;
    // nothing else of the gateway (the listening socket, other sessions'
    // channels and connections) reaches the engine.
    if (fds[1] != kEngineFd) {
      dup2(fds[1], kEngineFd);
    } else {
      fcntl(kEngineFd, F_SETFD, 0);
    }
    close_range(kEngineFd + 1, ~0U, 0);
    setenv("GESTOR_DISPLAY", "web", 1);
    setenv("GESTOR_WEB_FD", kEngineFdText, 1);
    execv(gestor.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  out->pid = pid;
  out->fd = fds[0];
  return true;
}

}  // namespace gestor_web
