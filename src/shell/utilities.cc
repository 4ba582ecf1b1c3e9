// The maintenance utilities (see the header).
#include "shell/utilities.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

#include "base/folders.h"
#include "data/dictionary.h"
#include "data/data_file.h"
#include "data/sql_copy.h"
#include "expr/dates.h"
#include "expr/variables.h"
#include "platform/files.h"
#include "platform/render.h"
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

// The progress window: a framed box centred on the screen, made when the
// first file is shown, with the file's name centred inside; it keeps the
// width of the longest name it is made for, so that it stands still while
// the names change and never lets the window below show through beside
// them. It is drawn at once: the run goes on without a message loop.
constexpr char16_t kClassProgress[] = u"#Progress";
constexpr int32_t kProgressMargin = 2;   // blank cells each side of the name
constexpr uint16_t kProgressTextId = 1;

struct Progress {
  WinHandle win = kNoWin;
  int32_t longest = 1;   // cells of the longest name to be shown

  // REQUIRES: called before the first Show.
  void FitTo(StrSlice name) {
    assert(win == kNoWin);
    longest = std::max<int32_t>(longest, name.len);
  }

  void Show(StrSlice text) {
    StackFrame frame;
    const char16_t* wide = StrWide(text);
    if (wide == nullptr) return;
    if (win == kNoWin) Create();
    WindowSetText(WindowChild(win, kProgressTextId), wide);
    ScreenUpdate();
  }

  void Create() {
    WindowClassRegister(kClassProgress, 0, nullptr, kBrushLightGrey);
    const int32_t cw = CellWidth(), ch = CellHeight();
    const int32_t area_cols = WorkArea().Width() / cw, area_rows = WorkArea().Height() / ch;
    const int32_t inner = std::min(longest + 2 * kProgressMargin, std::max(area_cols - 2, 1));
    const int32_t cols = inner + 2, rows = 3;   // the frame around one row
    const int32_t x = std::max(0, (area_cols - cols) / 2) * cw;
    const int32_t y = std::max(0, (area_rows - rows) / 2) * ch;
    win = WindowCreate(0, kClassProgress, u"", kStylePopup | kStyleBorder | kStyleVisible, x, y, cols * cw,
                       rows * ch, WindowTopLevel(WindowActive()), 0);
    if (win == kNoWin) return;
    WindowCreate(0, kClassStatic, u"", kStyleChild | kStyleVisible | kStaticCenter, 0, 0, inner * cw, ch, win,
                 kProgressTextId);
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
  ListWalker walk(names, '\0');
  for (uint16_t i = ListCount(names, '\0'); i > 0; i--) {
    StackFrame each;
    const StrSlice name = walk.Next();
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
    for (uint8_t file = 1; file <= files; file++) progress.FitTo(FileName(file));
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
    const StrSlice shown = way == 1 ? StrSlice("-> SQL") : StrSlice("SQL ->");
    progress.FitTo(shown);
    progress.Show(shown);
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
