// The data file is the truth: an index left older than its records by a run
// that ended without closing, or damaged, is rebuilt when the file opens;
// record operations reach the operating system before they return.
#include "data/index_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "data/index.h"
#include "data_file_fixture.h"
#include "runtime/hooks.h"

namespace gestor {
namespace {

using Codes = std::vector<std::string>;
using Lists = std::vector<std::vector<uint32_t>>;

std::vector<std::string>* g_log = nullptr;

ErrCode CaptureLog(StrSlice text, StrSlice) {
  g_log->push_back(text.str());
  return kOk;
}

std::string RecOf(const std::string& code, const std::string& name) {
  return code + std::string(6 - code.size(), ' ') + name + std::string(10 - name.size(), ' ') + "F1  " +
         "      1.00";
}

std::string Le(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// An index file: F, N, the free list, then one list per key.
std::string DirOf(const std::vector<uint32_t>& free, const Lists& keys) {
  std::string s = Le(static_cast<uint32_t>(free.size())) + Le(static_cast<uint32_t>(keys[0].size()));
  for (uint32_t r : free) s += Le(r);
  for (const auto& list : keys) {
    for (uint32_t r : list) s += Le(r);
  }
  return s;
}

// A sparse file of `size` bytes holding only `pieces` (offset, bytes): the
// rest is a hole. False when the file system cannot hold it.
bool MakeSparse(const std::string& path, uint64_t size, const std::vector<std::pair<uint64_t, std::string>>& pieces) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  for (const auto& [at, bytes] : pieces) {
    ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(bytes.size());
  }
  return ::close(fd) == 0 && ok;
}

// Bytes the file takes on disk, and its length.
uint64_t DiskBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}
std::string ReadAt(const std::string& path, uint64_t at, size_t n) {
  std::string bytes(n, '?');
  const int fd = ::open(path.c_str(), O_RDONLY);
  const ssize_t got = fd < 0 ? -1 : ::pread(fd, bytes.data(), n, static_cast<off_t>(at));
  if (fd >= 0) ::close(fd);
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return bytes;
}
uint64_t Length(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string Num(int i) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", i);
  return b;
}

class IndexRepairTest : public DataFileTest {
 public:
  using DataFileTest::Put;

 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    g_log = &log_;
    HookRegister<kHookLog>(CaptureLog);
  }
  void TearDown() override {
    HookRegister<kHookLog>(nullptr);
    g_log = nullptr;
    DataFileTest::TearDown();
  }

  Lists AllLists() {
    Lists out;
    for (uint16_t l = 0; l <= KeyCount(kArts); l++) out.push_back(IndexEntries(kArts, l));
    return out;
  }

  // The files as the operating system holds them now: what a process killed
  // at this moment leaves on disk.
  std::map<std::string, std::optional<std::string>> Disk() {
    std::map<std::string, std::optional<std::string>> files;
    for (const char* f : {"data/arts.FD", "data/arts.DIR", "data/arts.DIR.stale"}) {
      files[f] = HostExists(f) ? std::optional<std::string>(ReadHost(f)) : std::nullopt;
    }
    return files;
  }
  void PutBack(const std::map<std::string, std::optional<std::string>>& files) {
    for (const auto& [name, bytes] : files) {
      if (bytes) {
        WriteHost(name, *bytes);
      } else {
        std::filesystem::remove(Host(name));
      }
    }
  }

  std::vector<std::string> log_;
};

