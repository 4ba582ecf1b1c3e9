// The maintenance utilities (see the header).
#include "shell/utilities.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/folders.h"
#include "data/dictionary.h"
#include "data/data_file.h"
#include "data/sql_copy.h"
#include "expr/dates.h"
#include "expr/variables.h"
#include "platform/files.h"
#include "platform/window.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/accept_dialog.h"
#include "shell/files_copy.h"

namespace gestor {

namespace {

constexpr StrSlice kOptionsCaption = "Reorg. Options";
constexpr StrSlice kOptionLabels = "UnLock,Reorg.,Backup,Restore";
constexpr uint16_t kAuxUtilities = 16;   // _AUXSTAT bit while the check list is up
constexpr StrSlice kBackupDataExt = "FD";
constexpr int kBackupDateForm = 2;   // DD-MM-YYYY

// The progress window: a borderless line of text centred across the screen,
// made when the first file is shown, and drawn at once: the run goes on
// without a message loop.
struct Progress {
  WinHandle win = kNoWin;

  void Show(StrSlice text) {
    StackFrame frame;
    const char16_t* wide = StrWide(text);
    if (wide == nullptr) return;
    const int32_t cw = CellWidth(), ch = CellHeight();
    const int32_t width = std::max<int32_t>(text.len, 1) * cw;
    const int32_t x = std::max(0, ScreenCols() * cw - width) / 2;
    const int32_t y = (ScreenRows() / 2) * ch;
    if (win == kNoWin) {
      win = WindowCreate(0, kClassStatic, wide, kStylePopup | kStyleVisible, x, y, width, ch,
                         WindowTopLevel(WindowActive()), 0);
    } else {
      WindowSetText(win, wide);
      WindowMove(win, x, y, width, ch);
    }
    ScreenUpdate();
  }

  ~Progress() {
    if (win == kNoWin) return;
    WindowDestroy(win);
    ScreenUpdate();
  }
};

}  // namespace

int32_t BackupDate() {
  StackFrame frame;
  const StrSlice folder = FolderGet(kFolderBackup);
  StrSlice names;
  if (FilesMatch(PathJoin(folder, "*.*"), &names) != kOk) return 0;
  int32_t newest = 0;
  const uint16_t count = ListCount(names, '\0');
  for (uint16_t i = 1; i <= count; i++) {
    StackFrame each;
    const StrSlice name = ListItem(names, '\0', i);
    if (!StrEq(PathPart(name, kPartExt), kBackupDataExt)) continue;
    newest = std::max(newest, FileTime(PathJoin(folder, name), 2, 1));
  }
  return newest;
}

int BackupDue() {
  StackFrame frame;
  const StrSlice folder = FolderGet(kFolderBackup);
  if (FileAttributes(folder) == kAttrInvalid) {
    (void)MakeFolders(folder);   // the backup itself reports a folder it cannot make
    return 1;
  }
  return BackupDate() == DateToday() ? 0 : 1;
}

bool RestoreConfirmed() {
  StackFrame frame;
  const int32_t date = BackupDate();
  if (date == 0) {
    // Nothing to put back: the data stay as they are.
    MsgBox(ErrName(kErrNoData), StrSlice(), kMsgInfo);
    return false;
  }
  const StrSlice shown = DateFormat(StrFormat(12, "%08d", static_cast<int>(date)), kBackupDateForm);
  return MsgAsk(StrReplace(Msg("0139"), "%s", shown, true), StrSlice()) == 1;
}

ErrCode UtilitiesRun(uint16_t bits) {
  ErrCode rc = kOk;
  {
    Progress progress;
    const uint8_t files = FileCount();
    for (uint8_t file = 1; file <= files && rc == kOk; file++) {
      StackFrame frame;
      progress.Show(FileName(file));
      if (bits & kUtilUnlock) FileUnlock(file);
      if (bits & kUtilReorg) rc = FileReorganise(file);
    }
  }
  if (rc == kOk && (bits & (kUtilBackup | kUtilRestore))) {
    rc = FilesCopy((bits & kUtilRestore) ? CopyDirection::kRestore : CopyDirection::kBackup);
  }
  return rc;
}

ErrCode FileTransAction(StrSlice args) {
  StackFrame frame;
  const uint16_t way = ListPos("TODB,FROMDB", StrCase(StrTrimBlanks(args), 1), ',');
  if (way == 0) return kOk;
  std::vector<CopiedFile> done;
  ErrCode rc;
  {
    Progress progress;
    progress.Show(way == 1 ? StrSlice("-> SQL") : StrSlice("SQL ->"));
    rc = DataCopy(way == 1 ? CopyWay::kToDatabase : CopyWay::kToFiles, &done);
  }
  if (rc != kOk) return rc;
  std::string text;
  for (const CopiedFile& c : done) {
    text += FileName(c.file).str() + (c.skipped ? std::string(": -") : ": " + std::to_string(c.records)) + "\r\n";
  }
  MsgBox(StrOf(text), StrSlice(), kMsgInfo);
  return kOk;
}

ErrCode UtilitiesAction() {
  const int32_t saved = SysVarGet(kSysUser01);
  SysVarSet(kSysUser01, BackupDue() ? kUtilUnlock | kUtilReorg | kUtilBackup : kUtilUnlock | kUtilReorg);
  SysVarSetBits(kSysAuxStat, kAuxUtilities, true);
  ErrCode rc = CheckListEdit(kOptionsCaption, kOptionLabels, kSysUser01);
  // A restore replaces today's data: nothing is done until the user has
  // seen the backup's date and said yes.
  if (rc == kOk && (SysVarGet(kSysUser01) & kUtilRestore) && !RestoreConfirmed()) rc = kErrCancelled;
  if (rc == kOk) {
    rc = UtilitiesRun(static_cast<uint16_t>(SysVarGet(kSysUser01)));
    if (rc == kOk) ErrBox(kOk);
  }
  SysVarSetBits(kSysAuxStat, kAuxUtilities, false);
  SysVarSet(kSysUser01, saved);
  return rc;
}

}  // namespace gestor
