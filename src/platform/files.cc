// Platform file services over POSIX.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace gestor {

namespace {

// Process-wide file state, reset by FilesDone.
struct FilesState {
  std::string root;   // host folder of "\", without a trailing slash
  // Every operation sets this through Fail or Succeed; FileLastError reads it back.
  uint32_t last_error = 0;
  // When set, drive-letter and relative paths are also placed under the root, and "." and ".." are
  // applied so nothing leaves it.
  bool confined = false;   // every path under the root (FilesConfine)
};
FilesState g_files;

uint32_t Fail(uint32_t code) {
  g_files.last_error = code;
  return code;
}
bool FailBool(uint32_t code) {
  Fail(code);
  return false;
}
bool Succeed() {
  g_files.last_error = kFileErrNone;
  return true;
}

// Case folding covers ASCII only: bytes above 127 must match exactly.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// An empty folder gives the bare name, which is relative to the working directory.
std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// "a" gives ".", "/a" gives "/", and "/x/y" gives "/x".
std::string ParentOf(const std::string& host) {
  size_t p = host.find_last_of('/');
  if (p == std::string::npos) return ".";
  if (p == 0) return "/";
  return host.substr(0, p);
}

std::string LastOf(const std::string& host) {
  size_t p = host.find_last_of('/');
  return p == std::string::npos ? host : host.substr(p + 1);
}

bool Exists(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0;
}

bool IsReadOnly(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

bool IsFolder(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing file is 2 when its folder exists, 3 when the folder is missing.
uint32_t MissingCode(const std::string& host) {
  return IsFolder(ParentOf(host)) ? kFileErrNotFound : kFileErrPathNotFound;
}

// Errno values become device error codes. Missing paths go through MissingCode, permission-like
// failures give access denied, and anything unlisted gives the general error.
uint32_t ErrnoCode(int e, const std::string& host) {
  switch (e) {
    case ENOENT: return MissingCode(host);
    case ENOTDIR: return kFileErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ENOTEMPTY: return kFileErrAccessDenied;
    case EEXIST: return kFileErrExists;
    default: return kFileErrGeneral;
  }
}

// The root is chosen in this order: GESTOR_ROOT; an absolute XDG_DATA_HOME plus "gestor"; the home
// folder from HOME or the password entry plus ".local/share/gestor"; otherwise a folder under /tmp
// named after the uid. Example: HOME=/home/u gives /home/u/.local/share/gestor.
std::string DefaultRoot() {
  const char* env = std::getenv("GESTOR_ROOT");
  if (env != nullptr && *env != '\0') return env;
  env = std::getenv("XDG_DATA_HOME");
  if (env != nullptr && env[0] == '/') return JoinHost(env, "gestor");
  env = std::getenv("HOME");
  if (env == nullptr || *env == '\0') {
    const struct passwd* pw = getpwuid(getuid());
    env = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (env != nullptr && *env != '\0') return JoinHost(env, ".local/share/gestor");
  return "/tmp/gestor-" + std::to_string(getuid());
}

// When getcwd fails, the relative path is returned unchanged.
std::string Absolute(std::string path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return JoinHost(cwd, path);
}

// Each prefix ending before a '/' is created, starting after the leading slash, then the whole
// path. Example: "/a/b/c" makes "/a", "/a/b" and "/a/b/c". Failures, existing folders among them,
// are ignored.
void MakeAllFolders(const std::string& host) {
  for (size_t p = host.find('/', 1); p != std::string::npos; p = host.find('/', p + 1)) {
    mkdir(host.substr(0, p).c_str(), 0777);
  }
  mkdir(host.c_str(), 0777);
}

// The first use without FilesInit sets up the default root.
const std::string& Root() {
  if (g_files.root.empty()) FilesInit(nullptr);
  return g_files.root;
}

// Splits a device path into the host base it hangs from and the components
// below it (backslashes and slashes both separate). Below the device root
// "." and ".." are applied here, and ".." at the root stays at the root, so
// a rooted path names nothing outside it whatever it holds. Host (Z:) and
// relative paths keep their steps: they reach the host on purpose.
void SplitDevicePath(StrSlice path, std::string* base, std::vector<std::string>* parts) {
  // Example: "\Data\..\..\x.txt" is rooted and gives the base Root() with parts ["x.txt"].
  // "Z:\tmp\a", unconfined, gives base "/" with parts ["tmp","a"]. Empty components from doubled
  // separators are skipped.
  std::string s(path.view());
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  size_t from = 0;
  const bool host_drive = s.size() >= 2 && (s[0] == 'Z' || s[0] == 'z') && s[1] == ':';
  const bool rooted = g_files.confined || (!s.empty() && s[0] == '/');
  if (rooted) {
    *base = Root();
    if (host_drive) from = 2;
  } else if (host_drive) {
    *base = "/";
    from = 2;
  } else {
    base->clear();
  }
  parts->clear();
  while (from < s.size()) {
    size_t end = s.find('/', from);
    if (end == std::string::npos) end = s.size();
    const std::string part = s.substr(from, end - from);
    from = end + 1;
    if (part.empty()) continue;
    if (rooted && part == ".") continue;
    if (rooted && part == "..") {
      if (!parts->empty()) parts->pop_back();
      continue;
    }
    parts->push_back(part);
  }
}

// The entry of `dir` whose name equals `name` ignoring case (first in byte
// order when several do), or empty.
std::string FindCaseless(const std::string& dir, const std::string& name) {
  // With several case variants, the byte-order minimum wins, so the choice does not depend on
  // readdir's order.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::string();
  std::string best;
  while (const struct dirent* e = readdir(d)) {
    std::string n(e->d_name);
    if (SameName(n, name) && (best.empty() || n < best)) best = n;
  }
  closedir(d);
  return best;
}

// With `resolve`, each component that is missing under its exact name is swapped for a
// case-insensitive match. Once one has no match, the rest stays as given. Example: "\DATA\x" with
// a folder "data" under the root maps to root/data/x.
std::string MapPath(StrSlice path, bool resolve) {
  std::string cur;
  std::vector<std::string> parts;
  SplitDevicePath(path, &cur, &parts);
  for (const std::string& part : parts) {
    std::string next = JoinHost(cur, part);
    if (resolve && part != "." && part != ".." && !Exists(next)) {
      std::string match = FindCaseless(cur, part);
      if (match.empty()) {
        resolve = false;   // the rest does not exist: names stay as given
      } else {
        next = JoinHost(cur, match);
      }
    }
    cur = next;
  }
  return cur;
}

// Nanoseconds are cut to whole milliseconds.
int64_t Millis(const struct statx_timestamp& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// statx with no flags follows symbolic links. Folders get the directory attribute and everything
// else archive. Regular files lacking the owner's write bit are read-only, and dot names are
// hidden. When the file system reports no birth time, the creation time is the write time.
bool InfoOf(const std::string& host, const std::string& name, FileInfo* info) {
  struct statx sx;
  if (statx(AT_FDCWD, host.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  info->name = name;
  info->attrs = S_ISDIR(sx.stx_mode) ? kAttrDirectory : kAttrArchive;
  if (S_ISREG(sx.stx_mode) && (sx.stx_mode & S_IWUSR) == 0) info->attrs |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.') info->attrs |= kAttrHidden;
  info->size = sx.stx_size;
  info->written = Millis(sx.stx_mtime);
  info->accessed = Millis(sx.stx_atime);
  info->created = (sx.stx_mask & STATX_BTIME) != 0 ? Millis(sx.stx_btime) : info->written;
  return true;
}

// '?' matches any one character. On a mismatch after a '*', the star takes one more character and
// matching resumes. Example: "a*c" against "abbc": the star first matches nothing, then grows to
// "bb" before 'c' matches. Trailing stars match the empty rest.
bool WildMatch(const char* p, size_t pn, const char* s, size_t sn) {
  size_t pi = 0, si = 0;
  size_t star = std::string::npos, mark = 0;
  while (si < sn) {
    if (pi < pn && (p[pi] == '?' || FoldCase(p[pi]) == FoldCase(s[si]))) {
      pi++;
      si++;
    } else if (pi < pn && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < pn && p[pi] == '*') pi++;
  return pi == pn;
}

// Wildcard match as the device does it: "x.*" also takes a name "x".
bool NameMatches(const std::string& pattern, const std::string& name) {
  if (WildMatch(pattern.data(), pattern.size(), name.data(), name.size())) return true;
  const size_t n = pattern.size();
  return n >= 2 && pattern.compare(n - 2, 2, ".*") == 0 && name.find('.') == std::string::npos &&
         WildMatch(pattern.data(), n - 2, name.data(), name.size());
}

LocalStamp StampOf(time_t secs, int ms) {
  struct tm tm;
  localtime_r(&secs, &tm);
  LocalStamp out;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.ms = ms;
  return out;
}

}  // namespace

// Trailing slashes are trimmed, but "/" stays "/". The root must be stored before FileResolve
// runs, because resolving the documents folder goes through Root().
void FilesInit(const char* root) {
  std::string r = root != nullptr && *root != '\0' ? std::string(root) : DefaultRoot();
  r = Absolute(r);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  g_files.root = r;
  g_files.last_error = 0;
  if (!IsFolder(r)) MakeAllFolders(r);
  // The device always has its documents folder; applications keep their
  // data files there by default.
  const std::string docs = FileResolve("\\My Documents");
  if (!IsFolder(docs)) MakeAllFolders(docs);
}

// After this, the next Root() call initialises again with the default root.
void FilesDone() { g_files = FilesState(); }

void FilesConfine(bool on) { g_files.confined = on; }

std::string FilesRoot() { return Root(); }

std::string FileHostPath(StrSlice path) { return MapPath(path, false); }

std::string FileResolve(StrSlice path) { return MapPath(path, true); }

uint32_t FileLastError() { return g_files.last_error; }

// A pattern without '*' or '?' yields that one entry or a missing-path error. Otherwise the parent
// folder is scanned, "." and ".." are skipped, and matches are sorted by byte order of name. The
// first entry comes back through FileFindNext.
bool FileFindFirst(StrSlice pattern, FileSearch* search, FileInfo* info) {
  search->found.clear();
  search->next = 0;
  const std::string host = FileResolve(pattern);
  const std::string last = LastOf(host);
  if (last.find_first_of("*?") == std::string::npos) {
    FileInfo one;
    if (!InfoOf(host, last, &one)) return FailBool(MissingCode(host));
    search->found.push_back(one);
  } else {
    const std::string dir = host.find('/') == std::string::npos ? "." : ParentOf(host);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return FailBool(kFileErrPathNotFound);
    while (const struct dirent* e = readdir(d)) {
      std::string name(e->d_name);
      if (name == "." || name == ".." || !NameMatches(last, name)) continue;
      FileInfo one;
      if (InfoOf(JoinHost(dir, name), name, &one)) search->found.push_back(std::move(one));
    }
    closedir(d);
    std::sort(search->found.begin(), search->found.end(),
              [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
    if (search->found.empty()) return FailBool(kFileErrNotFound);
  }
  return FileFindNext(search, info);
}

bool FileFindNext(FileSearch* search, FileInfo* info) {
  // Running past the last entry sets the no-more-files error.
  if (search->next >= search->found.size()) return FailBool(kFileErrNoMoreFiles);
  *info = search->found[search->next++];
  return Succeed();
}

void FileFindClose(FileSearch* search) {
  search->found.clear();
  search->next = 0;
}

uint32_t FileAttributes(StrSlice path) {
  const std::string host = FileResolve(path);
  FileInfo info;
  // Failure returns kAttrInvalid, with the missing-path code in last_error.
  if (!InfoOf(host, LastOf(host), &info)) {
    Fail(MissingCode(host));
    return kAttrInvalid;
  }
  Succeed();
  return info.attrs;
}

bool FileAttributesSet(StrSlice path, uint32_t attrs) {
  const std::string host = FileResolve(path);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return FailBool(ErrnoCode(errno, host));
  mode_t mode = st.st_mode & 07777;
  // Setting read-only clears every write bit, while clearing it adds back only the owner's write
  // bit.
  mode = (attrs & kAttrReadOnly) != 0 ? mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  if (chmod(host.c_str(), mode) != 0) return FailBool(ErrnoCode(errno, host));
  return Succeed();
}

// The source must be a file. An existing destination is refused when asked, when it is the same
// file (sharing error), and when it is a folder or read-only. Data goes over in 8 KiB chunks. A
// read error, short write or failed close of the output fails the copy. Access and write times are
// then copied, and a failure to set them is ignored.
bool FileCopy(StrSlice from, StrSlice to, bool fail_if_exists) {
  const std::string src = FileResolve(from);
  const std::string dst = FileResolve(to);
  struct stat ss, ds;
  if (stat(src.c_str(), &ss) != 0) return FailBool(ErrnoCode(errno, src));
  if (S_ISDIR(ss.st_mode)) return FailBool(kFileErrAccessDenied);
  if (stat(dst.c_str(), &ds) == 0) {
    if (fail_if_exists) return FailBool(kFileErrExists);
    if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) return FailBool(kFileErrSharing);
    if (S_ISDIR(ds.st_mode) || IsReadOnly(dst)) return FailBool(kFileErrAccessDenied);
  }
  FILE* in = std::fopen(src.c_str(), "rb");
  if (in == nullptr) return FailBool(ErrnoCode(errno, src));
  FILE* out = std::fopen(dst.c_str(), "wb");
  if (out == nullptr) {
    const uint32_t code = ErrnoCode(errno, dst);
    std::fclose(in);
    return FailBool(code);
  }
  char buf[8192];
  bool ok = true;
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    if (std::fwrite(buf, 1, n, out) != n) {
      ok = false;
      break;
    }
  }
  ok = ok && !std::ferror(in);
  std::fclose(in);
  ok = std::fclose(out) == 0 && ok;
  if (!ok) return FailBool(kFileErrGeneral);
  const struct timespec times[2] = {ss.st_atim, ss.st_mtim};
  utimensat(AT_FDCWD, dst.c_str(), times, 0);
  return Succeed();
}

// lstat makes a symbolic link get removed itself rather than its target. Folders and read-only
// files are refused.
bool PlatFileDelete(StrSlice path) {
  const std::string host = FileResolve(path);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return FailBool(ErrnoCode(errno, host));
  if (S_ISDIR(st.st_mode) || IsReadOnly(host)) return FailBool(kFileErrAccessDenied);
  if (unlink(host.c_str()) != 0) return FailBool(ErrnoCode(errno, host));
  return Succeed();
}

// The parent is resolved, but the last name keeps the case given in `to`. Example: renaming
// "a.txt" to "A.TXT" finds the same inode under the resolved destination, so it is not an existing
// file, and the file ends up named "A.TXT".
bool FileRename(StrSlice from, StrSlice to) {
  const std::string src = FileResolve(from);
  struct stat ss, ds;
  if (lstat(src.c_str(), &ss) != 0) return FailBool(ErrnoCode(errno, src));
  // The destination counts as existing under any case, unless it is the
  // source itself (a rename that only changes the case of the name).
  const std::string dst = FileResolve(to);
  if (lstat(dst.c_str(), &ds) == 0 && !(ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino)) {
    return FailBool(kFileErrExists);
  }
  const std::string target = JoinHost(ParentOf(dst), LastOf(FileHostPath(to)));
  if (rename(src.c_str(), target.c_str()) != 0) return FailBool(ErrnoCode(errno, target));
  return Succeed();
}

namespace {

// Flushes a file or folder to the disk; failures are the caller's next
// operation's to find.
void SyncPath(const std::string& host, int flags) {
  // O_CLOEXEC keeps the short-lived descriptor out of any child process started meanwhile.
  const int fd = open(host.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

// The source's data is flushed before the rename, and the destination folder after it. This way a
// crash leaves either the old file or the whole new one under the name. rename replaces an
// existing destination in one step.
bool FileReplace(StrSlice from, StrSlice to) {
  const std::string src = FileResolve(from);
  struct stat ss, ds;
  if (lstat(src.c_str(), &ss) != 0) return FailBool(ErrnoCode(errno, src));
  if (S_ISDIR(ss.st_mode)) return FailBool(kFileErrAccessDenied);
  // An existing destination is replaced under the name it has.
  const std::string dst = FileResolve(to);
  if (stat(dst.c_str(), &ds) == 0 && (S_ISDIR(ds.st_mode) || IsReadOnly(dst))) {
    return FailBool(kFileErrAccessDenied);
  }
  SyncPath(src, O_RDONLY);
  if (rename(src.c_str(), dst.c_str()) != 0) return FailBool(ErrnoCode(errno, dst));
  SyncPath(ParentOf(dst), O_RDONLY | O_DIRECTORY);
  return Succeed();
}

bool FolderCreate(StrSlice path) {
  const std::string host = FileResolve(path);
  // Exists uses lstat, so a dangling symbolic link also counts as existing.
  if (Exists(host)) return FailBool(kFileErrExists);
  if (mkdir(host.c_str(), 0777) != 0) return FailBool(ErrnoCode(errno, host));
  return Succeed();
}

FILE* PlatFileOpen(StrSlice path, const char* mode) {
  const std::string host = FileResolve(path);
  // Any 'w', 'a' or '+' in the mode counts as writing, so "r+" on a read-only file is refused
  // before fopen.
  const bool writing = std::strpbrk(mode, "wa+") != nullptr;
  if (IsFolder(host) || (writing && IsReadOnly(host))) {
    Fail(kFileErrAccessDenied);
    return nullptr;
  }
  FILE* f = std::fopen(host.c_str(), mode);
  if (f == nullptr) {
    Fail(ErrnoCode(errno, host));
    return nullptr;
  }
  Succeed();
  return f;
}

// Negative times borrow a second: -1 ms gives second -1 and 999 ms, not second 0 and -1 ms.
LocalStamp FileTimeLocal(int64_t ms_since_epoch) {
  int64_t secs = ms_since_epoch / 1000;
  int ms = static_cast<int>(ms_since_epoch % 1000);
  if (ms < 0) {
    ms += 1000;
    secs--;
  }
  return StampOf(static_cast<time_t>(secs), ms);
}

LocalStamp LocalNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return StampOf(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

// Milliseconds of the monotonic clock, kept to 32 bits, so the count wraps about every 49.7 days.
uint32_t TickCount() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::string ProgramFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe = n > 0 ? std::string(buf, static_cast<size_t>(n)) : Absolute(".") + "/x";
  std::string dir = ParentOf(exe);
  std::replace(dir.begin(), dir.end(), '/', '\\');
  return "Z:" + dir;
}

}  // namespace gestor
