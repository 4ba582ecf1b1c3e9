// The gateway's server (see the header).
#include "server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <utility>   // before Asio, whose awaitable.hpp uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "auth.h"
#include "engine_child.h"

namespace gestor_web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// This cookie carries a session identifier; Reply sets it and Handle reads it back.
constexpr const char* kCookieName = "gestor_session";
// Sweep wakes this often, so a time limit is enforced up to this many seconds late.
constexpr int kSweepSeconds = 5;
// A whole HTTP request must arrive within this time from the start of its read.
constexpr int kReadTimeoutSeconds = 30;
// This is the pause between the last engine's reap and io.stop(), leaving queued "ended" messages
// time to be written.
constexpr int kLastWordsMs = 100;

// Static files by path; nothing else of the folder is served.
struct StaticFile {
  const char* path;
  const char* file;
  const char* type;
};
// Only these paths serve files. Each file is read once by Start and kept in memory.
constexpr StaticFile kStaticFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/app.css", "app.css", "text/css; charset=utf-8"},
};
constexpr const char* kLoginFile = "login.html";

// The client page may load scripts, styles, images and connections only from its own origin. It
// cannot be framed, and forms post only back to it.
constexpr const char* kSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
// The login page may use inline styles and post its form to its own origin. It has no script
// source at all.
constexpr const char* kLoginPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'";

// The whole file is returned; *ok is false only when it cannot be opened.
std::string ReadWhole(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A cookie's value in a Cookie header; empty when absent.
std::string CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const size_t semi = header.find(';');
    std::string_view part = header.substr(0, semi);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // The name must be followed directly by '=', so "gestor_sessionx=1" does not match. For
    // example, "a=1; gestor_session=ab" yields "ab".
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=') {
      return std::string(part.substr(name.size() + 1));
    }
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return std::string();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string UrlDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A parameter of a query or form text ("a=1&b=2"); empty when absent.
std::string FormValue(std::string_view text, std::string_view name) {
  while (!text.empty()) {
    const size_t amp = text.find('&');
    const std::string_view part = text.substr(0, amp);
    const size_t eq = part.find('=');
    // The first matching name wins. Names are compared undecoded, and only the value is
    // URL-decoded.
    if (eq != std::string_view::npos && part.substr(0, eq) == name) return UrlDecode(part.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return std::string();
}

}  // namespace

class WsConn;

// One browser session: its cookie, its engine and the socket showing it.
struct Session {
  // The identifier is also the session's key in Server::Impl::sessions and the value of its
  // cookie.
  std::string id;
  EngineChild engine;
  // The channel is null while no engine runs. EngineRead, EngineSend and EngineWriteNext all stop
  // on null.
  std::unique_ptr<net::posix::stream_descriptor> channel;
  net::streambuf engine_in;
  // These lines wait for the engine, each ending in '\n'. The front one is the one being written.
  std::deque<std::string> to_engine;
  // This is the socket currently showing the session, held weakly. Attach replaces it, and Gone or
  // EndSession clears it.
  std::weak_ptr<WsConn> client;
  // Sweep compares this with grace_seconds while no socket is attached.
  Clock::time_point detached = Clock::now();  // when the last socket went
  Clock::time_point active = Clock::now();    // the last message of the browser
};

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  net::io_context& io;
  ServerOptions opt;
  tcp::acceptor acceptor;
  net::signal_set child_signal;
  net::steady_timer sweep;
  net::steady_timer stop_timer;
  std::string token;
  std::map<std::string, std::string> files;   // path -> contents
  std::string login_page;
  Users users;
  LoginThrottle throttle;
  // The map goes from identifier to session. FindSession scans it whole rather than using find.
  std::map<std::string, std::shared_ptr<Session>, std::less<>> sessions;
  // These are the pids of engines not yet reaped. Stop's shutdown waits for the set to empty.
  std::set<pid_t> children;
  // Stop sets this once. Requests then get 503, and both the accept loop and Sweep end.
  bool stopping = false;

  Impl(net::io_context& i, ServerOptions o)
      : io(i), opt(std::move(o)), acceptor(i), child_signal(i, SIGCHLD), sweep(i), stop_timer(i) {}

  bool Start(std::string* why);
  void Accept();
  void WaitChildren();
  void Sweep();
  void Reap();
  void Stop();
  void StopWhenDone();

  std::shared_ptr<Session> NewSession();
  std::shared_ptr<Session> FindSession(const std::string& id) const {
    // An empty cookie finds no session without scanning.
    if (id.empty()) return nullptr;
    // Every identifier is compared, in constant time each.
    std::shared_ptr<Session> found;
    for (const auto& [key, s] : sessions) {
      // The loop does not break on a match, so its length does not depend on where the match sits.
      if (SecretEqual(key, id)) found = s;
    }
    return found;
  }
  void EndSession(const std::shared_ptr<Session>& s, const char* why);
  bool EngineStart(const std::shared_ptr<Session>& s);
  void EngineRead(const std::shared_ptr<Session>& s);
  void EngineSend(const std::shared_ptr<Session>& s, std::string line);
  void EngineWriteNext(const std::shared_ptr<Session>& s);
  void EngineGone(const std::shared_ptr<Session>& s);
  void Attach(const std::shared_ptr<Session>& s, const std::shared_ptr<WsConn>& ws);
};

