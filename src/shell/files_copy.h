// Backup and restore of the data folder: every plain file of one folder
// copied into another, with nothing lost on the way.
//
// The copy runs in two steps: first every file is copied to a temporary
// name beside its destination ("<name>~cp"), then each temporary file
// takes its destination's place in one rename. A failure in the first step
// removes the temporary files and leaves the destination as it was; a
// failure in the second leaves the files before it new and those after it
// old, each one whole. The failing file's name becomes the incidents text.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

enum class CopyDirection : uint8_t {
  kBackup,    // "\My Documents" into the backup folder
  kRestore,   // the backup folder into "\My Documents"
};

// Ending of the temporary copies; such leftovers of an interrupted copy are
// never copied themselves.
inline constexpr char kCopyTempEnding[] = "~cp";

// Copies every file of `from` (folders and system files left out) into
// `to`, replacing files of the same name; `to` is created when missing.
// 0; 164 when `from` cannot be listed or a file is missing; 175 when a file
// cannot be written (a read-only destination); 65535 for other failures.
ErrCode FolderCopy(StrSlice from, StrSlice to);

// FolderCopy between the data folder and the backup folder.
ErrCode FilesCopy(CopyDirection direction);

}  // namespace gestor
