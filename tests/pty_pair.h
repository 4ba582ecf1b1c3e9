// A pseudo-terminal pair standing in for a serial printer: the device
// side is named to the engine through GESTOR_COMn, the test reads what
// the printer would receive from the controlling side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace gestor {

class PtyPair {
 public:
  // Opens the pair and points GESTOR_COM<n> at its device side.
  explicit PtyPair(char n) : var_(std::string("GESTOR_COM") + n) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    device_ = name;
    setenv(var_.c_str(), name, 1);
  }
  ~PtyPair() {
    unsetenv(var_.c_str());
    if (master_ >= 0) close(master_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return !device_.empty(); }
  const std::string& device() const { return device_; }

  // Sends bytes as the printer would answer.
  bool Send(const std::string& bytes) {
    return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // What arrived, waiting up to `wait_ms` for the first byte and shortly
  // for more.
  std::string Received(int wait_ms = 2000) {
    std::string got;
    char buf[512];
    for (int wait = wait_ms;; wait = 100) {
      struct pollfd pfd = {master_, POLLIN, 0};
      if (poll(&pfd, 1, wait) <= 0 || (pfd.revents & POLLIN) == 0) break;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  std::string var_;
  std::string device_;
  int master_ = -1;
};

}  // namespace gestor
