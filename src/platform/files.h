// Platform file services: the device's backslash paths mapped onto the host
// file system, with the device's case-insensitive names, wildcard search,
// attributes, times and last-error codes.
//
// Mapping (FileHostPath):
//   \a\b      -> <device root>/a/b   (root: GESTOR_ROOT, else a per-user data
//                                     folder; never the current folder)
//   Z:\a\b    -> /a/b                (the host's own file system)
//   a\b, ..\x -> a/b, ../x           (relative to the current folder)
// A leading "/" counts as a backslash, since path joining turns one into the
// other. A rooted path never leaves the device root: its "." and ".." steps
// are applied first, and ".." at the root stays there (\..\..\etc is
// <device root>/etc). Z: and relative paths reach the host on purpose. Every existing component is then matched case-insensitively
// (FileResolve); a component that does not exist keeps the name as given.
//
// Read-only: a file whose owner-write permission bit is clear carries the
// read-only attribute (1). Writing, deleting or overwriting it fails with
// last error 5 even when the process could write it (as root does).
//
// State: the device root and the last error, set by FilesInit, cleared by
// FilesDone. Before FilesInit the default root is used.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/str_slice.h"

namespace gestor {

// Last-error codes, in the device's numbering.
inline constexpr uint32_t kFileErrNone = 0;
inline constexpr uint32_t kFileErrNotFound = 2;
inline constexpr uint32_t kFileErrPathNotFound = 3;
inline constexpr uint32_t kFileErrAccessDenied = 5;
inline constexpr uint32_t kFileErrNoMoreFiles = 18;
inline constexpr uint32_t kFileErrGeneral = 31;
inline constexpr uint32_t kFileErrSharing = 32;
inline constexpr uint32_t kFileErrExists = 183;

// Attribute bits.
inline constexpr uint32_t kAttrReadOnly = 1;
inline constexpr uint32_t kAttrHidden = 2;
inline constexpr uint32_t kAttrSystem = 4;
inline constexpr uint32_t kAttrDirectory = 16;
inline constexpr uint32_t kAttrArchive = 32;
inline constexpr uint32_t kAttrInvalid = 0xFFFFFFFF;

// Sets the device root: `root` when given, else GESTOR_ROOT, else
// $XDG_DATA_HOME/gestor or ~/.local/share/gestor. Creates the root folder
// and its "\My Documents" when missing (a failure shows later as the
// operations' errors).
void FilesInit(const char* root = nullptr);
void FilesDone();
// Confined, every path lives under the device root: Z: names and relative
// paths too (Z:\a and a are <device root>/a). For runs on untrusted input
// that must not reach the host, such as the fuzz targets. Off by default
// and after FilesDone.
void FilesConfine(bool on);
// The host folder that "\" maps to.
std::string FilesRoot();

// Host path for a device path, without case resolution.
std::string FileHostPath(StrSlice path);
// Host path with every existing component matched case-insensitively.
std::string FileResolve(StrSlice path);

// The code left by the last failing operation (0 after a success).
uint32_t FileLastError();

// One directory entry. Times are milliseconds since 1970-01-01 UTC.
struct FileInfo {
  std::string name;   // without folder, as stored on the host
  uint32_t attrs = 0;
  uint64_t size = 0;
  int64_t created = 0;
  int64_t accessed = 0;
  int64_t written = 0;
};

// A search in progress; owned by the caller, released by FileFindClose.
struct FileSearch {
  std::vector<FileInfo> found;
  size_t next = 0;
};

// Searches the folder of `pattern` for names matching its last component
// ("*" any run, "?" one character, case-insensitive; "*.*" also matches
// names without a dot). "." and ".." are never listed. Fills `info` with the
// first match (names in byte order); false with last error 2 (no match) or
// 3 (no such folder).
bool FileFindFirst(StrSlice pattern, FileSearch* search, FileInfo* info);
// The next match; false with last error 18 when there is none.
bool FileFindNext(FileSearch* search, FileInfo* info);
void FileFindClose(FileSearch* search);

// Attribute bits of a file or folder, or kAttrInvalid (last error 2).
uint32_t FileAttributes(StrSlice path);
// Sets or clears the read-only bit (the other bits are the host's).
bool FileAttributesSet(StrSlice path, uint32_t attrs);
// Copies a file's bytes; an existing destination is overwritten unless
// `fail_if_exists` (then 183); a read-only destination gives 5, copying a
// file onto itself 32. The last-write time is kept.
bool FileCopy(StrSlice from, StrSlice to, bool fail_if_exists);
// Deletes a file: 2 when missing, 5 when read-only or a folder.
bool PlatFileDelete(StrSlice path);
// Renames or moves a file or folder; 183 when the destination exists.
bool FileRename(StrSlice from, StrSlice to);
// Puts file `from` in the place of `to` in one step, so that `to` is at
// every moment either the old file or the whole new one; `from`'s bytes
// reach the disk first. 2 when `from` is missing; 5 when `to` is read-only
// or a folder, or `from` is a folder.
bool FileReplace(StrSlice from, StrSlice to);
// Creates one folder: 183 when it exists, 3 when its parent is missing.
bool FolderCreate(StrSlice path);

// Opens a buffered stream with an fopen mode through the same mapping;
// null with last error 2, 3 or 5. Writing modes on a read-only file give 5.
FILE* PlatFileOpen(StrSlice path, const char* mode);

// Local calendar time of a file time.
struct LocalStamp {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, ms = 0;
};
LocalStamp FileTimeLocal(int64_t ms_since_epoch);
// The current local time.
LocalStamp LocalNow();
// Milliseconds since an arbitrary start (monotonic).
uint32_t TickCount();

// The folder of the running program as a device path ("Z:\usr\bin").
std::string ProgramFolder();

}  // namespace gestor
