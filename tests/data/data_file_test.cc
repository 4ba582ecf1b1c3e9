// Record operations on real data and index files.
#include "data/data_file.h"
#include "expr/variables.h"

#include "base/streams.h"
#include "data_file_fixture.h"
#include "runtime/errors.h"

namespace gestor {
namespace {

using Codes = std::vector<std::string>;

TEST_F(DataFileTest, OpeningAMissingFileCreatesItAlsoReadOnly) {
  // Opening a missing file read-only still creates both the .FD data file and the .DIR index.
  ASSERT_EQ(FileOpen(kArts, kOpenReadOnly), kOk);
  EXPECT_TRUE(HostExists("data/arts.FD"));
  EXPECT_TRUE(HostExists("data/arts.DIR"));
  EXPECT_EQ(LastStatus(kArts), kStatusEnd);
  // The empty current record reads as 60 blanks.
  EXPECT_EQ(Show(RecordText(kArts, kRecordWhole)), std::string(60, ' '));
  EXPECT_EQ(FileMove(kArts, kActNext), kStatusEnd);
  // Nothing can be written through a read-only opening.
  EXPECT_EQ(Put("1", "x"), kErrWrite);
  EXPECT_EQ(IndexInfoOf(kArts).count, 0u);
  EXPECT_EQ(FileClose(kArts), kOk);
  EXPECT_EQ(ReadHost("data/arts.FD"), "");
}

TEST_F(DataFileTest, FileInAMissingFolderGivesAClearError) {
  std::filesystem::remove_all(Host("data"));
  EXPECT_EQ(FileOpen(kArts, kOpenCurrent | kOpenLocked), kErrFileNotFound);
  EXPECT_EQ(ErrPending().code, kErrFileNotFound);
  // The incident text names the data file path that could not be opened.
  EXPECT_NE(IncidentText().str().find("\\data\\arts.FD"), std::string::npos);
  EXPECT_EQ(FileOpenMode(kArts), 0);
  EXPECT_FALSE(HostExists("arts.lock"));   // no lock left behind
}

TEST_F(DataFileTest, AWriteThatCannotReachTheDiskAtCloseIsReported) {
  // A device that takes writes but cannot be synced stands for a disk that
  // fails while the last bytes are put on it.
  std::filesystem::create_symlink("/dev/null", Host("data/arts.FD"));
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  ASSERT_EQ(Put("1", "Brida"), kOk);
  // Clears the incident, so the one checked below can only come from the close.
  IncidentClear();
  EXPECT_EQ(FileClose(kArts), kErrDiskIo);
  EXPECT_EQ(ErrPending().code, kErrDiskIo);
  EXPECT_NE(IncidentText().str().find("\\data\\arts.FD"), std::string::npos);
  EXPECT_EQ(FileOpenMode(kArts), 0);   // closed all the same
}

TEST_F(DataFileTest, ActionWords) {
  const struct {
    const char* word;
    uint16_t code;
  } cases[] = {{"NEW", 0x0F01}, {"top", 0x0F24}, {"PREVIOUS", 0x0F16}, {"RLD", 0},
               {"NEXT", 0x0F12}, {"Bottom", 0x0F20}, {"FND", 0x40}, {"SVE", 0x0F00},
               {"INS", 0x0D00}, {"DEL", 0x0642}, {"LST", 0x42}, {"NLS", 0xFF}, {"BLS", 0x46},
               {"TSL", 0xFF}, {"XYZ", 0xFFFF}};
  // Words match without regard to case. Some words map to 0 or 0xFF, and an unknown word gives
  // 0xFFFF.
  for (const auto& c : cases) EXPECT_EQ(RecordActionCode(StrOf(c.word)), c.code) << c.word;
}

// Both inserts have the same DOC and N_LINE, and both succeed.
TEST_F(DataFileTest, AFileWithN_LINEIsNotCheckedForDuplicates) {
  ASSERT_EQ(FileOpen(kLines, kOpenCurrent), kOk);
  for (int i = 0; i < 2; i++) {
    EXPECT_FALSE(IsError(FileMove(kLines, kActNew)));
    EXPECT_EQ(SetField(kLines, 1, "7"), kOk);
    EXPECT_EQ(SetField(kLines, 2, "1"), kOk);
    EXPECT_EQ(FileInsert(kLines), kOk);
  }
}

TEST_F(DataFileTest, DeletedNumberIsReused) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "Uno"), kOk);
  EXPECT_EQ(Put("2", "Dos"), kOk);
  EXPECT_EQ(Put("3", "Tres"), kOk);
  ASSERT_EQ(FileFind(kArts, 1, "2", 0), kStatusFound);
  ASSERT_EQ(FileDelete(kArts, 0), kOk);
  // Key 0 lists freed record numbers: code "2" was record 1 (numbers start at 0), and its first
  // byte in the .FD is set to 0x1B.
  EXPECT_EQ(IndexEntries(kArts, 0), std::vector<uint32_t>{1});
  EXPECT_EQ(ReadHost("data/arts.FD")[kArtsLen], '\x1B');
  // The next insert reuses freed record 1, which empties the free list and keeps the file at 3
  // records. Code "4" is padded to 6 and "Cuatro" to 10, as read back below.
  EXPECT_EQ(Put("4", "Cuatro"), kOk);
  EXPECT_EQ(CurrentRecordNumber(kArts, CurrentKey(kArts)), 1u);
  EXPECT_TRUE(IndexEntries(kArts, 0).empty());
  EXPECT_EQ(FileClose(kArts), kOk);
  std::string fd = ReadHost("data/arts.FD");
  ASSERT_EQ(fd.size(), 3u * kArtsLen);
  EXPECT_EQ(fd.substr(kArtsLen, 16), "4     Cuatro    ");
}

