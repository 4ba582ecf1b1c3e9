// Index files: growth in memory, the byte layout and reorganisation.
#include <algorithm>

#include "data/data.h"
#include "data/index.h"
#include "expr/variables.h"

#include "data/reorganise.h"
#include "data_file_fixture.h"
#include "runtime/errors.h"

namespace gestor {
namespace {

using IndexTest = DataFileTest;
using Codes = std::vector<std::string>;

// Reads four bytes from `at` as one little-endian unsigned 32-bit number, so `at + 3` must be
// inside `s`; the top byte is widened to uint32_t before its shift of 24 so it cannot land in the
// sign bit of an int. Bytes 0x10 0x00 0x00 0x00 give 16.
uint32_t LE(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// An articles record as stored.
std::string RecOf(const std::string& code, const std::string& name) {
  // The code must be at most 6 characters and the name at most 10, since each is padded with
  // spaces to that width. RecOf("1", "Aa") is 30 characters: "1" and five spaces, "Aa" and eight
  // spaces, then the fixed 14-character tail.
  std::string r = code + std::string(6 - code.size(), ' ') + name + std::string(10 - name.size(), ' ') +
                  "F1  " + "      1.00";
  return r;
}

// Zero-pads to four digits, so Num(7) is "0007"; the 8-byte buffer leaves room for longer numbers
// and the terminator.
std::string Num(int i) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", i);
  return b;
}

// Since 7 and 2500 share no factor, (i * 7) % 2500 gives every code from 0 to 2499 exactly once,
// in scattered order, while names run in reverse order of the puts.
TEST_F(IndexTest, ListsReachTheDiskOnFlushAndCloseOnly) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  // Enough records for the in-memory lists to split and grow many times,
  // and for a reorganisation to copy them in several pieces.
  for (int i = 0; i < 2500; i++) ASSERT_EQ(Put(Num((i * 7) % 2500), "N" + Num(2499 - i)), kOk);
  EXPECT_TRUE(IndexInfoOf(kArts).dirty);
  // The index is written only on flush or close, so the file stays empty after the puts.
  EXPECT_EQ(ReadHost("data/arts.DIR"), "");   // the file of the open: no lists yet
  EXPECT_EQ(Walk(1).size(), 2500u);
  ASSERT_EQ(FileFlush(kArts, kOk), kOk);
  // The word at offset 4 holds the live record count; offset 0 holds the free count.
  EXPECT_EQ(LE(ReadHost("data/arts.DIR"), 4), 2500u);
  EXPECT_FALSE(IndexInfoOf(kArts).dirty);
  // Deletes codes 0, 3, …, 192, all of which were put, so the 65 finds succeed.
  for (int i = 0; i < 65; i++) {
    ASSERT_EQ(FileFind(kArts, 1, StrOf(Num(i * 3)), 0), kStatusFound);
    ASSERT_EQ(FileDelete(kArts, 0), kOk);
  }
  // The flush came before the deletes, so the free count on disk is still 0.
  EXPECT_EQ(LE(ReadHost("data/arts.DIR"), 0), 0u);   // the deletes wait for the close
  EXPECT_EQ(FileClose(kArts), kOk);
  const std::string dir = ReadHost("data/arts.DIR");
  EXPECT_EQ(LE(dir, 0), 65u);
  // 2500 put minus 65 deleted.
  EXPECT_EQ(LE(dir, 4), 2435u);
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(IndexInfoOf(kArts).count, 2435u);
  EXPECT_EQ(IndexInfoOf(kArts).freeCount, 65u);
  const Codes walk = Walk(1);
  ASSERT_EQ(walk.size(), 2435u);
  // "0000" was the first code deleted.
  EXPECT_EQ(walk[0], "0001");
  EXPECT_TRUE(std::is_sorted(walk.begin(), walk.end()));
  EXPECT_EQ(FileClose(kArts), kOk);

  ASSERT_EQ(Reorganise(kArts, nullptr), kOk);
  // After the reorganisation the data file keeps only the live records.
  EXPECT_EQ(ReadHost("data/arts.FD").size(), 2435u * kArtsLen);
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(IndexInfoOf(kArts).freeCount, 0u);
  EXPECT_EQ(Walk(1), walk);
  // The i = 2499 record survives the deletes: 2493 is greater than 192.
  ASSERT_EQ(FileFind(kArts, 2, "N0000", 0), kStatusFound);
  EXPECT_EQ(Code(), "2493");   // the last one put: 2499 x 7 mod 2500
}

TEST_F(IndexTest, WrittenIndexHasTheLayoutAndLoadsBackTheSameLists) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  // Records are numbered in put order: "5" is 0, "3" is 1, "4" is 2, "1" is 3.
  EXPECT_EQ(Put("5", "Ee", "B"), kOk);
  EXPECT_EQ(Put("3", "Aa", "A"), kOk);
  EXPECT_EQ(Put("4", "Cc", "B"), kOk);
  EXPECT_EQ(Put("1", "Dd", "A"), kOk);
  ASSERT_EQ(FileFind(kArts, 1, "4", 0), kStatusFound);
  ASSERT_EQ(FileDelete(kArts, 0), kOk);
  std::vector<std::vector<uint32_t>> before;
  for (uint16_t k = 0; k <= 3; k++) before.push_back(IndexEntries(kArts, k));
  ASSERT_EQ(FileClose(kArts), kOk);

