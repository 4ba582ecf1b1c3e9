// Folders, paths and files of the application.
#include "base/folders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "base/environment.h"

namespace gestor {

// Reference names in folder-number order: FileExpand passes a name's 1-based position to
// FolderGet, so APPPATH_HELP gives folder 5.
const char kFolderNames[] =
    "APPPATH_RUNPATH,APPPATH_DEFAULT,APPPATH_DATA,APPPATH_DOCS,APPPATH_HELP,APPPATH_BACKUP,"
    "APPPATH_BACKREL";
const char kAppsFolder[] = "\\Backup\\Velko\\APPS";
const char kFileKinds[] = "PPN,PAN,STP,DAT,DAT,PDC,PRX,DSA,PMT,PDF,TXT,PDI,HLP,CFG";

namespace {

// The leading comma makes element 1 (kExtNone) empty, so DataExt(2) gives FD and DataExt(130)
// gives fd.
constexpr char kDataExts[] = ",FD,DIR,NDX,TMP,TXT";
constexpr char kMyDocuments[] = "\\My Documents";
constexpr char kBackups[] = "\\Backup\\Velko\\Backups";
// The drive by which device paths name the host's own file system.
constexpr char kHostDrive[] = "Z:";
// Where the applications shipped with the program live, below a program
// folder or its parent.
constexpr char kShippedApps[] = "share\\gestor\\apps";
// An application's dictionary is its prefix followed by this name.
constexpr char kDictionaryName[] = "DICC.DAT";
// Applications are identified by the first two characters of their name: TUTORIAL has prefix TU,
// and its dictionary is TUDICC.DAT.
constexpr uint16_t kPrefixLen = 2;
// Environment names of the platform (all empty on this device).
constexpr char kPlatformEnvNames[] =
    "ALLUSERSPROFILE,APPDATA,CommonProgramFiles,HOMEDRIVE,HOMEPATH,ProgramFiles,SYSTEMDRIVE,"
    "SystemRoot,TEMP,USERPROFILE";

struct FoldersState {
  uint32_t seed_tick = 0;   // tick of the last seeding of the random numbers
  bool seeded = false;
};
FoldersState g_folders;

// The search is closed whether or not a match was found, so no search handle stays open.
bool Exists(StrSlice path) {
  FileSearch search;
  FileInfo info;
  const bool found = FileFindFirst(path, &search, &info);
  FileFindClose(&search);
  return found;
}

// The %NAME% reference opening at the first "%" of the text, or an empty
// slice when there is no pair.
StrSlice FirstReference(StrSlice text) {
  // The reference spans the first '%' through the next '%' inclusive: in "a%X%b" it is "%X%" (open
  // 1, close 3, length 3), and text with one or no '%' gives an empty slice, which ends
  // FileExpand's loop.
  const uint16_t open = StrFindChar(text, 0, '%', true);
  if (open == kNotFound) return StrSlice();
  const uint16_t close = StrFindChar(text, static_cast<uint16_t>(open + 1), '%', true);
  if (close == kNotFound) return StrSlice();
  return StrSub(text, static_cast<int16_t>(open), static_cast<uint16_t>(close - open + 1));
}

bool IsPlatformEnvName(StrSlice name) {
  // The exact spelling is tried first, then both sides lowered so any case matches ("temp" finds
  // TEMP); the frame discards the lowered copies.
  if (ListPos(kPlatformEnvNames, name, ',') != 0) return true;
  StackFrame frame;
  return ListPos(StrCase(kPlatformEnvNames, 0), StrCase(name, 0), ',') != 0;
}

StrSlice RunFolder() {
  // The first blank-separated word of the stored command line, trimmed and unquoted; only a word
  // that does not start with '/' and holds a backslash is taken as a device path, and its drive
  // and folder are returned, e.g. "C:\apps\run.exe" gives "C:\apps".
  StrSlice word = StrUnquote(StrTrimBlanks(ListItem(EnvGet(kEnvCmdLine), ' ', 1)));
  if (word.len != 0 && word[0] != '/' && StrFindChar(word, 0, '\\', true) != kNotFound) {
    return PathPart(word, kPartDrive | kPartFolder);
  }
  const std::string dir = ProgramFolder();
  return StrCopy(StrOf(dir));
}

}  // namespace

StrSlice FolderGet(uint16_t n) {
  StackFrame frame;
  StrSlice out;
  switch (n) {
    case kFolderRunPath: out = RunFolder(); break;
    case kFolderDefault: out = EnvGet(kEnvDataFolders); break;
    case kFolderData: out = kMyDocuments; break;
    case kFolderDocs: out = StrOr(EnvGet(kEnvDocsFolder), EnvGet(kEnvDataFolders)); break;
    case kFolderHelp:
      out = EnvGet(kEnvHelpFolder);
      if (out.len == 0) out = PathJoin(EnvGet(kEnvDataFolders), "Help");
      break;
    case kFolderBackup: out = PathJoin(EnvGet(kEnvDocsFolder), kBackups); break;
    case kFolderBackRel: {
      const StrSlice db = EnvGet(kEnvDatabase);
      // With data folder "C:\D" and database "SHOP,MAIN" the result is "C:\D" followed by
      // kBackups, then "\SHOP\MAIN".
      out = PathJoin(EnvGet(kEnvDataFolders), kBackups);
      out = PathJoin(out, StrToken(ListItem(db, ',', 1)));
      out = PathJoin(out, StrToken(ListItem(db, ',', 2)));
      break;
    }
    default: return StrSlice();
  }
  return frame.Return(out);
}

StrSlice DataPathOption() {
  StackFrame frame;
  const StrSlice path = OptText(kOptDPath);
  // A value starting with '/' is a host path and gets the host drive in front ("/home/me" becomes
  // "Z:/home/me"); its slashes become backslashes only when PathJoin later handles it.
  if (path.len != 0 && path[0] == '/') return frame.Return(StrConcat(kHostDrive, path));
  return frame.Return(path);
}

StrSlice FoldersShown(StrSlice list) {
  StackFrame frame;
  const StrSlice drive(kHostDrive);
  std::string out;
  ListWalker walk(list, ',');
  const uint16_t count = ListCount(list, ',');
  for (uint16_t i = 0; i < count; i++) {
    const StrSlice folder = walk.Next();
    if (i != 0) out += ',';
    // A folder is on the host drive when it is longer than "Z:" and its first two characters,
    // upper-cased, equal it, so "z:\tmp" counts too; a bare "Z:" is passed through as given.
    const bool host = folder.len > drive.len && StrEq(StrCase(StrSub(folder, 0, drive.len), 1), drive);
    out += host ? FileHostPath(folder) : folder.str();
  }
  return frame.Return(StrCopy(StrOf(out)));
}

StrSlice ShippedAppFolder(StrSlice prefix) {
  if (prefix.len < kPrefixLen) return StrSlice();
  StackFrame frame;
  const StrSlice dictionary = StrConcat(StrSub(prefix, 0, kPrefixLen), kDictionaryName);
  const std::string program_folder = ProgramFolder();
  const StrSlice program = StrOf(program_folder);
  // The build-tree root is tried before the installed one; within a root, subfolders are tried in
  // the order the platform lists them, and the first holding the dictionary wins.
  for (StrSlice root : {PathJoin(program, kShippedApps), PathResolve(program, StrConcat("..\\", kShippedApps))}) {
    FileSearch search;
    FileInfo info;
    bool more = FileFindFirst(PathJoin(root, "*"), &search, &info);
    for (; more; more = FileFindNext(&search, &info)) {
      if ((info.attrs & kAttrDirectory) == 0) continue;
      const StrSlice folder = PathJoin(root, StrOf(info.name));
      if (Exists(PathJoin(folder, dictionary))) {
        FileFindClose(&search);
        return frame.Return(folder);
      }
    }
    FileFindClose(&search);
  }
  return StrSlice();
}

ErrCode FolderSetup(int mode) {
  StackFrame frame;
  ErrCode rc = kOk;
  if (mode == 1) {
    if (EnvGet(kEnvDataFolders).len == 0) rc = EnvSet(kEnvDataFolders, FolderGet(kFolderRunPath));
  } else if (mode == 2) {
    StrSlice folder = DataPathOption();
    if (folder.len == 0) {
      const StrSlice prefix = StrSub(EnvGet(kEnvApName), 0, kPrefixLen);
      // When the applications folder already holds this application's dictionary, the shipped
      // folders are not searched; otherwise a shipped folder, if one is found, wins over
      // kAppsFolder through StrOr.
      const StrSlice shipped = Exists(PathJoin(kAppsFolder, StrConcat(prefix, kDictionaryName)))
                                   ? StrSlice()
                                   : ShippedAppFolder(prefix);
      folder = StrOr(shipped, kAppsFolder);
    }
    rc = EnvSet(kEnvDataFolders, folder);
  } else {
    return kErrData;
  }
  // The help default is derived from the data folder list just stored, so it must follow the
  // store; a failed store skips it, and its code is returned.
  if (rc == kOk && EnvGet(kEnvHelpFolder).len == 0) {
    rc = EnvSet(kEnvHelpFolder, PathJoin(EnvGet(kEnvDataFolders), "Help"));
  }
  return rc;
}

StrSlice PathJoin(StrSlice folder, StrSlice name) {
  StackFrame frame;
  const StrSlice a = StrReplace(folder, "/", "\\", false);
  const StrSlice b = StrReplace(name, "/", "\\", false);
  if (!a.ok() || !b.ok()) return frame.Return(a.ok() ? b : a);
  // A backslash is added only when neither side is empty and neither supplies one: "C:\a\" + "x"
  // gives "C:\a\x", and "" + "x" gives "x".
  const bool sep = a.len != 0 && a[a.len - 1] != '\\' && b.len != 0 && b[0] != '\\';
  return frame.Return(sep ? StrJoin(a, "\\", b) : StrConcat(a, b));
}

StrSlice PathResolve(StrSlice folder, StrSlice relative) {
  StackFrame frame;
  StrSlice dir = folder;
  StrSlice rest = relative;
  // Each leading ".." removes the last component of dir and the three characters "..\" from rest:
  // "C:\p\bin" with "..\share\x" becomes "C:\p" and "share\x", joined as "C:\p\share\x".
  while (StrEq(ListItem(rest, '\\', 1), "..")) {
    dir = PathPart(dir, kPartDrive | kPartFolder);
    rest = StrSub(rest, 3);
  }
  return frame.Return(StrReplace(PathJoin(dir, rest), "\\.\\", "\\", true));
}

StrSlice PathPart(StrSlice path, uint8_t parts) {
  if (!path.ok()) return path;
  StackFrame frame;
  // The drive runs through the first colon, and the folder ends at the last backslash at or after
  // it; for "C:\dir\file.txt", drive_end is 2, slash 6, file "file.txt" and dot 4, so drive plus
  // folder gives "C:\dir".
  const uint16_t colon = StrFindChar(path, 0, ':', true);
  const uint16_t drive_end = colon == kNotFound ? 0 : static_cast<uint16_t>(colon + 1);
  const uint16_t slash = StrFindLast(path, '\\', true);
  const bool has_slash = slash != kNotFound && slash >= drive_end;
  const uint16_t name_start = has_slash ? static_cast<uint16_t>(slash + 1) : drive_end;
  const StrSlice file = StrSub(path, static_cast<int16_t>(name_start));
  const uint16_t dot = StrFindLast(file, '.', true);

  StrSlice out;
  if (parts & kPartDrive) out = StrSub(path, 0, drive_end);
  if ((parts & kPartFolder) && has_slash) {
    out = StrConcat(out, StrSub(path, static_cast<int16_t>(drive_end), static_cast<uint16_t>(slash - drive_end)));
  }
  if (parts & kPartName) {
    // With a folder part present, the name needs its own backslash, because the folder part stops
    // before the last one.
    if ((parts & kPartFolder) && has_slash) out = StrConcat(out, "\\");
    out = StrConcat(out, dot == kNotFound ? file : StrSub(file, 0, dot));
  }
  // The dot is searched only in the file name, so dots in folders are ignored, and a trailing dot
  // ("a.") gives no extension.
  if ((parts & kPartExt) && dot != kNotFound && dot + 1 < file.len) {
    out = StrJoin(out, ".", StrSub(file, static_cast<int16_t>(dot + 1)));
  }
  return frame.Return(out);
}

StrSlice NameWithExt(StrSlice name, StrSlice ext) { return StrJoin(name, ".", ext); }

StrSlice NameOfKind(StrSlice name, uint16_t kind) {
  return NameWithExt(name, kind == 0 ? StrSlice() : ListItem(kFileKinds, ',', kind));
}

StrSlice DataExt(uint16_t n) {
  const uint16_t which = n & ~kExtLower;
  const StrSlice ext = which == 0 ? StrSlice() : ListItem(kDataExts, ',', which);
  return (n & kExtLower) != 0 ? StrCase(ext, 0) : ext;
}

StrSlice FolderSearch(StrSlice folders, StrSlice name) {
  StackFrame frame;
  // The name as given is tried before any folder, so an absolute path or one relative to the
  // current folder wins over the list.
  if (Exists(name)) return frame.Return(name);
  ListWalker walk(folders, ',');
  for (uint16_t i = ListCount(folders, ','); i > 0; i--) {
    const StrSlice candidate = PathJoin(StrTrimBlanks(walk.Next()), name);
    if (Exists(candidate)) return frame.Return(candidate);
  }
  return StrSlice();
}

StrSlice FolderSearchData(StrSlice name) {
  StackFrame frame;
  return frame.Return(FolderSearch(EnvGet(kEnvDataFolders), FileExpand(name)));
}

StrSlice FileExpand(StrSlice text) {
  StackFrame frame;
  StrSlice cur = text;
  // Each pass handles only the first %...% reference; the pass limit bounds cycles through several
  // names.
  for (uint16_t pass = 0; pass < kExpandMaxPasses; pass++) {
    const StrSlice ref = FirstReference(cur);
    if (ref.len == 0) break;
    const StrSlice name = StrSub(ref, 1, static_cast<uint16_t>(ref.len - 2));
    const uint16_t folder = ListPos(kFolderNames, name, ',');
    StrSlice next;
    bool self = false;   // the value holds its own reference: once only
    if (folder != 0) {
      const StrSlice value = FolderGet(folder);
      self = StrFindText(value, ref, true) != kNotFound;
      next = StrReplace(cur, ref, value, true);
    } else if (IsPlatformEnvName(name)) {
      next = StrReplace(cur, ref, StrSlice(), true);
    } else {
      next = EnvExpand(cur);
    }
    if (!next.ok()) return frame.Return(next);
    // A pass that changes nothing ends the loop, since the same first reference would return on
    // every later pass; any folder reference after it is then left in place.
    if (StrEq(next, cur)) break;
    // Moving the new text down to the frame mark keeps only the current text on the stack, instead
    // of piling up each pass's results.
    cur = StackMoveDown(frame.mark(), next);
    if (self) break;
  }
  return frame.Return(EnvExpand(cur));
}

ErrCode FilesMatch(StrSlice pattern, StrSlice* names) {
  FileSearch search;
  FileInfo info;
  if (!FileFindFirst(pattern, &search, &info)) {
    *names = StrSlice();
    return kErrFileNotFound;
  }
  std::string all;
  do {
    // Names are separated by a NUL, not ended by one: "a.txt" and "b.txt" become "a.txt\0b.txt".
    if (!all.empty()) all.push_back('\0');
    all += info.name;
  } while (FileFindNext(&search, &info));
  FileFindClose(&search);
  if (all.size() > kMaxTextLen) return kErrStringTooLong;
  *names = StrCopy(StrSlice(all.data(), static_cast<uint16_t>(all.size())));
  return StrErr(*names);
}

ErrCode FileAttr(StrSlice path, uint32_t* attrs) {
  *attrs = FileAttributes(path);
  return *attrs == kAttrInvalid ? kErrFileNotFound : kOk;
}

int32_t FileTime(StrSlice path, int which, int form) {
  FileSearch search;
  FileInfo info;
  if (!FileFindFirst(path, &search, &info)) return 0;
  FileFindClose(&search);
  const int64_t when = which == 0 ? info.created : which == 1 ? info.accessed : info.written;
  const LocalStamp t = FileTimeLocal(when);
  if (form == 1) return t.year * 10000 + t.month * 100 + t.day;
  // Any form other than 1 gives milliseconds since midnight: 13:05:07.250 is
  // ((13*60+5)*60+7)*1000+250 = 47107250.
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.ms;
}

ErrCode MakeFolder(StrSlice path) { return FolderCreate(path) ? kOk : kErrNothing; }

ErrCode MakeFolders(StrSlice path) {
  StackFrame frame;
  if (PathPart(path, kPartFolder | kPartName).len == 0) {
    return IncidentAdd(kErrData, path, 1);
  }
  if (Exists(PathJoin(path, "."))) return kOk;
  if (MakeFolder(path) == kOk) return kOk;
  // When creation fails, the parent is created first, recursing upward, and creation is tried once
  // more; the parent's own result is ignored because the retry decides.
  IgnoreResult(MakeFolders(PathPart(path, kPartDrive | kPartFolder)));
  return MakeFolder(path);
}

StrSlice TempName(StrSlice ext) {
  // Seeded from the tick count as the device does, but only when the tick
  // has moved on, so names asked for within one tick still differ; a name
  // that is already taken is skipped.
  const uint32_t tick = TickCount();
  if (!g_folders.seeded || tick != g_folders.seed_tick) {
    std::srand(tick);
    g_folders.seed_tick = tick;
    g_folders.seeded = true;
  }
  const uint16_t mark = StackMark();
  for (;;) {
    // A size of 32 plus the extension length leaves room for "tmp", the digits of any rand value,
    // and the dot.
    StrSlice name = StrFormat(static_cast<uint16_t>(32 + ext.len), "tmp%d.%s", std::rand(), StrCString(ext));
    if (!name.ok() || !Exists(name)) return StackMoveDown(mark, name);
  }
}

StrSlice FileReadJoined(StrSlice path, StrSlice sep) {
  StackFrame frame;
  FILE* f = PlatFileOpen(path, "rb");
  if (f == nullptr) return StrSlice::Err(kErrFileNotFound);
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= kMaxTextLen) bytes.append(buf, n);
  std::fclose(f);
  if (bytes.size() > kMaxTextLen) return StrSlice::Err(kErrStringTooLong);
  StrSlice text = StrCopy(StrSlice(bytes.data(), static_cast<uint16_t>(bytes.size())));
  // The "\r\n" pairs are replaced first so each becomes one sep rather than two: with sep "," the
  // text "a\r\nb\nc" becomes "a,b,c".
  text = StrReplace(text, "\r\n", sep, true);
  return frame.Return(StrReplace(text, "\n", sep, true));
}

}  // namespace gestor