TEST_F(DataFileTest, DeleteTakesTheRecordOutOfEveryKey) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "Cc", "B"), kOk);
  EXPECT_EQ(Put("2", "Aa", "A"), kOk);
  EXPECT_EQ(Put("3", "Bb", "B"), kOk);
  EXPECT_EQ(Put("4", "Dd", "A"), kOk);
  // Key 3 orders by family, then code: family B holds codes 1 and 3, so code 1 (record 0) comes
  // first.
  ASSERT_EQ(FileFind(kArts, 3, "B", 0), kStatusFound);   // family B: code 1 first
  EXPECT_EQ(Code(), "1");
  ASSERT_EQ(FileDelete(kArts, 0), kOk);
  // After the delete, each of keys 1 to 3 holds exactly records 1, 2 and 3, with record 0 in none
  // of them.
  for (uint16_t k = 1; k <= 3; k++) {
    std::vector<uint32_t> list = IndexEntries(kArts, k);
    EXPECT_EQ(list.size(), 3u) << k;
    EXPECT_EQ(std::count(list.begin(), list.end(), 0u), 0) << k;
    for (uint32_t r : {1u, 2u, 3u}) EXPECT_EQ(std::count(list.begin(), list.end(), r), 1) << k;
  }
}

TEST_F(DataFileTest, AnUpdateThatChangesNothingWritesNothing) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "Aa", "X"), kOk);
  EXPECT_EQ(Put("2", "Bb", "X"), kOk);
  // The flush clears the dirty mark, so an unchanged update that wrote anything would set it
  // again.
  ASSERT_EQ(FileFlush(kArts, kOk), kOk);
  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  EXPECT_EQ(FileUpdate(kArts), kOk);
  EXPECT_FALSE(IndexInfoOf(kArts).dirty);
}

TEST_F(DataFileTest, RecordNumbersAndReadWriteErrors) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "Aa"), kOk);
  EXPECT_EQ(ReadRecord(kArts, 0, kRecordSaved), kOk);
  EXPECT_EQ(Show(GetField(kArts, 2, kRecordSaved)), "Aa        ");
  // Only record 0 exists, so record 1 and a very large number both fail to read.
  EXPECT_EQ(ReadRecord(kArts, 1, 3), kErrRead);
  EXPECT_EQ(ReadRecord(kArts, 0xFFFFFFF0u, 3), kErrRead);
  EXPECT_EQ(WriteRecord(kArts, kMaxRecords), kErrWrite);   // past every number the index can hold
  EXPECT_EQ(ErrPending().module, kModDataFile);
  {
    // The assertion report lands in the current folder: keep it in the root.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    // No file 9 is described, so FileCtrl gives null and writes an assertion report naming
    // DataFileCtrl.
    EXPECT_EQ(FileCtrl(9), nullptr);
    std::filesystem::current_path(here);
    EXPECT_NE(ReadHost("assertions.log").find("DataFileCtrl"), std::string::npos);
  }
  // With no current file there is nothing to fall back on for file 9.
  SysVarSet(kSysCurFil, 0);
  EXPECT_EQ(FileClose(9), kErrDataOutBound);   // neither the file nor a current one
}