  std::string dir = ReadHost("data/arts.DIR");
  // 8 header bytes (free count F, then live count N), one free record number, then 3 keys × 3 live
  // records × 4 bytes: 48 bytes in all.
  ASSERT_EQ(dir.size(), 8u + 4u * 1 + 4u * 3 * 3);
  EXPECT_EQ(LE(dir, 0), 1u);   // F
  EXPECT_EQ(LE(dir, 4), 3u);   // N
  EXPECT_EQ(LE(dir, 8), 2u);   // the freed record "4"
  const std::vector<uint32_t> key1 = {3, 1, 0};   // codes 1, 3, 5
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(LE(dir, 12 + 4 * i), key1[i]);

  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  // List 0 is compared as well, so the freed record comes back along with the key lists.
  for (uint16_t k = 0; k <= 3; k++) EXPECT_EQ(IndexEntries(kArts, k), before[k]) << k;
  EXPECT_EQ(before[1], key1);
}

TEST_F(IndexTest, IndexIsNotTruncatedWhenItShrinks) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "A"), kOk);
  EXPECT_EQ(Put("2", "B"), kOk);
  EXPECT_EQ(FileClose(kArts), kOk);
  // Two live records over three keys: 8 + 24 = 32 bytes.
  const size_t full = ReadHost("data/arts.DIR").size();
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  ASSERT_EQ(FileDelete(kArts, 0), kOk);
  EXPECT_EQ(FileClose(kArts), kOk);
  // The shrunk index would be 8 + 4 + 12 = 24 bytes. The file keeps its old size, so the load must
  // go by the counts in the header and not by the file's length.
  EXPECT_EQ(ReadHost("data/arts.DIR").size(), full);
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Walk(1), Codes{"2"});
}

TEST_F(IndexTest, ReorganiseDropsDeletedRecordsAndRenumbers) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  // Records 0 to 5 hold codes 0000 to 0005 with names N0005 down to N0000.
  for (int i = 0; i < 6; i++) EXPECT_EQ(Put(Num(i), "N" + Num(5 - i)), kOk);
  for (const char* code : {"0001", "0004"}) {
    ASSERT_EQ(FileFind(kArts, 1, StrOf(code), 0), kStatusFound);
    ASSERT_EQ(FileDelete(kArts, 0), kOk);
  }
  EXPECT_EQ(FileClose(kArts), kOk);
  WriteHost("arts.lock", " ");   // stale: a run that ended without closing
  std::vector<std::string> seen;
  // The lambda captures nothing, so it reaches `seen` through this static.
  static std::vector<std::string>* progress = nullptr;
  progress = &seen;
  ASSERT_EQ(Reorganise(kArts, [](uint32_t n, StrSlice key) {
              progress->push_back(std::to_string(n) + ":" + key.str());
            }),
            kOk);
  // Six calls, one for each stored record, the two deleted ones included; the key is the code
  // padded to six characters.
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0], "6:0000  ");
  EXPECT_FALSE(HostExists("arts.lock"));
  EXPECT_FALSE(HostExists("data/arts.TMP"));
  std::string fd = ReadHost("data/arts.FD");
  ASSERT_EQ(fd.size(), 4u * kArtsLen);
  for (size_t r = 0; r < 4; r++) EXPECT_NE(fd[r * kArtsLen], '\x1B');
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(IndexEntries(kArts, 0).size(), 0u);
  // The survivors 0000, 0002, 0003 and 0005 are renumbered 0 to 3.
  EXPECT_EQ(IndexEntries(kArts, 1), (std::vector<uint32_t>{0, 1, 2, 3}));
  // By name the order is N0000 (code 0005), N0002, N0003, N0005 (code 0000), which gives new
  // records 3, 2, 1, 0.
  EXPECT_EQ(IndexEntries(kArts, 2), (std::vector<uint32_t>{3, 2, 1, 0}));
  EXPECT_EQ(Walk(1), (Codes{"0000", "0002", "0003", "0005"}));
}

