// The maintenance utilities (the "Reorg" action): unlocking, reorganising,
// backing up and restoring the application's data files, chosen in a check
// list whose bits are kept in _USER01 while it is up.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Option bits of the check list "UnLock,Reorg.,Backup,Restore".
inline constexpr uint16_t kUtilUnlock = 1;    // delete every data file's lock file
inline constexpr uint16_t kUtilReorg = 2;     // reorganise every data file
inline constexpr uint16_t kUtilBackup = 4;    // the data folder into the backup folder
inline constexpr uint16_t kUtilRestore = 8;   // the backup folder into the data folder

// The "Reorg" action: the check list (Backup ticked when a backup is due),
// then the chosen work and the "0005" box when it went well. 0, 122 when
// cancelled, or the code of the first failure (its file in the incidents).
ErrCode UtilitiesAction();

// The "FileTrans" action with TODB or FROMDB: copies every data file of the
// application into the database of SQL mode, or back into the device's
// files (sql_copy.h), then shows how many records each file took. Other
// arguments do nothing. 0, or the first failure.
ErrCode FileTransAction(StrSlice args);

// The newest last-write date (year * 10000 + month * 100 + day) of the data
// files (extension "FD") in the backup folder; 0 when there is none.
int32_t BackupDate();
// Asks message 0139 with the backup's date before a restore; without a
// backup, says there is nothing to restore. True when the user said yes.
bool RestoreConfirmed();

// Whether a backup is due: 0 when a data file (extension "FD") of the
// backup folder was last written today, else 1. A missing backup folder is
// created (and a backup is due).
int BackupDue();

// Unlocks and reorganises the data files as `bits` ask, in file-number
// order, showing each file's name in a progress window, then backs up or
// restores (restore when both are asked). Stops at the first failure.
ErrCode UtilitiesRun(uint16_t bits);

}  // namespace gestor
