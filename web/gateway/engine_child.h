// One engine process for one browser session.
//
// EngineSpawn starts `gestor` with the given arguments, GESTOR_DISPLAY=web
// and its end of a new stream socket pair (the channel of the engine's web
// display) as descriptor 3, GESTOR_WEB_FD=3, and no other descriptor of the
// gateway; the gateway keeps the other end. The child
// runs in a process group of its own (a Ctrl+C meant for the gateway does not
// reach it), with standard input and output on /dev/null and the gateway's
// standard error. Ending a session closes the gateway's end: the engine then
// leaves as from a terminal that hung up, nothing half-typed stored.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace gestor_web {

struct EngineChild {
  pid_t pid = -1;
  int fd = -1;   // the gateway's end of the channel
};

// false (with the reason) when the socket or the process cannot be made.
[[nodiscard]] bool EngineSpawn(const std::string& gestor, const std::vector<std::string>& args,
                               EngineChild* out, std::string* why);

}  // namespace gestor_web