TEST_F(DataFileTest, LockFileKeepsTheFileToOneOpening) {
  ASSERT_EQ(FileOpen(kArts, kOpenLocked), kOk);
  // A locked open leaves a lock file holding one blank in the root.
  EXPECT_EQ(ReadHost("arts.lock"), " ");
  // A second locked open is refused, while the first opening stays as it was.
  EXPECT_EQ(FileOpen(kArts, kOpenLocked | kOpenReadOnly), kErrPermission);
  EXPECT_EQ(FileOpenMode(kArts), kOpenLocked);   // still open as it was
  EXPECT_EQ(FileClose(kArts), kOk);
  EXPECT_FALSE(HostExists("arts.lock"));
  // Another opening's lock (or a stale one) refuses a locked open.
  WriteHost("arts.lock", " ");
  EXPECT_EQ(FileOpen(kArts, kOpenLocked), kErrPermission);
  EXPECT_EQ(FileOpenMode(kArts), 0);
  EXPECT_EQ(FileOpen(kArts, kOpenCurrent), kOk);   // unlocked openings do not look
  EXPECT_EQ(FileClose(kArts), kOk);
  EXPECT_TRUE(HostExists("arts.lock"));
}

TEST_F(DataFileTest, TemporaryModeUsesFreshFilesAndNoLock) {
  // UpStat bits 1 and 2 put openings in temporary mode: fresh files in the root instead of
  // data/arts.FD.
  SysVarSet(kSysUpStat, 1 | 2);
  auto entries = [this] {
    return std::distance(std::filesystem::directory_iterator(root_), std::filesystem::directory_iterator());
  };
  const auto before = entries();
  ASSERT_EQ(FileOpen(kArts, kOpenLocked), kOk);
  EXPECT_EQ(entries(), before + 2);   // a fresh data file and a fresh index
  EXPECT_EQ(Put("1", "Tmp"), kOk);
  EXPECT_EQ(FileFlush(kArts, kOk), kOk);
  EXPECT_EQ(Walk(1), Codes{"1"});
  EXPECT_EQ(FileClose(kArts), kOk);
  EXPECT_FALSE(HostExists("arts.lock"));
  EXPECT_FALSE(HostExists("data/arts.FD"));
  EXPECT_EQ(entries(), before);       // both gone with the close
}

TEST_F(DataFileTest, FlushPutsRecordsAndIndexOnDisk) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "Aa"), kOk);
  EXPECT_EQ(Put("2", "Bb"), kOk);
  EXPECT_EQ(FileFlush(kArts, kOk), kOk);
  EXPECT_EQ(ReadHost("data/arts.FD").size(), 2u * kArtsLen);
  std::string dir = ReadHost("data/arts.DIR");
  ASSERT_GE(dir.size(), 8u);
  EXPECT_EQ(dir.substr(0, 8), std::string("\0\0\0\0\2\0\0\0", 8));
  // When the caller passes an error, FileFlush gives that error back.
  EXPECT_EQ(FileFlush(kArts, kErrRead), kErrRead);   // a given error wins
  EXPECT_EQ(Walk(1), (Codes{"1", "2"}));
}

TEST_F(DataFileTest, OpenFileSets) {
  // ARTS opens in mode 2 and LINES in the default current mode; the last file named becomes the
  // current file.
  ASSERT_EQ(OpenFileSet("arts;2,LINES"), kOk);
  EXPECT_EQ(FileOpenMode(kArts), 2);
  EXPECT_EQ(FileOpenMode(kLines), kOpenCurrent);
  EXPECT_EQ(SysVarGet(kSysCurFil), kLines);
  ASSERT_EQ(OpenFileSet("2,1"), kOk);   // without modes: read-only, then current
  EXPECT_EQ(FileOpenMode(kLines), kOpenReadOnly);
  EXPECT_EQ(FileOpenMode(kArts), kOpenCurrent);
  // Each RESTORE goes back to the set that came before.
  EXPECT_EQ(OpenFileSet("RESTORE"), kOk);
  EXPECT_EQ(FileOpenMode(kArts), 2);
  EXPECT_EQ(FileOpenMode(kLines), kOpenCurrent);
  EXPECT_EQ(OpenFileSet("RESTORE"), kOk);   // the last set gone: all closed
  EXPECT_EQ(FileOpenMode(kArts), 0);
  EXPECT_EQ(FileOpenMode(kLines), 0);
  EXPECT_FALSE(HostExists("arts.lock"));
  // Once no set is left, RESTORE fails with kErrInternal.
  EXPECT_EQ(OpenFileSet("RESTORE"), kErrInternal);
  // An unknown file name fails the set, and the incident text names it.
  EXPECT_EQ(OpenFileSet("arts,nada"), kErrFileOpen);
  EXPECT_NE(IncidentText().str().find("nada"), std::string::npos);
}

}  // namespace
}  // namespace gestor
