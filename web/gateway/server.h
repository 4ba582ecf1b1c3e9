// The gateway's HTTP and WebSocket server (Boost.Beast over one Asio
// thread).
//
// Paths, every one answered only with the start-up token or a valid session
// cookie (401 without either, 403 with a wrong one):
//   /?token=T   the token: a browser without a valid cookie gets a new session
//               (cookie "gestor_session", HttpOnly, SameSite=Strict, and
//               Secure when the public origin is https); then 303 to "/".
//   /           the client page; /app.js and /app.css its script and style.
//   /ws         the session's WebSocket: refused (403) unless its Origin is
//               the page's own: "http://" and the Host header, or exactly
//               the public origin given (--origin, behind a reverse proxy
//               that adds TLS).
//   /login      with --users: a POST of "user" and "password"; GET / without
//               a cookie shows the login form instead of the 401.
//
// A session runs one engine (engine_child.h), started when its first
// WebSocket connects. Each WebSocket message (a JSON event, display_web.h)
// goes to the engine as a line; each line of the engine goes to the socket as
// a message. A second socket with the same cookie takes the session over:
// the old one gets {"t":"taken"} and is closed. A socket that closes leaves
// the engine waiting for a reconnect for the grace period; after it, or
// after the idle time without a message from the browser, the session ends
// (the engine's channel is closed, so it leaves as from a hung-up terminal)
// and its cookie is forgotten. An engine that leaves on its own (the clerk
// left the application) ends its socket with {"t":"ended"}; the session
// stays, and the next connect starts the application again.
//
// Limits: kMaxMessage bytes a WebSocket message, max_sessions sessions (503
// beyond), request headers of kMaxHeader bytes and bodies of kMaxBody.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gestor_web {

inline constexpr size_t kMaxMessage = 64 * 1024;
inline constexpr size_t kMaxHeader = 8 * 1024;
inline constexpr size_t kMaxBody = 4 * 1024;

struct ServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;                    // 0: any free port
  std::string gestor;                   // the engine's binary
  std::vector<std::string> gestor_args; // options handed to every engine
  std::string web_dir;                  // the client's files
  std::string users_file;               // empty: the token only
  std::string origin;                   // the public origin; empty: http:// and Host
  size_t max_sessions = 64;
  int grace_seconds = 120;
  int idle_seconds = 1800;
};

class Server {
 public:
  Server(boost::asio::io_context& io, ServerOptions options);
  ~Server();
  // Reads the client files and the users, binds and listens; false (with
  // the reason) on failure. The token exists from here on.
  [[nodiscard]] bool Start(std::string* why);
  uint16_t Port() const;
  const std::string& Token() const;
  // Ends every session as leaving the application does, waits for their
  // engines (killing those still there after kStopWaitSeconds), then stops
  // the io_context.
  void Stop();

  struct Impl;   // the state the connections of server.cc share

 private:
  std::shared_ptr<Impl> impl_;
};

inline constexpr int kStopWaitSeconds = 20;

}  // namespace gestor_web