TEST_F(IndexRepairTest, AKilledRunLosesNothingThatReturned) {
  // Each case starts from five saved records, then works on without saving
  // the lists and is killed.
  const struct {
    const char* name;
    void (*work)(IndexRepairTest*);
  } cases[] = {
      {"inserts", [](IndexRepairTest* t) {
         ASSERT_EQ(t->Put("6", "F"), kOk);
         ASSERT_EQ(t->Put("0", "Z"), kOk);
       }},
      {"a freed number taken again", [](IndexRepairTest* t) {
         ASSERT_EQ(FileFind(kArts, 1, "2", 0), kStatusFound);
         ASSERT_EQ(FileDelete(kArts, 0), kOk);
         ASSERT_EQ(FileFlush(kArts, kOk), kOk);
         ASSERT_EQ(t->Put("9", "Again"), kOk);   // counts on disk still agree
       }},
      {"a delete", [](IndexRepairTest*) {
         ASSERT_EQ(FileFind(kArts, 1, "3", 0), kStatusFound);
         ASSERT_EQ(FileDelete(kArts, 0), kOk);
       }},
      {"an update that moves a key", [](IndexRepairTest*) {
         ASSERT_EQ(FileFind(kArts, 1, "4", 0), kStatusFound);
         ASSERT_EQ(SetField(kArts, 2, "AAA"), kOk);
         ASSERT_EQ(FileUpdate(kArts), kOk);
       }},
      {"lists grown on the way", [](IndexRepairTest* t) {
         for (int i = 0; i < 70; i++) ASSERT_EQ(t->Put("X" + Num(i), "M" + Num(69 - i)), kOk);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Host("data/arts.FD"));
    std::filesystem::remove_all(Host("data/arts.DIR"));
    ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
    for (const char* code : {"1", "2", "3", "4", "5"}) ASSERT_EQ(Put(code, std::string("N") + code), kOk);
    ASSERT_EQ(FileFlush(kArts, kOk), kOk);
    c.work(this);
    const Lists wanted = AllLists();
    const auto killed = Disk();
    ASSERT_TRUE(killed.at("data/arts.DIR.stale").has_value());
    EXPECT_EQ(FileClose(kArts), kOk);
    PutBack(killed);
    log_.clear();

    ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
    EXPECT_EQ(AllLists(), wanted);
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_FALSE(HostExists("data/arts.DIR.stale"));
    EXPECT_EQ(FileClose(kArts), kOk);
    // The repair is on disk: the next open finds the lists whole.
    ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
    EXPECT_EQ(AllLists(), wanted);
    EXPECT_EQ(FileClose(kArts), kOk);
  }
}

TEST_F(IndexRepairTest, DamagedIndexesAreRebuiltFromTheRecords) {
  const std::string hole(kArtsLen, '\0');
  const std::string abc = RecOf("1", "Aa") + RecOf("2", "Bb") + RecOf("3", "Cc");
  const Lists whole = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}};
  const struct {
    const char* name;
    std::string fd;
    std::string dir;
    Codes walk;
    std::vector<uint32_t> free;
  } cases[] = {
      {"lists cut short", abc, std::string("\0\0\0\0\2\0\0\0\0\0\0\0", 12), {"1", "2", "3"}, {}},
      {"absurd counts", abc, std::string("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8), {"1", "2", "3"}, {}},
      {"a freed number far past the end", abc, DirOf({1000000}, whole), {"1", "2", "3"}, {}},
      {"an entry twice", abc, DirOf({}, {{0, 0, 1}, {0, 1, 2}, {0, 1, 2}}), {"1", "2", "3"}, {}},
      {"an entry out of range", abc, DirOf({}, {{0, 1, 7}, {0, 1, 2}, {0, 1, 2}}), {"1", "2", "3"}, {}},
      {"counts that disagree", abc, DirOf({}, {{0, 1}, {0, 1}, {0, 1}}), {"1", "2", "3"}, {}},
      {"holes left by a write past the end", RecOf("1", "Aa") + hole + hole + RecOf("4", "Dd"),
       DirOf({}, {{0, 3}, {0, 3}, {0, 3}}), {"1", "4"}, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHost("data/arts.FD", c.fd);
    WriteHost("data/arts.DIR", c.dir);
    log_.clear();
    ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
    EXPECT_EQ(Walk(1), c.walk);
    EXPECT_EQ(IndexEntries(kArts, 0), c.free);
    EXPECT_EQ(log_.size(), 1u);
    // The next insert takes a real free number, or the end of the file.
    ASSERT_EQ(Put("5", "Ee"), kOk);
    EXPECT_EQ(ReadHost("data/arts.FD").size(), c.fd.size() + (c.free.empty() ? kArtsLen : 0));
    EXPECT_EQ(FileClose(kArts), kOk);
    // Holes stay as they are (no mark is written into them); the last one
    // was taken by the insert.
    for (size_t i = 0; i + 1 < c.free.size(); i++) {
      EXPECT_EQ(ReadHost("data/arts.FD").substr(c.free[i] * kArtsLen, kArtsLen), hole) << c.free[i];
    }
  }
}

TEST_F(IndexRepairTest, ATornLastRecordIsDroppedNeverRead) {
  const std::string two = RecOf("1", "Aa") + RecOf("2", "Bb");
  WriteHost("data/arts.FD", two + "3     C");
  WriteHost("data/arts.DIR", DirOf({}, {{0, 1}, {0, 1}, {0, 1}}));
  // Read-only: the bytes stay, but they are no record.
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent | kOpenReadOnly), kOk);
  EXPECT_EQ(Walk(1), (Codes{"1", "2"}));
  EXPECT_EQ(FileClose(kArts), kOk);
  EXPECT_EQ(ReadHost("data/arts.FD").size(), two.size() + 7);
  log_.clear();
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(ReadHost("data/arts.FD"), two);
  EXPECT_EQ(log_.size(), 1u);
  ASSERT_EQ(Put("3", "Cc"), kOk);
  EXPECT_EQ(Walk(1), (Codes{"1", "2", "3"}));
  EXPECT_EQ(FileClose(kArts), kOk);
  EXPECT_EQ(ReadHost("data/arts.FD"), two + RecOf("3", "Cc"));
}