// A WebSocket of a session.
class WsConn : public std::enable_shared_from_this<WsConn> {
 public:
  // The shared server pointer keeps Impl alive for as long as this socket is.
  WsConn(std::shared_ptr<Server::Impl> server, tcp::socket socket)
      : server_(std::move(server)), ws_(std::move(socket)) {}

  void Accept(http::request<http::string_body> req, std::shared_ptr<Session> session) {
    session_ = session;
    upgrade_ = std::move(req);
    // A larger message fails the read, which detaches this socket through Gone.
    ws_.read_message_max(kMaxMessage);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.async_accept(upgrade_, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      const auto s = self->session_.lock();
      // A session ended during the handshake gets a close instead of an attach.
      if (!s) return self->Close();
      self->server_->Attach(s, self);
      self->Read();
    });
  }

  // Only one write runs at a time. A write starts here only when the queue was empty, and
  // WriteNext's handler chains the rest.
  void Send(std::string text) {
    if (closing_) return;
    out_.push_back(std::move(text));
    if (out_.size() == 1) WriteNext();
  }

  // Sends a last message, then closes.
  void SendAndClose(std::string text) {
    // When messages are queued, the close waits for WriteNext's handler. When nothing is queued,
    // it happens here at once.
    Send(std::move(text));
    close_after_ = true;
    if (out_.empty()) Close();
  }

  // Close runs only once. Once closing_ is set, Send drops any new messages.
  void Close() {
    if (closing_) return;
    closing_ = true;
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
  }

 private:
  void Read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, size_t) {
      // A read error, such as a close, a timeout or a too-large message, detaches this socket from
      // its session.
      if (ec) return self->Gone();
      std::string msg = beast::buffers_to_string(self->in_.data());
      self->in_.consume(self->in_.size());
      const auto s = self->session_.lock();
      // A socket whose session has ended, or that a newer socket has replaced, closes instead of
      // forwarding.
      if (!s || s->client.lock() != self) return self->Close();
      // One event a line: a message with a line break is not one event.
      if (msg.find_first_of("\r\n") == std::string::npos && !msg.empty()) {
        // Only a forwarded event counts as activity for the idle limit.
        s->active = Clock::now();
        self->server_->EngineSend(s, std::move(msg));
      }
      self->Read();
    });
  }

  void WriteNext() {
    // Every frame is sent as text, carrying one line of the engine's output.
    ws_.text(true);
    ws_.async_write(net::buffer(out_.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Gone();
      self->out_.pop_front();
      if (!self->out_.empty()) return self->WriteNext();
      if (self->close_after_) self->Close();
    });
  }

  void Gone() {
    out_.clear();
    // The client is cleared only if it is still this socket, so a newer socket's attachment is
    // kept. The detach time starts the grace period that Sweep checks.
    if (const auto s = session_.lock(); s && s->client.lock() == shared_from_this()) {
      s->client.reset();
      s->detached = Clock::now();
    }
  }

  std::shared_ptr<Server::Impl> server_;
  websocket::stream<beast::tcp_stream> ws_;
  http::request<http::string_body> upgrade_;
  beast::flat_buffer in_;
  std::deque<std::string> out_;
  std::weak_ptr<Session> session_;
  bool closing_ = false;
  bool close_after_ = false;
};