TEST_F(IndexTest, FailedReorganisationKeepsTheRecordsInTmp) {
  // A data file whose last record is cut short.
  std::string fd = RecOf("1", "Aa") + RecOf("2", "Bb") + "3     C";
  WriteHost("data/arts.FD", fd);
  // The records go to TMP first, and the copy back stops at the 7-byte fragment.
  EXPECT_EQ(Reorganise(kArts, nullptr), kErrFileIo);
  // TMP keeps the data file byte for byte, fragment included.
  EXPECT_EQ(ReadHost("data/arts.TMP"), fd);
  EXPECT_FALSE(HostExists("arts.lock"));
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);   // what was copied is usable
  EXPECT_EQ(Walk(1), (Codes{"1", "2"}));
  EXPECT_EQ(FileClose(kArts), kOk);
  // A second run must not move the data file over the records kept in TMP.
  EXPECT_EQ(Reorganise(kArts, nullptr), kErrFileExists);
  EXPECT_EQ(ReadHost("data/arts.TMP"), fd);
  // The data file still holds the two whole records copied before the failure.
  EXPECT_EQ(ReadHost("data/arts.FD").size(), 2u * kArtsLen);
}

TEST_F(IndexTest, ReorganiseInTemporaryModeWorksOnTheRealFiles) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "A"), kOk);
  EXPECT_EQ(Put("2", "B"), kOk);
  EXPECT_EQ(FileClose(kArts), kOk);
  // With both bits set, the reorganisation must still write data/arts.FD and leave the variable as
  // it found it.
  SysVarSet(kSysUpStat, 1 | 2);
  ASSERT_EQ(Reorganise(kArts, nullptr), kOk);
  EXPECT_EQ(SysVarGet(kSysUpStat), 1 | 2);
  EXPECT_EQ(ReadHost("data/arts.FD").size(), 2u * kArtsLen);
  // Bit 2 is cleared before the open.
  SysVarSet(kSysUpStat, 1);
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Walk(1), (Codes{"1", "2"}));
}

TEST_F(IndexTest, ReloadingTheDictionaryWritesOpenIndexesBack) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "A"), kOk);
  // The put is not flushed; the reload closes the open file (mode 0) and writes its index with N =
  // 1.
  ASSERT_EQ(LoadDictionary("\\data", "TS", "\\My Documents"), kOk);
  EXPECT_EQ(FileOpenMode(kArts), 0);
  EXPECT_EQ(LE(ReadHost("data/arts.DIR"), 4), 1u);
}

TEST_F(IndexTest, AnIndexOlderThanTheDataNeverOverwritesLiveRecords) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "A"), kOk);
  EXPECT_EQ(Put("2", "B"), kOk);
  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  ASSERT_EQ(FileDelete(kArts, 0), kOk);   // record 0 freed
  EXPECT_EQ(FileClose(kArts), kOk);
  // A run that saved two records and ended before writing its index back:
  // one in the freed record 0, one appended as record 2.
  std::string fd = ReadHost("data/arts.FD");
  // Writes over the record that the index on disk lists as free.
  fd.replace(0, kArtsLen, RecOf("7", "Lost?"));
  fd += RecOf("8", "Lost?");
  WriteHost("data/arts.FD", fd);

  // The open takes the saved records back into the lists.
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  // The open takes both saved records back, so the old free slot and the record past N become
  // live.
  EXPECT_EQ(Walk(1), (Codes{"2", "7", "8"}));
  ASSERT_EQ(Put("3", "New"), kOk);
  // Record 0 is no longer free, so the new records are appended after record 2.
  EXPECT_EQ(CurrentRecordNumber(kArts, CurrentKey(kArts)), 3u);
  ASSERT_EQ(Put("4", "New"), kOk);
  EXPECT_EQ(CurrentRecordNumber(kArts, CurrentKey(kArts)), 4u);
  EXPECT_EQ(FileClose(kArts), kOk);
  // Records 0 and 1 ("7" and "2") were not overwritten.
  EXPECT_EQ(ReadHost("data/arts.FD").substr(0, 2 * kArtsLen), fd.substr(0, 2 * kArtsLen));
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Walk(1), (Codes{"2", "3", "4", "7", "8"}));
}

TEST_F(IndexTest, PositionCanBeSavedAndRestored) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "A"), kOk);
  EXPECT_EQ(Put("2", "B"), kOk);
  EXPECT_EQ(Put("3", "C"), kOk);
  ASSERT_EQ(FileFind(kArts, 1, "2", 0), kStatusFound);
  // "2" is the second record put and sits second of three by key 1.
  IndexPos here = IndexPosition(kArts, CurrentKey(kArts), kKeepPosition);
  EXPECT_EQ(here.position, 1u);
  EXPECT_EQ(here.record, 1u);
  EXPECT_EQ(here.count, 3u);
  EXPECT_FALSE(IsError(FileMove(kArts, kActBottom)));
  // Giving the saved position instead of kKeepPosition sets key 1 back there; the reload then
  // reads code "2".
  EXPECT_EQ(IndexPosition(kArts, CurrentKey(kArts), here.position).record, 1u);
  EXPECT_EQ(FileMove(kArts, kActReload), kStatusFound);
  EXPECT_EQ(Code(), "2");
}

}  // namespace
}  // namespace gestor