// A long stretch never written (a write far past the end leaves one) holds
// free records: the open lists them as free and leaves the stretch as it is,
// a hole that takes no disk.
TEST_F(IndexRepairTest, HolesStayHolesAndAreFree) {
  constexpr uint32_t kRecords = 1u << 18;
  ASSERT_TRUE(MakeSparse(Host("data/arts.FD"), uint64_t{kRecords} * kArtsLen,
                         {{0, RecOf("1", "Aa") + RecOf("2", "Bb")}, {uint64_t{kRecords - 1} * kArtsLen, RecOf("3", "Cc")}}));
  WriteHost("data/arts.DIR", DirOf({}, {{0, 1}, {0, 1}, {0, 1}}));
  const uint64_t disk = DiskBytes(Host("data/arts.FD"));
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Walk(1), (Codes{"1", "2", "3"}));
  EXPECT_EQ(IndexEntries(kArts, 0).size(), kRecords - 3);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find(std::to_string(kRecords - 3) + " de ellos huecos"), std::string::npos) << log_[0];
  EXPECT_EQ(FileClose(kArts), kOk);
  EXPECT_EQ(Length(Host("data/arts.FD")), uint64_t{kRecords} * kArtsLen);
  EXPECT_LE(DiskBytes(Host("data/arts.FD")), disk);

  // The lists now fit the file: the next open reads no record, and an
  // insert takes a hole.
  log_.clear();
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_TRUE(log_.empty());
  ASSERT_EQ(Put("4", "Dd"), kOk);
  const uint32_t taken = FileRecordNumber(kArts);
  EXPECT_GT(taken, 1u);
  EXPECT_LT(taken, kRecords - 1);
  EXPECT_EQ(Walk(1), (Codes{"1", "2", "3", "4"}));
  EXPECT_EQ(FileClose(kArts), kOk);
  EXPECT_EQ(Length(Host("data/arts.FD")), uint64_t{kRecords} * kArtsLen);
  EXPECT_EQ(ReadAt(Host("data/arts.FD"), uint64_t{taken} * kArtsLen, kArtsLen), RecOf("4", "Dd"));
}

TEST_F(IndexRepairTest, ACleanOpenReadsNoRecord) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  ASSERT_EQ(Put("1", "Aa"), kOk);
  EXPECT_EQ(FileClose(kArts), kOk);
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  IndexRepair report;
  ASSERT_EQ(IndexCheckOnOpen(kArts, true, &report), kOk);
  EXPECT_FALSE(report.scanned);
  // A stale mark alone makes the check read the records; lists that agree
  // with them are kept as they are.
  WriteHost("data/arts.DIR.stale", " ");
  ASSERT_EQ(IndexCheckOnOpen(kArts, true, &report), kOk);
  EXPECT_TRUE(report.scanned);
  EXPECT_FALSE(report.rebuilt);
  EXPECT_FALSE(HostExists("data/arts.DIR.stale"));
  EXPECT_TRUE(log_.empty());
}

TEST_F(IndexRepairTest, RecordOperationsReachTheFileBeforeTheyReturn) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  ASSERT_EQ(Put("1", "Aa"), kOk);
  ASSERT_EQ(Put("2", "Bb"), kOk);
  EXPECT_EQ(ReadHost("data/arts.FD"), RecOf("1", "Aa") + RecOf("2", "Bb"));
  EXPECT_TRUE(HostExists("data/arts.DIR.stale"));
  ASSERT_EQ(FileFlush(kArts, kOk), kOk);
  EXPECT_FALSE(HostExists("data/arts.DIR.stale"));

  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  ASSERT_EQ(SetField(kArts, 2, "Zz"), kOk);
  ASSERT_EQ(FileUpdate(kArts), kOk);
  EXPECT_EQ(ReadHost("data/arts.FD").substr(0, kArtsLen), RecOf("1", "Zz"));
  EXPECT_TRUE(HostExists("data/arts.DIR.stale"));   // made before the write
  ASSERT_EQ(FileFind(kArts, 1, "2", 0), kStatusFound);
  ASSERT_EQ(FileDelete(kArts, 0), kOk);
  EXPECT_EQ(ReadHost("data/arts.FD")[kArtsLen], '\x1B');
  EXPECT_EQ(FileClose(kArts), kOk);
  EXPECT_FALSE(HostExists("data/arts.DIR.stale"));
}

// Files past 4 GiB: a record of 59 946 bytes (a code and 60 fields of 999)
// and one of a single byte.
class BigFileTest : public DataTest {
 protected:
  static constexpr uint8_t kBig = 1;
  static constexpr uint8_t kTiny = 2;
  static constexpr uint16_t kBigLen = 6 + 60 * 999;

