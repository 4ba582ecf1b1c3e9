// Backup and restore copies (see the header).
#include "shell/files_copy.h"

#include <string>
#include <vector>

#include "base/folders.h"
#include "platform/files.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// The engine's code for the platform's last error of a failed copy.
ErrCode CopyError(uint32_t platform_error) {
  switch (platform_error) {
    case kFileErrNotFound: return kErrFileNotFound;
    case kFileErrAccessDenied: return kErrPermission;
    default: return kErrNothing;
  }
}

ErrCode Failed(uint32_t platform_error, const std::string& name) {
  const ErrCode rc = CopyError(platform_error);
  return IncidentAdd(rc, StrOf(name), 0);
}

bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The plain files of a folder; false (last error set) when it cannot be
// listed.
bool ListFiles(StrSlice folder, std::vector<std::string>* names) {
  StackFrame frame;
  FileSearch search;
  FileInfo info;
  if (!FileFindFirst(PathJoin(folder, "*.*"), &search, &info)) return false;
  do {
    if (info.name == "." || info.name == "..") continue;
    if (info.attrs & (kAttrDirectory | kAttrSystem)) continue;
    if (EndsWith(info.name, kCopyTempEnding)) continue;
    names->push_back(info.name);
  } while (FileFindNext(&search, &info));
  FileFindClose(&search);
  return true;
}

std::string Joined(StrSlice folder, const std::string& name) {
  StackFrame frame;
  return PathJoin(folder, StrOf(name)).str();
}

void RemoveAll(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    // A temporary copy that cannot be removed is only a leftover: it is
    // never copied itself.
    (void)PlatFileDelete(StrOf(p));
  }
}

}  // namespace

ErrCode FolderCopy(StrSlice from, StrSlice to) {
  std::vector<std::string> names;
  if (!ListFiles(from, &names)) {
    const uint32_t e = FileLastError();
    return IncidentAdd(e == kFileErrAccessDenied ? kErrPermission : kErrFileNotFound, from, 0);
  }
  if (FileAttributes(to) == kAttrInvalid && MakeFolders(to) != kOk) return IncidentAdd(kErrNothing, to, 0);

  // Every file to a temporary copy beside its destination.
  std::vector<std::string> temps;
  for (const std::string& name : names) {
    const std::string dest = Joined(to, name);
    const uint32_t attrs = FileAttributes(StrOf(dest));
    if (attrs != kAttrInvalid && (attrs & (kAttrReadOnly | kAttrDirectory))) {
      RemoveAll(temps);
      return Failed(kFileErrAccessDenied, name);
    }
    const std::string temp = dest + kCopyTempEnding;
    if (!FileCopy(StrOf(Joined(from, name)), StrOf(temp), false)) {
      const uint32_t e = FileLastError();
      (void)PlatFileDelete(StrOf(temp));
      RemoveAll(temps);
      return Failed(e, name);
    }
    temps.push_back(temp);
  }

  // Then each copy takes its destination's place in one step.
  for (size_t i = 0; i < names.size(); i++) {
    if (!FileReplace(StrOf(temps[i]), StrOf(Joined(to, names[i])))) {
      const uint32_t e = FileLastError();
      RemoveAll(std::vector<std::string>(temps.begin() + static_cast<std::ptrdiff_t>(i), temps.end()));
      return Failed(e, names[i]);
    }
  }
  return kOk;
}

ErrCode FilesCopy(CopyDirection direction) {
  StackFrame frame;
  const StrSlice data = FolderGet(kFolderData);
  const StrSlice backup = FolderGet(kFolderBackup);
  return direction == CopyDirection::kBackup ? FolderCopy(data, backup) : FolderCopy(backup, data);
}

}  // namespace gestor
