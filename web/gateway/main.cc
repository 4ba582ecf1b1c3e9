// gestor-web: the applications of gestor in a browser. Serves the client
// page and runs one engine per browser session (server.h); prints the
// address with its token once it listens. SIGTERM or SIGINT end every
// session as leaving the application does, then the program exits 0.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "auth.h"
#include "server.h"

namespace {

namespace fs = std::filesystem;
using gestor_web::ServerOptions;

// The usage text goes to standard output for --help and to standard error after a malformed
// option.
constexpr const char* kUsage =
    "usage: gestor-web [--listen HOST:PORT] [--users FILE] [--max-sessions N]\n"
    "                  [--grace SECONDS] [--idle SECONDS] [--origin URL] [--gestor PATH]\n"
    "                  [--web DIR]\n"
    "                  [gestor options...]\n"
    "       gestor-web --add-user FILE NAME    (the password is read from standard input)\n"
    "Listens on 127.0.0.1 unless told otherwise and prints the address to open, with\n"
    "a token made at this start. GESTOR_ROOT and the gestor options are those of gestor.\n";

// The options of the gateway; every other argument goes to the engines.
const std::set<std::string> kOwnOptions = {"--listen", "--users", "--gestor", "--web",
                                           "--max-sessions", "--grace", "--idle", "--origin"};

// The folder of this program.
fs::path ProgramFolder() {
  // /proc/self/exe names the running binary. When it cannot be read, the current directory stands
  // in as the program folder.
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

// The client's files: beside the program (a build tree), or in
// share/gestor/web beside its bin folder (an installed copy).
std::string WebFolder(const fs::path& program) {
  const fs::path here = program / "share" / "gestor" / "web";
  // index.html marks a build tree's copy. Otherwise the installed path one level up is returned
  // unchecked, and Server::Start reports any file missing there.
  if (fs::exists(here / "index.html")) return here.string();
  return (program.parent_path() / "share" / "gestor" / "web").string();
}

bool ParseNumber(const std::string& text, long low, long high, long* out) {
  char* end = nullptr;
  // The whole text must be decimal digits within [low, high]. So "8080x", "" and "70000" are all
  // refused for a port.
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || v < low || v > high) return false;
  *out = v;
  return true;
}

bool ParseListen(const std::string& text, ServerOptions* opt) {
  // The last colon splits host from port, so "[::1]:8080" keeps the colons inside the brackets.
  // The brackets are then stripped, leaving "::1".
  const size_t colon = text.rfind(':');
  long port = 0;
  if (colon == std::string::npos || !ParseNumber(text.substr(colon + 1), 0, 65535, &port)) return false;
  opt->host = text.substr(0, colon);
  if (opt->host.size() > 2 && opt->host.front() == '[' && opt->host.back() == ']') {
    opt->host = opt->host.substr(1, opt->host.size() - 2);
  }
  opt->port = static_cast<uint16_t>(port);
  // An empty host, as in ":8080", is refused.
  return !opt->host.empty();
}

// The password for --add-user: one line of standard input, not echoed on a
// terminal.
std::string ReadPassword() {
  const bool tty = isatty(0) != 0;
  termios old{};
  if (tty) {
    std::fprintf(stderr, "password: ");
    // Echo is switched off only on a terminal; piped input is read as it comes.
    tcgetattr(0, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(0, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (tty) {
    tcsetattr(0, TCSANOW, &old);
    std::fprintf(stderr, "\n");
  }
  // A trailing carriage return from a CRLF line is dropped, so it does not become part of the
  // password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int AddUser(const std::string& file, const std::string& name) {
  const std::string password = ReadPassword();
  std::string why;
  if (!gestor_web::UserAdd(file, name, password, &why)) {
    std::fprintf(stderr, "gestor-web: %s\n", why.c_str());
    // Exit status 2 is used here, as for malformed arguments in main.
    return 2;
  }
  std::fprintf(stderr, "gestor-web: user %s written to %s\n", name.c_str(), file.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gestor_web::AuthInit()) {
    std::fprintf(stderr, "gestor-web: libsodium cannot start\n");
    return 1;
  }
  const fs::path program = ProgramFolder();
  ServerOptions opt;
  opt.gestor = (program / "gestor").string();
  opt.web_dir = WebFolder(program);
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    std::string value;
    bool joined = false;   // --name=value
    const size_t eq = arg.find('=');
    // Only the gateway's own options are split at '='. Any other argument, even one containing
    // '=', goes to the engine unchanged.
    if (eq != std::string::npos && kOwnOptions.count(arg.substr(0, eq)) != 0) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      joined = true;
    }
    // The lambda takes the value from the "=" form or from the next argument, advancing i past it.
    // An empty value counts as missing.
    auto next = [&](std::string* out) {
      if (joined) {
        *out = value;
      } else if (i + 1 < argc) {
        *out = argv[++i];
      } else {
        return false;
      }
      return !out->empty();
    };
    long n = 0;
    std::string v;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--add-user") {
      if (i + 2 >= argc) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      // --add-user writes the file and ends the program at once. Arguments after NAME are ignored
      // and no server starts.
      return AddUser(argv[i + 1], argv[i + 2]);
    } else if (arg == "--listen") {
      if (!next(&v) || !ParseListen(v, &opt)) {
        std::fprintf(stderr, "gestor-web: --listen takes HOST:PORT\n");
        return 2;
      }
    } else if (arg == "--users") {
      if (!next(&opt.users_file)) return std::fputs(kUsage, stderr), 2;
    } else if (arg == "--origin") {
      if (!next(&opt.origin) || (opt.origin.rfind("http://", 0) != 0 && opt.origin.rfind("https://", 0) != 0) ||
          opt.origin.back() == '/') {
        std::fprintf(stderr, "gestor-web: --origin takes the page's public origin, as https://host[:port]\n");
        return 2;
      }
    } else if (arg == "--gestor") {
      if (!next(&opt.gestor)) return std::fputs(kUsage, stderr), 2;
    } else if (arg == "--web") {
      if (!next(&opt.web_dir)) return std::fputs(kUsage, stderr), 2;
    } else if (arg == "--max-sessions" || arg == "--grace" || arg == "--idle") {
      // All three numbers share the range 1 to 1000000, so zero is refused for each.
      if (!next(&v) || !ParseNumber(v, 1, 1000000, &n)) {
        std::fprintf(stderr, "gestor-web: %s takes a positive number\n", arg.c_str());
        return 2;
      }
      if (arg == "--max-sessions") opt.max_sessions = static_cast<size_t>(n);
      if (arg == "--grace") opt.grace_seconds = static_cast<int>(n);
      if (arg == "--idle") opt.idle_seconds = static_cast<int>(n);
    } else {
      // Unrecognised arguments keep their order. A value following an engine option lands here on
      // the next iteration.
      opt.gestor_args.push_back(argv[i]);   // an option of the engine
    }
  }

  // With SIGPIPE ignored, writing to a closed socket or engine channel fails with an error code
  // that the handlers see. Without this, such a write would end the process.
  signal(SIGPIPE, SIG_IGN);
  boost::asio::io_context io;
  gestor_web::Server server(io, opt);
  std::string why;
  if (!server.Start(&why)) {
    std::fprintf(stderr, "gestor-web: %s\n", why.c_str());
    return 1;
  }
  // The handler runs only once; the stop itself continues in Server's timers and handlers.
  boost::asio::signal_set stop(io, SIGTERM, SIGINT);
  stop.async_wait([&server](const boost::system::error_code& ec, int) {
    if (!ec) server.Stop();
  });
  // A colon in the host means an IPv6 address, which needs brackets in a URL.
  const bool v6 = opt.host.find(':') != std::string::npos;
  std::printf("gestor-web: open http://%s%s%s:%u/?token=%s\n", v6 ? "[" : "", opt.host.c_str(),
              v6 ? "]" : "", server.Port(), server.Token().c_str());
  std::fflush(stdout);
  // The loop runs until Server's stop timers call io.stop(), after which main returns 0.
  io.run();
  return 0;
}
