// Tokens, cookies and users (see the header).
#include "auth.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace gestor_web {

namespace {

// Each token and session identifier is made from this many random bytes, which become twice as
// many hex digits.
constexpr size_t kRandomBytes = 32;

// A valid name has 1 to kUserNameMax characters drawn from letters, digits, '.', '_' and '-'. It
// can never contain a colon, so a name cannot break the NAME:HASH split in Users::Load.
bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > kUserNameMax) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
  });
}

}  // namespace

// sodium_init returns 0 on the first start and 1 when libsodium is already started, so both count
// as success. It must run before RandomHex, the hashing in UserAdd and Users::Check.
bool AuthInit() { return sodium_init() >= 0; }

std::string RandomHex() {
  unsigned char bytes[kRandomBytes];
  randombytes_buf(bytes, sizeof bytes);
  // The buffer holds twice the bytes plus one for the terminating NUL that sodium_bin2hex writes.
  // The returned string leaves that NUL out.
  char hex[kRandomBytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return std::string(hex, kRandomBytes * 2);
}

bool SecretEqual(std::string_view a, std::string_view b) {
  // An empty pair is refused, so an absent cookie or an empty token never equals anything.
  if (a.size() != b.size() || a.empty()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool Users::Load(const std::string& path, std::string* why) {
  std::ifstream in(path);
  if (!in) {
    *why = "cannot read the users file " + path;
    return false;
  }
  // The map is cleared only once the file has opened, so an unreadable file leaves the earlier
  // users in place. A malformed line returns false with the map partly filled.
  hashes_.clear();
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    lineNo++;
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(':');
    // size() - colon - 1 is the length of the hash part. It must be shorter than
    // crypto_pwhash_STRBYTES, which leaves room for the NUL that crypto_pwhash_str_verify needs.
    if (colon == std::string::npos || !ValidName(line.substr(0, colon)) ||
        line.size() - colon - 1 >= crypto_pwhash_STRBYTES) {
      *why = path + ":" + std::to_string(lineNo) + ": not NAME:HASH";
      return false;
    }
    // A repeated name keeps the hash from its last line.
    hashes_[line.substr(0, colon)] = line.substr(colon + 1);
  }
  return true;
}

bool Users::Check(std::string_view name, std::string_view password) const {
  const auto it = hashes_.find(name);
  // An unknown name, or a password over kPasswordMax, returns false without running the verifier.
  if (it == hashes_.end() || password.size() > kPasswordMax) return false;
  return crypto_pwhash_str_verify(it->second.c_str(), password.data(), password.size()) == 0;
}

bool UserAdd(const std::string& path, const std::string& name, const std::string& password,
             std::string* why) {
  if (!ValidName(name)) {
    *why = "a user name is 1 to 64 letters, digits, '.', '_' or '-'";
    return false;
  }
  if (password.empty() || password.size() > kPasswordMax) {
    *why = "the password must have 1 to 256 characters";
    return false;
  }
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    *why = "not enough memory to hash the password";
    return false;
  }
  std::vector<std::string> lines;
  if (std::ifstream in(path); in) {
    for (std::string line; std::getline(in, line);) {
      // Every line that does not start with "NAME:" is kept, including comments and blank lines.
      // compare returns nonzero for a line shorter than the prefix, so short lines are kept too.
      if (line.compare(0, name.size() + 1, name + ":") != 0) lines.push_back(line);
    }
  }
  lines.push_back(name + ":" + hash);
  // The new content goes to a sibling file that rename then puts in place. A failed write leaves
  // the old file untouched.
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    if (!out) {
      *why = "cannot write " + temp;
      return false;
    }
    // The mode is narrowed before any hash is written to the file.
    chmod(temp.c_str(), S_IRUSR | S_IWUSR);
    for (const std::string& l : lines) out << l << '\n';
    if (!out.flush()) {
      *why = "cannot write " + temp;
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    *why = "cannot replace " + path;
    return false;
  }
  return true;
}

bool LoginThrottle::Allowed(const std::string& addr, Clock::time_point now) const {
  const auto it = entries_.find(addr);
  return it == entries_.end() || now >= it->second.next;
}

void LoginThrottle::Failed(const std::string& addr, Clock::time_point now) {
  Entry& e = entries_[addr];
  // Delays run 500, 1000, 2000 ms and so on, capped at kLoginDelayMaxMs. For example, the eighth
  // failure doubles 32000 to 64000, which is held to 60000.
  e.delay_ms = e.delay_ms == 0 ? kLoginDelayFirstMs : std::min(e.delay_ms * 2, kLoginDelayMaxMs);
  e.next = now + std::chrono::milliseconds(e.delay_ms);
}

// Erasing the entry makes the next failure start again at kLoginDelayFirstMs.
void LoginThrottle::Succeeded(const std::string& addr) { entries_.erase(addr); }

}  // namespace gestor_web
