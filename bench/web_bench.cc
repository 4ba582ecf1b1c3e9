// The browser front-end on loopback: gestor-web started on the default
// application, driven by WebSocket clients of this benchmark (Boost.Beast,
// as the gateway; no browser, whose own drawing is not the engine's time).
//   - round trip: a character typed into the customers' code field, from
//     the event sent to the first changed rows received, then a Backspace,
//     and so on; median and 95th percentile;
//   - memory: the resident size of each session's engine and of the gateway;
//   - 50 sessions at once, each opening the customers' window, finding a
//     customer and leaving, their keys taken in turn: every one must see its
//     customer (a failure stops the run).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench.h"
#include "process.h"

namespace gestor::bench {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kRoundTrips = 400;
constexpr int kSessions = 50;
constexpr unsigned kGuardSeconds = 600;   // a hang ends the run instead of holding it

struct Gateway {
  pid_t pid = -1;
  std::string host, port, token;
};

Gateway StartGateway(const std::string& root) {
  int out[2];
  Check(pipe(out) == 0, "pipe");
  Gateway g;
  g.pid = fork();
  if (g.pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("GESTOR_ROOT", root.c_str(), 1);
    execl(GESTOR_WEB_BINARY, GESTOR_WEB_BINARY, "--listen", "127.0.0.1:0", "--max-sessions", "64",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  std::smatch m;
  Check(std::regex_search(line, m, std::regex("http://([0-9.]+):([0-9]+)/\\?token=([0-9a-f]+)")),
        "gestor-web printed no address: " + line);
  g.host = m[1];
  g.port = m[2];
  g.token = m[3];
  return g;
}

// One browser session.
class Client {
 public:
  explicit Client(net::io_context& io) : io_(io), ws_(io) {}

  void Open(const Gateway& g) {
    tcp::resolver resolver(io_);
    const auto at = resolver.resolve(g.host, g.port);
    tcp::socket http_socket(io_);
    net::connect(http_socket, at);
    http::request<http::empty_body> req{http::verb::get, "/?token=" + g.token, 11};
    req.set(http::field::host, g.host + ":" + g.port);
    http::write(http_socket, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(http_socket, buf, res);
    const std::string cookie(res[http::field::set_cookie]);
    Check(res.result() == http::status::see_other && !cookie.empty(), "the token gave no session");
    net::connect(ws_.next_layer(), at);
    ws_.next_layer().set_option(tcp::no_delay(true));   // as browsers do
    const std::string origin = "http://" + g.host + ":" + g.port;
    const std::string sent_cookie = cookie.substr(0, cookie.find(';'));
    ws_.set_option(websocket::stream_base::decorator([origin, sent_cookie](websocket::request_type& r) {
      r.set(http::field::origin, origin);
      r.set(http::field::cookie, sent_cookie);
    }));
    ws_.handshake(g.host + ":" + g.port, "/ws");
    Until("\"t\":\"keys\"");
  }

  void Send(const std::string& event) {
    ws_.text(true);
    ws_.write(net::buffer(event));
  }

  // Reads messages up to one holding `part`; gives it.
  std::string Until(const std::string& part) {
    for (;;) {
      beast::flat_buffer buf;
      ws_.read(buf);
      std::string msg = beast::buffers_to_string(buf.data());
      if (msg.find(part) != std::string::npos) return msg;
    }
  }

  void Key(const std::string& name, const std::string& until) {
    Send("{\"t\":\"key\",\"key\":\"" + name + "\"}");
    Until(until);
  }

 private:
  net::io_context& io_;
  websocket::stream<tcp::socket> ws_;
};

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

std::vector<pid_t> Children(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
      out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return out;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// From the start menu to the customers' window, the focus on the code.
void OpenCustomers(Client& c) {
  c.Key("Enter", "Fichero de clientes");
  c.Key("Enter", "Codigo:");
}

}  // namespace

void RunWebBench(const Options& opt) {
  const std::string root = opt.dir + "/web-root";
  FreshFolder(root);
  const ChildRun first = Spawn({GESTOR_BINARY, "/RUN:'PrcExec X'"}, opt.dir,
                               {{"GESTOR_ROOT", root}, {"GESTOR_DISPLAY", "headless"}});
  Check(first.exit_code == 0, "the first start of the default application");
  alarm(kGuardSeconds);
  const Gateway g = StartGateway(root);
  net::io_context io;

  std::printf("\nbrowser front-end on loopback: gestor-web, WebSocket clients of this benchmark\n");
  {
    Client c(io);
    c.Open(g);
    OpenCustomers(c);
    std::vector<double> ms;
    for (int i = 0; i < kRoundTrips; i++) {
      const auto t0 = Clock::now();
      c.Send(i % 2 == 0 ? "{\"t\":\"type\",\"text\":\"7\"}" : "{\"t\":\"key\",\"key\":\"Backspace\"}");
      c.Until("\"t\":\"rows\"");
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf("%-52s %10s %10s\n", "keystroke to changed rows", "median ms", "p95 ms");
    std::printf("%-52s %10.3f %10.3f\n", "a character typed into a field, or a Backspace",
                Percentile(ms, 0.5), Percentile(ms, 0.95));
  }

  std::vector<std::unique_ptr<Client>> clients;
  const auto t0 = Clock::now();
  for (int i = 0; i < kSessions; i++) {
    clients.push_back(std::make_unique<Client>(io));
    clients.back()->Open(g);
  }
  // The keys of every session in turn, each waiting for what it shows.
  for (auto& c : clients) OpenCustomers(*c);
  for (auto& c : clients) c->Send("{\"t\":\"type\",\"text\":\"000002\"}");
  for (auto& c : clients) c->Until("000002");
  for (auto& c : clients) c->Key("Enter", "Construcciones Ebro");
  const double held_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();

  const std::vector<pid_t> engines = Children(g.pid);
  long engine_kb = 0;
  for (pid_t p : engines) engine_kb += RssKb(p);
  Check(engines.size() >= static_cast<size_t>(kSessions), "an engine per session");
  std::printf("%-52s %10s %10s\n", "sessions", "KB each", "total ms");
  std::printf("%-52s %10ld %10.0f\n",
              (std::to_string(kSessions) + " at once: open, find a customer (engine RSS)").c_str(),
              engine_kb / static_cast<long>(engines.size()), held_ms);
  std::printf("%-52s %10ld\n", "the gateway holding them (RSS)", RssKb(g.pid));

  for (auto& c : clients) c->Key("Esc", "\"t\":");
  clients.clear();
  kill(g.pid, SIGTERM);
  int status = 0;
  waitpid(g.pid, &status, 0);
  alarm(0);
  Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "gestor-web ends with 0 on SIGTERM");
}

}  // namespace gestor::bench
