// Folders, paths and files of the application: the seven numbered folders,
// path splitting and joining, the search of a file through a folder list,
// folder and environment references in file names, file kinds, temporary
// names, folder creation, file search and times.
//
// Paths use backslashes; joining turns slashes into backslashes. Texts are
// pushed on StrStack (one result per call) unless a view is said.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Numbered folders; the number is also the position of the reference name
// in kFolderNames.
inline constexpr uint16_t kFolderRunPath = 1;   // the program's folder
inline constexpr uint16_t kFolderDefault = 2;   // the data folder list
inline constexpr uint16_t kFolderData = 3;      // "\My Documents"
inline constexpr uint16_t kFolderDocs = 4;
inline constexpr uint16_t kFolderHelp = 5;
inline constexpr uint16_t kFolderBackup = 6;
inline constexpr uint16_t kFolderBackRel = 7;
extern const char kFolderNames[];   // "APPPATH_RUNPATH,...,APPPATH_BACKREL"
extern const char kAppsFolder[];    // where applications live when the data folders lack them

// File kinds by number: "PPN,PAN,STP,DAT,DAT,PDC,PRX,DSA,PMT,PDF,TXT,PDI,HLP,CFG".
extern const char kFileKinds[];
inline constexpr uint16_t kKindMenu = 1;
inline constexpr uint16_t kKindScreen = 2;
inline constexpr uint16_t kKindData = 4;
inline constexpr uint16_t kKindStartMenu = 9;
inline constexpr uint16_t kKindHelp = 13;

// Data-file extensions by number (",FD,DIR,NDX,TMP,TXT"); +128: lower case.
inline constexpr uint16_t kExtNone = 1;
inline constexpr uint16_t kExtData = 2;
inline constexpr uint16_t kExtDir = 3;
inline constexpr uint16_t kExtIndex = 4;
inline constexpr uint16_t kExtTemp = 5;
inline constexpr uint16_t kExtText = 6;
inline constexpr uint16_t kExtLower = 128;

// Path parts, added together: 1 drive, 2 folder, 4 name, 8 extension.
inline constexpr uint8_t kPartDrive = 1;
inline constexpr uint8_t kPartFolder = 2;
inline constexpr uint8_t kPartName = 4;
inline constexpr uint8_t kPartExt = 8;

// Folder n (1 to 7); empty for other numbers. Folder 1 is the folder of the
// command line's first word when that is a device path, else the program's
// folder from the platform ("Z:\...").
StrSlice FolderGet(uint16_t n);
// Mode 1 (start-up): an empty data folder list becomes folder 1. Mode 2 (the
// dictionary was not found): the list becomes the DPATH option (see
// DataPathOption) or, without it, the applications folder — unless that
// lacks the application's dictionary while a shipped application folder
// holds it (ShippedAppFolder). Then an empty help folder becomes the list +
// "Help". 0, 163 for another mode, or the code of a failed store.
ErrCode FolderSetup(int mode);
// The DPATH option as a folder, case kept: a host path written with "/"
// ("/home/me/app") is the host's own folder ("Z:\home\me\app"); any other
// path is used as given (relative ones are relative to the current folder).
// Pushed.
StrSlice DataPathOption();
// A comma list of folders as the person who named them knows them: those
// of the host's own file system (on the Z: drive) in the host's form
// ("/home/me/app"), the others as given. Pushed.
StrSlice FoldersShown(StrSlice list);
// The folder of an application shipped with the program whose dictionary
// has the given prefix: a folder of share/gestor/apps beside the program
// (a build tree) or beside the program's parent folder (an installed copy,
// <prefix>/bin and <prefix>/share). Empty when none holds it. Pushed.
StrSlice ShippedAppFolder(StrSlice prefix);

StrSlice PathJoin(StrSlice folder, StrSlice name);
// Applies the leading "..\" steps of `relative` to `folder`, joins the rest
// and turns every "\.\" into "\".
StrSlice PathResolve(StrSlice folder, StrSlice relative);
StrSlice PathPart(StrSlice path, uint8_t parts);
// name + "." + ext; the dot only when both are non-empty.
StrSlice NameWithExt(StrSlice name, StrSlice ext);
StrSlice NameOfKind(StrSlice name, uint16_t kind);
// A view of the extension, or (with +128) its pushed lower-case form.
StrSlice DataExt(uint16_t n);

// The first of the bare name and each folder of the comma list joined with
// the name that exists, or empty.
StrSlice FolderSearch(StrSlice folders, StrSlice name);
// FolderSearch through the data folder list (environment slot 5) of the
// name with its references expanded: how the settings files
// "%APNAME%CLCUSR.DAT" and "%APNAME%CLCFIX.DAT" are found at start-up.
StrSlice FolderSearchData(StrSlice name);
// The text with folder references (%APPPATH_...%), the platform's
// environment names and the environment's references replaced.
StrSlice FileExpand(StrSlice text);

// 0 and the NUL-separated names (no folder) of the files matching the
// pattern, pushed; or 164 with nothing pushed.
ErrCode FilesMatch(StrSlice pattern, StrSlice* names);
// 0 and the platform's attribute bits; 164 when the file is not found.
ErrCode FileAttr(StrSlice path, uint32_t* attrs);
// which: 0 creation, 1 last access, 2 last write. form 0: milliseconds since
// midnight; form 1: year * 10000 + month * 100 + day. 0 when not found.
int32_t FileTime(StrSlice path, int which, int form);
// 0, or 65535 when the folder cannot be created (also when it exists).
ErrCode MakeFolder(StrSlice path);
// Creates the folder and any missing parents. 0; 163 (noted in the
// incidents) for a path without folder or name; 65535 when creation fails.
ErrCode MakeFolders(StrSlice path);
// "tmp<random>.<ext>", a name (no folder) that does not name an existing file.
StrSlice TempName(StrSlice ext);
// The whole file with each "\r\n", then each "\n", replaced by `sep`; error
// slice 164 when it cannot be read, 146 when it is longer than 65535 bytes.
StrSlice FileReadJoined(StrSlice path, StrSlice sep);

}  // namespace gestor
