// Local versions of the neighbour services used by the data subsystem.
#include "data/data_env.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

constexpr uint16_t kSysWords = 47;

struct EnvState {
  int32_t words[kSysWords] = {};
  std::string incidents;
  uint32_t tempSerial = 0;
};

EnvState g_env;

bool Exists(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0;
}

std::string DeviceRoot() {
  const char* root = std::getenv("GESTOR_ROOT");
  if (root != nullptr && *root != 0) return root;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg != 0) return std::string(xdg) + "/gestor";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/.local/share/gestor";
}

// Appends `name` to `dir`, taking an existing entry whose name differs only
// in case when there is no exact one.
std::string JoinFolded(const std::string& dir, const std::string& name) {
  std::string exact = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
  if (name.empty() || name == "." || name == ".." || Exists(exact)) return exact;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return exact;
  std::string found;
  while (struct dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  if (found.empty()) return exact;
  return dir.empty() ? found : (dir == "/" ? "/" + found : dir + "/" + found);
}

}  // namespace

void DataEnvInit() {
  g_env = EnvState{};
  g_env.words[kSysUpStat] = 1;
}

void DataEnvDone() { g_env = EnvState{}; }

int32_t DataSysGet(uint16_t slot) { return slot < kSysWords ? g_env.words[slot] : 0; }

void DataSysSet(uint16_t slot, int32_t value) {
  if (slot < kSysWords) g_env.words[slot] = value;
}

ErrCode DataIncident(ErrCode code, StrSlice text, int append) {
  if (!text.ok()) return code;
  if (append == 0) {
    g_env.incidents.assign(text.text, text.len);
    return code;
  }
  while (g_env.incidents.size() > 1024) {
    size_t cr = g_env.incidents.rfind('\r');
    if (cr == std::string::npos) break;
    g_env.incidents.resize(cr);
  }
  if (!g_env.incidents.empty()) g_env.incidents += "\r\n";
  g_env.incidents.append(text.text, text.len);
  return code;
}

std::string DataIncidentText() { return g_env.incidents; }

ErrCode DataFail(uint16_t module, ErrCode code, StrSlice text) {
  ErrNote(1, module, code, 0);
  return DataIncident(code, text, 1);
}

int DataAssert(int condition, StrSlice tag) {
  if (condition == 0) {
    std::fprintf(stderr, "Assertion Fail: %.*s\n", static_cast<int>(tag.len), tag.ok() ? tag.text : "");
  }
  return condition;
}

std::string DataHostPath(StrSlice path) {
  std::string p = path.str();
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  std::string base;
  size_t at = 0;
  if (p.size() >= 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':') {
    base = "/";
    at = 2;
  } else if (!p.empty() && p[0] == '/') {
    base = DeviceRoot();
  } else {
    base = "";
  }
  std::string out = base;
  while (at < p.size()) {
    size_t slash = p.find('/', at);
    if (slash == std::string::npos) slash = p.size();
    if (slash > at) out = JoinFolded(out, p.substr(at, slash - at));
    at = slash + 1;
  }
  return out.empty() ? std::string(".") : out;
}

bool DataPathExists(StrSlice path) { return Exists(DataHostPath(path)); }

StrSlice DataTempName() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
  std::string name;
  do {  // fresh: never an existing file
    g_env.tempSerial++;
    name = dir + "/gs" + std::to_string(::getpid()) + "_" + std::to_string(g_env.tempSerial);
  } while (Exists(name));
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return StrCopy(StrOf("Z:" + name));
}

}  // namespace gestor