// One HTTP connection: requests one after the other, until one becomes a
// WebSocket.
class HttpConn : public std::enable_shared_from_this<HttpConn> {
 public:
  HttpConn(std::shared_ptr<Server::Impl> server, tcp::socket socket)
      : server_(std::move(server)), stream_(std::move(socket)) {}

  void Read() {
    // A parser handles one message, so each request gets a fresh one. Its header and body limits
    // bound what a request can make the gateway hold.
    parser_.emplace();
    parser_->header_limit(kMaxHeader);
    parser_->body_limit(kMaxBody);
    // The timer covers the whole read, so a slow request is cut off after kReadTimeoutSeconds.
    stream_.expires_after(std::chrono::seconds(kReadTimeoutSeconds));
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Shut();
      self->Handle(self->parser_->release());
    });
  }

 private:
  using Request = http::request<http::string_body>;
  using Response = http::response<http::string_body>;

  // Errors are ignored here because the peer may already have closed the socket.
  void Shut() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
  }

  void Reply(const Request& req, http::status status, std::string body, const char* type,
             const std::string& cookie = std::string(), const char* location = nullptr,
             const char* policy = kSecurityPolicy) {
    // The response lives in a shared_ptr captured by the handler, so it outlives this call until
    // async_write completes.
    auto res = std::make_shared<Response>(status, req.version());
    res->set(http::field::server, "gestor-web");
    res->set(http::field::content_type, type);
    res->set(http::field::cache_control, "no-store");
    res->set("Content-Security-Policy", policy);
    res->set("X-Content-Type-Options", "nosniff");
    res->set("X-Frame-Options", "DENY");
    res->set("Referrer-Policy", "no-referrer");
    if (!cookie.empty()) {
      // The Secure attribute is added only when --origin is an https address.
      const bool secure = server_->opt.origin.rfind("https://", 0) == 0;
      res->set(http::field::set_cookie, std::string(kCookieName) + "=" + cookie +
                                            "; Path=/; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : ""));
    }
    if (location != nullptr) res->set(http::field::location, location);
    // Keep-alive follows the request. Without it, the handler shuts the connection after the
    // write.
    res->keep_alive(req.keep_alive());
    res->body() = std::move(body);
    res->prepare_payload();
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      // A write error or a non-keep-alive reply ends the connection; otherwise the next request is
      // read.
      if (ec || !res->keep_alive()) return self->Shut();
      self->Read();
    });
  }

  void Refuse(const Request& req, http::status status) {
    const bool unauthorized = status == http::status::unauthorized;
    Reply(req, status,
          unauthorized ? "401 Unauthorized: open the address with the token that gestor-web printed "
                         "when it started.\n"
                       : std::to_string(static_cast<int>(status)) + " " +
                             std::string(http::obsolete_reason(status)) + "\n",
          "text/plain; charset=utf-8");
  }

  std::string RemoteAddress() {
    beast::error_code ec;
    const auto ep = stream_.socket().remote_endpoint(ec);
    // The address is empty when the peer's endpoint cannot be read. All such logins then share one
    // throttle entry.
    return ec ? std::string() : ep.address().to_string();
  }

  void Handle(Request req) {
    Server::Impl& srv = *server_;
    const std::string_view target(req.target().data(), req.target().size());
    const size_t q = target.find('?');
    const std::string path(target.substr(0, q));
    const std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    const std::string cookie = CookieValue(std::string_view(req[http::field::cookie].data(),
                                                            req[http::field::cookie].size()),
                                           kCookieName);
    // An unknown or empty cookie gives a null session here.
    std::shared_ptr<Session> session = srv.FindSession(cookie);

    if (srv.stopping) return Refuse(req, http::status::service_unavailable);

    // The token: a new session unless the cookie already names one.
    const std::string token = FormValue(query, "token");
    // A token in the query is handled before anything else. A wrong token gets 403. A right one
    // redirects to "/", keeping a session the cookie already names or setting a new session's
    // cookie, so the token leaves the address bar.
    if (!token.empty()) {
      if (!SecretEqual(token, srv.token)) return Refuse(req, http::status::forbidden);
      if (session) return Reply(req, http::status::see_other, "", "text/plain", "", "/");
      session = srv.NewSession();
      if (!session) return Refuse(req, http::status::service_unavailable);
      return Reply(req, http::status::see_other, "", "text/plain", session->id, "/");
    }

    // Login answers only when a users file was given, whether or not a session exists.
    if (path == "/login" && req.method() == http::verb::post && !srv.opt.users_file.empty()) {
      return Login(req);
    }
    if (!session) {
      // A cookie naming no session, because it ended or never existed, gets 403 rather than the
      // login page.
      if (!cookie.empty()) return Refuse(req, http::status::forbidden);
      if (path == "/" && !srv.opt.users_file.empty()) {
        return Reply(req, http::status::ok, srv.login_page, "text/html; charset=utf-8", "", nullptr,
                     kLoginPolicy);
      }
      return Refuse(req, http::status::unauthorized);
    }

    if (path == "/ws" && websocket::is_upgrade(req)) {
      const std::string_view origin(req[http::field::origin].data(), req[http::field::origin].size());
      const std::string host(req[http::field::host].data(), req[http::field::host].size());
      const std::string own = srv.opt.origin.empty() ? "http://" + host : srv.opt.origin;
      if (host.empty() || origin != own) return Refuse(req, http::status::forbidden);
      // The socket moves to the WsConn. This HttpConn reads no further and goes away with its last
      // reference.
      auto ws = std::make_shared<WsConn>(server_, stream_.release_socket());
      ws->Accept(std::move(req), session);
      return;
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      return Refuse(req, http::status::method_not_allowed);
    }
    for (const StaticFile& f : kStaticFiles) {
      // Start filled srv.files for every path in kStaticFiles, so this lookup always finds
      // contents.
      if (path == f.path) return Reply(req, http::status::ok, srv.files[f.path], f.type);
    }
    Refuse(req, http::status::not_found);
  }

  void Login(const Request& req) {
    Server::Impl& srv = *server_;
    const std::string addr = RemoteAddress();
    const auto now = Clock::now();
    // A throttled address gets 429 without its password being checked.
    if (!srv.throttle.Allowed(addr, now)) return Refuse(req, http::status::too_many_requests);
    const std::string name = FormValue(req.body(), "user");
    const std::string password = FormValue(req.body(), "password");
    // A failure lengthens the address's delay and redirects to "/?failed". That path has no token
    // and no session, so it serves the login page again.
    if (!srv.users.Check(name, password)) {
      srv.throttle.Failed(addr, now);
      return Reply(req, http::status::see_other, "", "text/plain", "", "/?failed");
    }
    srv.throttle.Succeeded(addr);
    const auto session = srv.NewSession();
    // NewSession fails when max_sessions are open, giving 503 after the throttle entry has already
    // been cleared.
    if (!session) return Refuse(req, http::status::service_unavailable);
    Reply(req, http::status::see_other, "", "text/plain", session->id, "/");
  }

  std::shared_ptr<Server::Impl> server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