  void SetUp() override {
    DataTest::SetUp();
    std::vector<std::string> lines = {FileLineOf(1, "\\data", "BIG"), FieldLineOf(1, 6, 'C', "CODIGO")};
    for (int i = 1; i <= 60; i++) lines.push_back(FieldLineOf(1, 999, 'A', "F" + std::to_string(i)));
    lines.push_back(FileLineOf(2, "\\data", "TINY"));
    lines.push_back(FieldLineOf(2, 1, 'A', "X"));
    lines.push_back(KeyLineOf(1, {{1, 6}}));
    lines.push_back(KeyLineOf(2, {{1, 1}}));
    ASSERT_EQ(Load(Lines(lines)), kOk);
    ASSERT_EQ(RecordLength(kBig), kBigLen);
    g_log = &log_;
    HookRegister<kHookLog>(CaptureLog);
  }
  void TearDown() override {
    HookRegister<kHookLog>(nullptr);
    g_log = nullptr;
    DataTest::TearDown();
  }

  static std::string Big(const std::string& code) { return code + std::string(kBigLen - code.size(), ' '); }

  // Codes of BIG in key order.
  std::vector<std::string> BigWalk() {
    std::vector<std::string> out;
    for (uint16_t st = FileMove(kBig, kActTop); st == kStatusFound; st = FileMove(kBig, kActNext)) {
      out.push_back(StrTrimBlanks(GetField(kBig, 1, kRecordCurrent)).str());
    }
    return out;
  }

  std::vector<std::string> log_;
};

// 73 000 records of 59 946 bytes (4 376 058 000 bytes, past 4 GiB), of
// which three were written: the open must see the whole length, cut
// nothing, and find all three.
TEST_F(BigFileTest, AFilePastFourGibibytesOpensWhole) {
  constexpr uint32_t kRecords = 73000;
  constexpr uint64_t kSize = uint64_t{kRecords} * kBigLen;
  if (!MakeSparse(Host("data/big.FD"), kSize,
                  {{0, Big("000001")}, {kBigLen, Big("000002")}, {uint64_t{72500} * kBigLen, Big("072500")}})) {
    GTEST_SKIP() << "this file system cannot hold a sparse file of more than 4 GiB";
  }
  WriteHost("data/big.DIR", DirOf({}, {{0, 1, 72500}}));
  ASSERT_EQ(FileOpen(kBig, kOpenCurrent), kOk);
  EXPECT_EQ(Length(Host("data/big.FD")), kSize);
  EXPECT_EQ(BigWalk(), (Codes{"000001", "000002", "072500"}));
  EXPECT_EQ(FileRecordCount(kBig), 3u);
  EXPECT_EQ(IndexEntries(kBig, 0).size(), kRecords - 3);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].find("Registro incompleto"), std::string::npos) << log_[0];

  // A new record takes the last free number, past 4 GiB, and reads back.
  ASSERT_EQ(FileMove(kBig, kActNew), kStatusCleared);
  ASSERT_EQ(SetField(kBig, 1, "072999"), kOk);
  ASSERT_EQ(FileInsert(kBig), kOk);
  EXPECT_EQ(FileRecordNumber(kBig), kRecords - 1);
  EXPECT_EQ(FileClose(kBig), kOk);
  EXPECT_EQ(Length(Host("data/big.FD")), kSize);
  log_.clear();
  ASSERT_EQ(FileOpen(kBig, kOpenCurrent), kOk);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(BigWalk(), (Codes{"000001", "000002", "072500", "072999"}));
  EXPECT_EQ(FileClose(kBig), kOk);
}

// One-byte records past the last number the index can hold: the file is
// refused with an error, and neither it nor its index is touched.
TEST_F(BigFileTest, AFileBeyondWhatTheIndexCanNumberIsRefusedUntouched) {
  const uint64_t size = uint64_t{kMaxRecords} + 2;
  if (!MakeSparse(Host("data/tiny.FD"), size, {{0, "A"}, {size - 1, "Z"}})) {
    GTEST_SKIP() << "this file system cannot hold a sparse file of more than 4 GiB";
  }
  for (const uint8_t mode : {uint8_t{kOpenCurrent}, uint8_t{kOpenReadOnly}, uint8_t{kOpenNoIndex}}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(FileOpen(kTiny, mode), kErrDataOutBound);
    EXPECT_EQ(FileOpenMode(kTiny), 0);
    EXPECT_NE(IncidentText().str().find("tiny.FD"), std::string::npos) << IncidentText().str();
    EXPECT_EQ(Length(Host("data/tiny.FD")), size);
    EXPECT_FALSE(HostExists("data/tiny.DIR"));
  }
  EXPECT_EQ(FileReorganise(kTiny), kErrDataOutBound);
  EXPECT_EQ(Length(Host("data/tiny.FD")), size);
  EXPECT_FALSE(HostExists("data/tiny.TMP"));
  EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace gestor
