// The data file is the truth: an index left older than its records by a run
// that ended without closing, or damaged, is rebuilt when the file opens;
// record operations reach the operating system before they return.
#include "data/index_repair.h"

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
    // Holes got the free mark; the last one was taken by the insert.
    for (size_t i = 0; i + 1 < c.free.size(); i++) {
      EXPECT_EQ(ReadHost("data/arts.FD")[c.free[i] * kArtsLen], '\x1B') << c.free[i];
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

}  // namespace
}  // namespace gestor