bool Server::Impl::Start(std::string* why) {
  for (const StaticFile& f : kStaticFiles) {
    bool ok = false;
    // The files are read once, so changes in the web folder show only after a restart.
    files[f.path] = ReadWhole(opt.web_dir + "/" + f.file, &ok);
    if (!ok) {
      *why = "cannot read the client file " + opt.web_dir + "/" + f.file;
      return false;
    }
  }
  if (!opt.users_file.empty()) {
    bool ok = false;
    login_page = ReadWhole(opt.web_dir + "/" + kLoginFile, &ok);
    if (!ok) {
      *why = "cannot read the client file " + opt.web_dir + "/" + kLoginFile;
      return false;
    }
    // A failing Load sets *why itself. The users file is read only here, at start.
    if (!users.Load(opt.users_file, why)) return false;
  }
  // A new token is made at each start, so links from an earlier run no longer open a session.
  token = RandomHex();
  beast::error_code ec;
  const auto address = net::ip::make_address(opt.host, ec);
  if (ec) {
    *why = "not an IP address: " + opt.host;
    return false;
  }
  const tcp::endpoint ep(address, opt.port);
  // Each step runs only if the one before succeeded, so the first error is the one reported.
  // reuse_address lets a restart bind while old connections linger.
  if (acceptor.open(ep.protocol(), ec); !ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(ep, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    *why = "cannot listen on " + opt.host + ":" + std::to_string(opt.port) + ": " + ec.message();
    return false;
  }
  // Three loops start here: accepting connections, reaping engines on SIGCHLD and sweeping
  // sessions.
  Accept();
  WaitChildren();
  Sweep();
  return true;
}

void Server::Impl::Accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    // Once Stop closes the acceptor, the pending accept completes and the loop ends here.
    if (self->stopping) return;
    if (!ec) {
      // Small messages go out at once: a keystroke's update is one short frame.
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<HttpConn>(self, std::move(socket))->Read();
    }
    // Other accept errors are skipped and accepting goes on.
    self->Accept();
  });
}

