// Who may use the gateway: the start-up token, session cookies, and the
// users of a --users file.
//
// The token is 32 random bytes (libsodium's randombytes) written as 64 hex
// digits, made at each start; session identifiers are made the same way.
// Tokens and identifiers are compared in constant time. The token is shown
// once, in the start-up line, and never logged again.
//
// The users file holds one user a line, "NAME:HASH", HASH being libsodium's
// crypto_pwhash_str (Argon2id, interactive limits); lines starting with '#'
// and blank lines are skipped. UserAdd writes it with mode 0600, replacing
// the user's line when there is one.
//
// A login tried too often is slowed: after each failure from an address the
// next try from it is refused for a delay that doubles (from
// kLoginDelayFirstMs up to kLoginDelayMaxMs); a success clears it.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace gestor_web {

inline constexpr int kLoginDelayFirstMs = 500;
inline constexpr int kLoginDelayMaxMs = 60000;
inline constexpr size_t kUserNameMax = 64;
inline constexpr size_t kPasswordMax = 256;

// Starts libsodium; false when it cannot.
[[nodiscard]] bool AuthInit();
// 64 hex digits of fresh randomness.
std::string RandomHex();
// Constant time for texts of one length; different lengths never match.
[[nodiscard]] bool SecretEqual(std::string_view a, std::string_view b);

class Users {
 public:
  // Reads the file; false (with the reason) when it cannot be read or a line
  // is malformed.
  [[nodiscard]] bool Load(const std::string& path, std::string* why);
  [[nodiscard]] bool Check(std::string_view name, std::string_view password) const;
  bool Empty() const { return hashes_.empty(); }

 private:
  std::map<std::string, std::string, std::less<>> hashes_;
};

// Adds or replaces a user in a users file; false (with the reason) on failure.
[[nodiscard]] bool UserAdd(const std::string& path, const std::string& name,
                           const std::string& password, std::string* why);

// The delays of failed logins, by remote address.
class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  // Whether a login from `addr` may be tried now.
  [[nodiscard]] bool Allowed(const std::string& addr, Clock::time_point now) const;
  void Failed(const std::string& addr, Clock::time_point now);
  void Succeeded(const std::string& addr);

 private:
  struct Entry {
    Clock::time_point next;
    int delay_ms = 0;
  };
  std::map<std::string, Entry> entries_;
};

}  // namespace gestor_web
