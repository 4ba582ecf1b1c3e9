// Stream slots, line reading and the whole-file helpers, on real files.
#include "base/streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "base/device_fixture.h"
#include "runtime/errors.h"

namespace gestor {
namespace {

using StreamsTest = DeviceTest;

std::vector<std::string> ReadAllLines(StrSlice name, uint16_t capacity = 512) {
  std::vector<std::string> out;
  uint16_t slot = StreamOpen(name, kStreamReadOnly);
  if (slot == kStreamFail) return out;
  std::vector<char> buf(capacity);
  for (;;) {
    uint16_t n = StreamRead(slot, kStreamHere, kStreamLine, buf.data(), capacity);
    if (n == kStreamFail) break;
    out.emplace_back(buf.data(), n);
  }
  EXPECT_EQ(StreamClose(slot), kOk);
  return out;
}

TEST_F(StreamsTest, LineEndsOfEveryKindGiveTheSameLines) {
  const std::vector<std::string> want = {"uno", "", "dos", "tres"};
  const struct {
    const char* name;
    const char* bytes;
  } cases[] = {
      {"crlf", "uno\r\n\r\ndos\r\ntres\r\n"},
      {"lf", "uno\n\ndos\ntres\n"},
      {"cr", "uno\r\rdos\rtres\r"},
      {"no final terminator", "uno\r\n\r\ndos\r\ntres"},
      {"final end-of-text mark", "uno\r\n\r\ndos\r\ntres\r\n\x1A"},
  };
  for (const auto& c : cases) {
    WriteHost("t.txt", c.bytes);
    EXPECT_EQ(ReadAllLines("\\t.txt"), want) << c.name;
  }
}

TEST_F(StreamsTest, LineLongerThanTheBufferEndsTheReading) {
  WriteHost("t.txt", "abc\r\nabcdefghij\r\nxyz\r\n");
  EXPECT_EQ(ReadAllLines("\\t.txt", 5), std::vector<std::string>{"abc"});
}

TEST_F(StreamsTest, OpenRulesAndErrors) {
  EXPECT_EQ(StreamOpen("CON", 2), 1);
  EXPECT_EQ(StreamOpen("CON", 0), 0);
  EXPECT_EQ(StreamOpen("", 0), kStreamFail);
  EXPECT_EQ(ErrPending().code, kErrData);
  std::string longName(384, 'a');
  EXPECT_EQ(StreamOpen(StrOf(longName), kStreamQuiet), kStreamFail);

  // Read-only never creates; otherwise a missing file is created.
  EXPECT_EQ(StreamOpen("\\missing.txt", kStreamReadOnly | kStreamQuiet), kStreamFail);
  EXPECT_FALSE(HostExists("missing.txt"));
  uint16_t slot = StreamOpen("\\made.txt", kStreamCreate);
  ASSERT_EQ(slot, 3);
  EXPECT_TRUE(HostExists("made.txt"));

  // Slots run out at 40: the 38th file open fails with 168.
  std::vector<uint16_t> slots;
  for (int i = 0; i < 36; i++) slots.push_back(StreamOpen("\\made.txt", kStreamCreate));
  EXPECT_EQ(slots.back(), 39);
  EXPECT_EQ(StreamOpen("\\made.txt", kStreamCreate), kStreamFail);
  EXPECT_NE(IncidentText().str().find("made.txt"), std::string::npos);
  for (uint16_t s : slots) EXPECT_EQ(StreamClose(s), kOk);
  EXPECT_EQ(StreamClose(slot), kOk);
  EXPECT_EQ(StreamClose(1), kOk);   // standard slots stay
  EXPECT_TRUE(StreamValid(1));
}

TEST_F(StreamsTest, QuietFlagKeepsErrorsUnrecorded) {
  EXPECT_EQ(StreamOpen("\\nope.txt", kStreamReadOnly | kStreamQuiet), kStreamFail);
  EXPECT_EQ(ErrPending().code, 0);
  EXPECT_EQ(IncidentText().str(), "");
  EXPECT_EQ(StreamOpen("\\nope.txt", kStreamReadOnly), kStreamFail);
  EXPECT_EQ(ErrPending().code, kErrFileNotFound);
  EXPECT_EQ(IncidentText().str(), "\\nope.txt");
}

TEST_F(StreamsTest, ReadWriteSeekSizeAcrossPieces) {
  uint16_t slot = StreamOpen("\\big.bin", kStreamCreate);
  std::string data;
  for (int i = 0; i < 1500; i++) data += static_cast<char>('a' + i % 26);
  EXPECT_EQ(StreamWrite(slot, 0, StrOf(data)), 1500);
  EXPECT_EQ(StreamWrite(slot, kStreamEnd, "XY"), 2);
  EXPECT_EQ(StreamSize(slot), 1502u);
  std::vector<char> buf(1502);
  EXPECT_EQ(StreamRead(slot, 0, 1502, buf.data(), 1502), 1502);
  EXPECT_EQ(std::string(buf.data(), 1500), data);
  EXPECT_EQ(StreamSeek(slot, 1000), kOk);
  EXPECT_FALSE(StreamAtEnd(slot));
  EXPECT_EQ(StreamRead(slot, kStreamHere, 502, buf.data(), 1502), 502);
  EXPECT_TRUE(StreamAtEnd(slot));
  EXPECT_EQ(StreamRead(slot, kStreamHere, 10, buf.data(), 1502), kStreamFail);
  // Writing in the middle keeps the length and the bytes around it.
  EXPECT_EQ(StreamWrite(slot, 1, "ZZ"), 2);
  EXPECT_EQ(StreamSize(slot), 1502u);
  EXPECT_EQ(StreamRead(slot, 0, 4, buf.data(), 4), 4);
  EXPECT_EQ(std::string(buf.data(), 4), "aZZd");
  EXPECT_EQ(StreamSize(0), kStreamNoSize);
  EXPECT_EQ(StreamClose(slot), kOk);
}

// Reads that go on where the last transfer ended skip the seek and read
// from the stream's buffer: every write, append and cut must still be seen.
TEST_F(StreamsTest, TransfersThatGoOnWhereTheLastEndedSeeEveryChange) {
  const uint16_t slot = StreamOpen("\\track.bin", kStreamCreate);
  std::string model;
  std::mt19937 rng(11);
  const auto pick = [&rng](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
  constexpr uint32_t kRec = 44;
  uint32_t next = 0;   // where the last transfer ended
  char buf[kRec];
  for (int step = 0; step < 4000; step++) {
    const uint32_t records = static_cast<uint32_t>(model.size()) / kRec;
    const uint32_t op = pick(10);
    if (op < 5 && records > 0) {   // read a record, mostly the one that follows
      const uint32_t r = pick(4) != 0 && next / kRec < records ? next / kRec : pick(records);
      ASSERT_EQ(StreamRead(slot, r * kRec, kRec, buf, kRec), kRec) << step;
      ASSERT_EQ(std::string(buf, kRec), model.substr(r * kRec, kRec)) << step;
      next = (r + 1) * kRec;
    } else if (op < 9 || records == 0) {   // write one: at the end, after the last, anywhere
      const uint32_t r = pick(3) == 0 && records > 0 ? pick(records) : std::min(next / kRec, records);
      const std::string rec(kRec, static_cast<char>('A' + step % 26));
      if (op == 8) {
        // Appends come in runs, as a device prints its lines.
        for (uint32_t n = 1 + pick(3); n > 0; --n) {
          ASSERT_EQ(StreamWrite(slot, kStreamEnd, StrOf(rec)), kRec) << step;
          model += rec;
        }
        next = static_cast<uint32_t>(model.size());
      } else {
        ASSERT_EQ(StreamWrite(slot, r * kRec, StrOf(rec)), kRec) << step;
        model.replace(r * kRec, std::min<size_t>(kRec, model.size() - r * kRec), rec);
        next = (r + 1) * kRec;
      }
    } else {   // cut the last records off
      const uint32_t keep = records - std::min(records, 1 + pick(3));
      ASSERT_EQ(StreamTruncate(slot, keep * kRec), kOk);
      model.resize(keep * kRec);
    }
    ASSERT_EQ(StreamSize(slot), model.size()) << step;
  }
  EXPECT_EQ(StreamClose(slot), kOk);
}

// Offsets and sizes past 4 GiB are read, written and cut as they stand, on
// a sparse file that holds only the bytes written.
TEST_F(StreamsTest, OffsetsPastFourGibibytes) {
  constexpr uint64_t kFar = (uint64_t{1} << 32) + 4321;
  const uint16_t slot = StreamOpen("\\sparse.bin", kStreamCreate);
  ASSERT_NE(slot, kStreamFail);
  if (StreamTruncate(slot, kFar) != kOk) {
    EXPECT_EQ(StreamClose(slot), kOk);
    GTEST_SKIP() << "this file system cannot hold a file of more than 4 GiB";
  }
  uint64_t size = 0;
  EXPECT_EQ(StreamLength(slot, &size), kOk);
  EXPECT_EQ(size, kFar);
  EXPECT_EQ(StreamSize(slot), kFar);
  EXPECT_EQ(StreamWrite(slot, kFar, "far"), 3);
  EXPECT_EQ(StreamWrite(slot, 7, "near"), 4);
  EXPECT_EQ(StreamSize(slot), kFar + 3);
  char buf[8] = {};
  EXPECT_EQ(StreamRead(slot, kFar, 3, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "far");
  EXPECT_EQ(StreamRead(slot, 7, 4, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "near");
  EXPECT_EQ(StreamRead(slot, kStreamHere, 3, buf, sizeof buf), 3);   // goes on after "near"
  EXPECT_EQ(std::string(buf, 3), std::string(3, '\0'));

  // Between the two stretches written lies a hole: whatever is passed over
  // reads as zeros, and the data written is never passed over.
  const uint64_t from = uint64_t{1} << 20;
  const uint64_t data = StreamDataFrom(slot, from);
  EXPECT_GE(data, from);
  EXPECT_LE(data, kFar);
  if (data >= from + sizeof buf) {
    ASSERT_EQ(StreamRead(slot, data - sizeof buf, sizeof buf, buf, sizeof buf), sizeof buf);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '\0'));
  }
  EXPECT_EQ(StreamDataFrom(slot, 0), 0u);
  EXPECT_EQ(StreamDataFrom(slot, kFar + 3), kFar + 3);
  EXPECT_EQ(StreamRead(slot, 7, 4, buf, sizeof buf), 4);   // the stream still stands where it did
  EXPECT_EQ(std::string(buf, 4), "near");

  EXPECT_EQ(StreamTruncate(slot, kFar + 1), kOk);
  EXPECT_EQ(StreamSize(slot), kFar + 1);
  EXPECT_EQ(StreamSeek(slot, kFar + 1), kOk);
  EXPECT_TRUE(StreamAtEnd(slot));
  EXPECT_EQ(StreamSeek(slot, kFar), kOk);
  EXPECT_FALSE(StreamAtEnd(slot));
  EXPECT_EQ(StreamClose(slot), kOk);
  EXPECT_EQ(FileSize("\\sparse.bin"), kFar + 1);
  EXPECT_EQ(Show(ReadFileText("\\sparse.bin", kFar, 0xFFFF)), "f");
}

TEST_F(StreamsTest, WholeFileHelpers) {
  EXPECT_EQ(WriteFileText("\\w.txt", 0, "hello world"), kOk);
  EXPECT_EQ(WriteFileText("\\w.txt", kWriteAppend, "!"), kOk);
  EXPECT_EQ(Show(ReadFileText("\\w.txt", 6, 0xFFFF)), "world!");
  EXPECT_EQ(Show(ReadFileText("\\w.txt", 0, 5)), "hello");
  EXPECT_EQ(FileSize("\\w.txt"), 12u);
  EXPECT_EQ(WriteFileText("\\w.txt", kWriteReplace, "new"), kOk);
  EXPECT_EQ(ReadHost("w.txt"), "new");
  EXPECT_EQ(Show(ReadFileText("\\absent.txt", 0, 0xFFFF)), "<err 164>");
  EXPECT_EQ(FileSize("\\absent.txt"), 0u);
  EXPECT_EQ(RenameFile("\\w.txt", "\\v.txt"), 0);
  EXPECT_EQ(RenameFile("\\w.txt", "\\u.txt"), 0xFFFF);
  EXPECT_EQ(DeleteFile("\\v.txt"), kOk);
  EXPECT_EQ(DeleteFile("\\v.txt"), kErrFeatureRemoved);
}

TEST_F(StreamsTest, NamesMatchWithoutRegardToCase) {
  WriteHost("data/MixedCase.TXT", "x");
  EXPECT_EQ(FileSize("\\DATA\\mixedcase.txt"), 1u);
}

TEST_F(StreamsTest, FileThatRefusesWritingIsNotEmptied) {
  WriteHost("ro.txt", "precious");
  chmod(Host("ro.txt").c_str(), 0444);
  EXPECT_EQ(StreamOpen("\\ro.txt", kStreamCreate | kStreamQuiet), kStreamFail);
  EXPECT_EQ(ReadHost("ro.txt"), "precious");
  EXPECT_EQ(Show(ReadFileText("\\ro.txt", 0, 0xFFFF)), "precious");
}

// A deferred slot keeps its writes until a size, a seek or the close asks
// for them; a disk that refuses them is then reported, not lost in silence.
TEST_F(StreamsTest, DeferredWritesWaitForTheCloseWhichReportsTheirFailure) {
  const uint16_t slot = StreamOpen("\\late.txt", kStreamCreate | kStreamDeferred);
  ASSERT_NE(slot, kStreamFail);
  EXPECT_EQ(StreamWrite(slot, kStreamEnd, "one\r\n"), 5);
  EXPECT_EQ(StreamWrite(slot, kStreamEnd, "two\r\n"), 5);
  EXPECT_EQ(ReadHost("late.txt"), "");   // still in the buffer
  EXPECT_EQ(StreamSize(slot), 10u);
  EXPECT_EQ(ReadHost("late.txt"), "one\r\ntwo\r\n");
  EXPECT_EQ(StreamWrite(slot, kStreamEnd, "three"), 5);
  EXPECT_EQ(StreamClose(slot), kOk);
  EXPECT_EQ(ReadHost("late.txt"), "one\r\ntwo\r\nthree");

  // A device that is always full: every write fails when it reaches it.
  ASSERT_EQ(symlink("/dev/full", Host("full.txt").c_str()), 0);
  for (const uint16_t flags : {uint16_t{kStreamCreate}, uint16_t{kStreamCreate | kStreamDeferred}}) {
    SCOPED_TRACE(flags);
    const uint16_t full = StreamOpen("\\full.txt", flags | kStreamQuiet);
    ASSERT_NE(full, kStreamFail);
    const uint16_t put = StreamWrite(full, kStreamEnd, "lost?");
    const ErrCode closed = StreamClose(full);
    EXPECT_TRUE(put == kStreamFail || closed != kOk) << put << " " << closed;
    EXPECT_EQ(put == kStreamFail, (flags & kStreamDeferred) == 0);
  }
}

}  // namespace
}  // namespace gestor