void Server::Impl::Reap() {
  for (;;) {
    int status = 0;
    // Every exited child is collected without blocking, because one SIGCHLD can stand for several
    // exits.
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) break;
    children.erase(pid);
  }
  // While stopping, each reap checks whether the last engine has gone.
  if (stopping) StopWhenDone();
}

void Server::Impl::WaitChildren() {
  child_signal.async_wait([self = shared_from_this()](beast::error_code ec, int) {
    if (ec) return;
    self->Reap();
    // The wait is re-armed after each signal; an error, such as a cancel, ends the loop.
    self->WaitChildren();
  });
}

void Server::Impl::Sweep() {
  sweep.expires_after(std::chrono::seconds(kSweepSeconds));
  sweep.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || self->stopping) return;
    const auto now = Clock::now();
    // Sessions are gathered first because EndSession erases from the map being walked.
    std::vector<std::shared_ptr<Session>> ending;
    for (const auto& [id, s] : self->sessions) {
      const bool detached = !s->client.lock();
      // A detached session ends once grace_seconds pass. Any session, attached or within grace,
      // also ends after idle_seconds with no browser event. For example, with --idle 600 an open
      // but unused tab ends 600 to 605 seconds after its last event.
      if (detached && now - s->detached > std::chrono::seconds(self->opt.grace_seconds)) {
        ending.push_back(s);
      } else if (now - s->active > std::chrono::seconds(self->opt.idle_seconds)) {
        ending.push_back(s);
      }
    }
    for (const auto& s : ending) self->EndSession(s, "idle");
    self->Sweep();
  });
}

std::shared_ptr<Session> Server::Impl::NewSession() {
  // No session is made at max_sessions. The identifier is 64 random hex digits, made like the
  // token.
  if (sessions.size() >= opt.max_sessions) return nullptr;
  auto s = std::make_shared<Session>();
  s->id = RandomHex();
  sessions[s->id] = s;
  return s;
}

void Server::Impl::EndSession(const std::shared_ptr<Session>& s, const char* why) {
  // The browser is told why before its socket closes.
  if (const auto ws = s->client.lock()) ws->SendAndClose(std::string("{\"t\":\"ended\",\"why\":\"") + why + "\"}");
  s->client.reset();
  if (s->channel) {
    beast::error_code ec;
    s->channel->close(ec);   // the engine leaves as from a hung-up terminal
    s->channel.reset();
  }
  // Handlers still holding the session find its channel null, so they stop.
  sessions.erase(s->id);
}

bool Server::Impl::EngineStart(const std::shared_ptr<Session>& s) {
  std::string why;
  if (!EngineSpawn(opt.gestor, opt.gestor_args, &s->engine, &why)) {
    std::fprintf(stderr, "gestor-web: cannot start the engine: %s\n", why.c_str());
    return false;
  }
  // The pid is tracked so Stop can wait for it or kill it.
  children.insert(s->engine.pid);
  s->channel = std::make_unique<net::posix::stream_descriptor>(io, s->engine.fd);
  // The buffers are reset because an engine can start again for a session whose previous engine
  // left.
  s->engine_in.consume(s->engine_in.size());
  s->to_engine.clear();
  EngineRead(s);
  return true;
}

void Server::Impl::EngineRead(const std::shared_ptr<Session>& s) {
  net::async_read_until(*s->channel, s->engine_in, '\n',
                        [self = shared_from_this(), s](beast::error_code ec, size_t n) {
    if (ec) return self->EngineGone(s);
    // n includes the '\n', so the line is taken without it. Bytes after it stay in engine_in for
    // the next read.
    std::string line(net::buffers_begin(s->engine_in.data()), net::buffers_begin(s->engine_in.data()) + n - 1);
    s->engine_in.consume(n);
    // Output that arrives while no socket is attached is dropped.
    if (const auto ws = s->client.lock()) ws->Send(std::move(line));
    // EndSession or EngineGone may have closed the channel in the meantime.
    if (s->channel) self->EngineRead(s);
  });
}

// The session stays in the map. A new attach starts a fresh engine, and otherwise Sweep ends the
// session after the grace period.
void Server::Impl::EngineGone(const std::shared_ptr<Session>& s) {
  if (s->channel) {
    beast::error_code ec;
    s->channel->close(ec);
    s->channel.reset();
  }
  s->to_engine.clear();
  if (const auto ws = s->client.lock()) ws->SendAndClose("{\"t\":\"ended\",\"why\":\"left\"}");
  s->client.reset();
  s->detached = Clock::now();
}

void Server::Impl::EngineSend(const std::shared_ptr<Session>& s, std::string line) {
  if (!s->channel) return;
  line += '\n';
  s->to_engine.push_back(std::move(line));
  // Writes to the engine chain one at a time, the same way as WsConn::Send.
  if (s->to_engine.size() == 1) EngineWriteNext(s);
}

void Server::Impl::EngineWriteNext(const std::shared_ptr<Session>& s) {
  if (!s->channel) return;
  net::async_write(*s->channel, net::buffer(s->to_engine.front()),
                   [self = shared_from_this(), s](beast::error_code ec, size_t) {
    // On an error or a closed channel the chain stops, leaving the queue to EngineGone or to the
    // session's end.
    if (ec || !s->channel) return;
    s->to_engine.pop_front();
    if (!s->to_engine.empty()) self->EngineWriteNext(s);
  });
}

void Server::Impl::Attach(const std::shared_ptr<Session>& s, const std::shared_ptr<WsConn>& ws) {
  // A second socket on the same session takes it over; the earlier one is told "taken" and closed.
  if (const auto old = s->client.lock(); old && old != ws) old->SendAndClose("{\"t\":\"taken\"}");
  s->client = ws;
  s->active = Clock::now();
  if (!s->channel && !EngineStart(s)) {
    ws->SendAndClose("{\"t\":\"ended\",\"why\":\"engine\"}");
    return;
  }
  // Hello is sent after every attach, whether the engine is new or already running.
  EngineSend(s, "{\"t\":\"hello\"}");
}

void Server::Impl::Stop() {
  if (stopping) return;
  stopping = true;
  beast::error_code ec;
  // Closing the acceptor completes the pending accept, which then sees stopping and ends.
  acceptor.close(ec);
  sweep.cancel();
  std::vector<std::shared_ptr<Session>> all;
  for (const auto& [id, s] : sessions) all.push_back(s);
  for (const auto& s : all) EndSession(s, "stopped");
  // Engines still running after kStopWaitSeconds are killed, and the loop stops either way.
  stop_timer.expires_after(std::chrono::seconds(kStopWaitSeconds));
  stop_timer.async_wait([self = shared_from_this()](beast::error_code e) {
    if (e) return;
    for (pid_t pid : self->children) kill(pid, SIGKILL);
    self->Reap();
    self->io.stop();
  });
  // When no engine is running, this reaps nothing and StopWhenDone schedules the stop at once.
  Reap();
}

void Server::Impl::StopWhenDone() {
  // This acts only when the last engine has been reaped. Reusing stop_timer cancels Stop's kill
  // wait, which is no longer needed.
  if (!children.empty()) return;
  // The last words to the sockets go out before the loop ends.
  stop_timer.expires_after(std::chrono::milliseconds(kLastWordsMs));
  stop_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->io.stop();
  });
}

Server::Server(net::io_context& io, ServerOptions options)
    : impl_(std::make_shared<Impl>(io, std::move(options))) {}

Server::~Server() = default;

bool Server::Start(std::string* why) { return impl_->Start(why); }

// The port is 0 when the acceptor has no bound endpoint. After binding to port 0 it is the port
// the system chose.
uint16_t Server::Port() const {
  beast::error_code ec;
  const auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

const std::string& Server::Token() const { return impl_->token; }

void Server::Stop() { impl_->Stop(); }

}  // namespace gestor_web
