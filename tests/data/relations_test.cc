// Walks, counts, scan updates, relation follows and their built-ins.
#include "data/relations.h"

#include "expr/scr_stat.h"
#include "relations_fixture.h"
#include "runtime/hooks.h"

namespace gestor {
namespace {

class WalkTest : public RelationsTest {
 protected:
  void SetUp() override {
    RelationsTest::SetUp();
    OpenBoth();
    // Codes in key order with their accounts and amounts.
    const char* rows[][3] = {{"A1", "X", "10"}, {"A2", "X", "5"}, {"B1", "Y", "7"},
                             {"B2", "X", "1"},  {"C1", "Z", "3"}};
    for (auto& r : rows) {
      SetMov(r[0], r[1], r[2]);
      ASSERT_EQ(FileInsert(kMovs), kOk);
    }
  }
};

TEST_F(WalkTest, BoundCheckComparesTheStartOfTheKeyInTheWalkDirection) {
  ASSERT_EQ(FileFind(kMovs, 1, "B1", 0), kStatusFound);
  struct Case {
    const char* bound;
    uint16_t code;
    uint16_t want;
  } cases[] = {
      {"", kActNext, 0},      {"B", kActNext, 0},     {"A", kActNext, 2},
      {"C", kActNext, 0},     {"A", kActPrevious, 0}, {"C", kActPrevious, 2},
      {"B1", kActNext, 0},    {"B1x", kActNext, 0},   {"B1x", kActPrevious, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoundCheck(kMovs, c.code, StrOf(c.bound)), c.want) << c.bound << " " << c.code;
  }
  // A status above 1 is given back whatever the bound.
  ASSERT_EQ(FileMove(kMovs, kActBottom), kStatusFound);
  ASSERT_EQ(FileMove(kMovs, kActNext), kStatusEnd);
  EXPECT_EQ(BoundCheck(kMovs, kActNext, ""), kStatusEnd);
}

struct Seen {
  std::string keys;
  int stop_after = -1;
};

ErrCode Collect(void* context, StrSlice key) {
  auto* seen = static_cast<Seen*>(context);
  seen->keys += StrTrimBlanks(key).str() + ",";
  if (seen->stop_after > 0 && --seen->stop_after == 0) return kErrCancelled;
  return kOk;
}

TEST_F(WalkTest, FileLocateStartsOnTheCurrentRecordAndStopsOnConditionBoundOrEnd) {
  // The first pass does not move: the current record already satisfies it.
  ASSERT_EQ(FileFind(kMovs, 1, "A2", 0), kStatusFound);
  Seen seen;
  EXPECT_EQ(FileLocate(kMovs, kActNext, "ACCT{1}=='X   '", "", LocateEach{Collect, &seen}, nullptr), 0);
  EXPECT_EQ(Field(kMovs, 1), "A2");
  EXPECT_EQ(seen.keys, "");

  // Moves on, telling each record it passes, until the condition holds.
  ASSERT_EQ(FileFind(kMovs, 1, "A2", 0), kStatusFound);
  EXPECT_EQ(FileLocate(kMovs, kActNext, "ACCT{1}=='Z   '", "", LocateEach{Collect, &seen}, nullptr), 0);
  EXPECT_EQ(Field(kMovs, 1), "C1");
  EXPECT_EQ(seen.keys, "B1,B2,C1,");

  // The bound ends the walk before the condition is met.
  ASSERT_EQ(FileFind(kMovs, 1, "A1", 0), kStatusFound);
  EXPECT_EQ(FileLocate(kMovs, kActNext, "ACCT{1}=='Y   '", "A", LocateEach{}, nullptr), 2);
  EXPECT_EQ(Field(kMovs, 1), "B1");   // moved onto B1, outside the bound

  // Backwards, the end of the file stops it.
  ASSERT_EQ(FileFind(kMovs, 1, "B1", 0), kStatusFound);
  EXPECT_EQ(FileLocate(kMovs, kActPrevious, "ACCT{1}=='Q   '", "", LocateEach{}, nullptr), 2);
  ASSERT_EQ(FileFind(kMovs, 1, "C1", 0), kStatusFound);
  EXPECT_EQ(FileLocate(kMovs, kActNext, "ACCT{1}=='Q   '", "", LocateEach{}, nullptr), 2);

  // A non-zero answer of each ends the walk with it.
  seen = Seen{};
  seen.stop_after = 2;
  ASSERT_EQ(FileFind(kMovs, 1, "A1", 0), kStatusFound);
  EXPECT_EQ(FileLocate(kMovs, kActNext, "ACCT{1}=='Z   '", "", LocateEach{Collect, &seen}, nullptr),
            kErrCancelled);
  EXPECT_EQ(seen.keys, "A2,B1,");

  // An evaluation error stops the walk and is returned.
  EXPECT_EQ(FileLocate(kMovs, kActNext, "NOPE{1}=='Z   '", "", LocateEach{}, nullptr), kErrSyntax);
}

TEST_F(WalkTest, CountRecordsCountsAndLeavesTheFileAsItWas) {
  ASSERT_EQ(FileFind(kMovs, 1, "B1", 0), kStatusFound);
  EXPECT_EQ(SetField(kMovs, 3, "99"), kOk);   // an unsaved edit in the buffer
  const std::string buffer = RecordText(kMovs, kRecordWhole).str();
  const IndexPos before = IndexPosition(kMovs, CurrentKey(kMovs), kKeepPosition);

  struct Case {
    uint16_t key;
    const char* value;
    const char* bound;
    const char* condition;
    uint32_t want;
  } cases[] = {
      {1, "", "", "", 5},
      {1, "A", "A", "", 2},
      {1, "A2", "", "", 4},
      {1, "", "", "ACCT{1}=='X   '", 3},
      {2, "X", "X", "AMOUNT{1}>2", 2},
      {1, "D", "", "", 0},     // past the last key
      {1, "C9", "C", "", 0},   // on no record of the bound
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountRecords(kMovs, c.key, StrOf(c.value), StrOf(c.bound), StrOf(c.condition)), c.want)
        << c.key << " " << c.value << " " << c.condition;
  }
  EXPECT_EQ(RecordText(kMovs, kRecordWhole).str(), buffer);
  EXPECT_EQ(CurrentKey(kMovs), 1);
  EXPECT_EQ(LastStatus(kMovs), kStatusFound);
  EXPECT_EQ(IndexPosition(kMovs, CurrentKey(kMovs), kKeepPosition).position, before.position);
  EXPECT_EQ(FileMove(kMovs, kActNext), kStatusFound);
  EXPECT_EQ(Field(kMovs, 1), "B2");
}

TEST_F(WalkTest, CountRecordsLeavesTheRecordShownWritable) {
  ASSERT_EQ(FileFind(kMovs, 1, "B1", 0), kStatusFound);
  EXPECT_EQ(SetField(kMovs, 3, "99"), kOk);
  // The count reads C1 on its way: the buffer and the position come back,
  // and so does the mark of which record the buffer was read from.
  ASSERT_EQ(CountRecords(kMovs, 1, "C", "", ""), 1u);
  EXPECT_EQ(FileUpdate(kMovs), kOk);
  ASSERT_EQ(FileFind(kMovs, 1, "C1", 0), kStatusFound);
  EXPECT_NE(Field(kMovs, 3), "99.00");
  ASSERT_EQ(FileFind(kMovs, 1, "B1", 0), kStatusFound);
  EXPECT_EQ(Field(kMovs, 3), "99.00");
}

TEST_F(WalkTest, CountRecordsWithoutIndexIsTheSizeOverTheRecordLength) {
  ASSERT_EQ(FileClose(kMovs), kOk);
  // A stray tail shorter than a record does not count.
  for (const auto& entry : std::filesystem::directory_iterator(root_ + "/data")) {
    if (entry.path().extension() == ".fd" || entry.path().extension() == ".FD") {
      if (entry.path().stem() == "movs" || entry.path().stem() == "MOVS") {
        std::filesystem::resize_file(entry.path(), 3 * RecordLength(kMovs) + 7);
      }
    }
  }
  ASSERT_EQ(FileOpen(kMovs, kOpenNoIndex | kOpenReadOnly), kOk);
  EXPECT_EQ(CountRecords(kMovs, 1, "", "", ""), 3u);
  EXPECT_EQ(Eval("FN#FLEN('MOVS')"), "N:3");
}

TEST_F(WalkTest, FileLengthCountsRecordsOrGivesTheDiskSize) {
  EXPECT_EQ(Eval("FN#FLEN('MOVS')"), "N:5");
  EXPECT_EQ(Eval("FN#FLEN('movs')"), "N:5");
  WriteHost("data/memo.txt", "twelve bytes");
  EXPECT_EQ(Eval("FN#FLEN('\\data\\memo.txt')"), "N:12");
  EXPECT_EQ(Eval("FN#FLEN('\\data\\none.txt')"), "N:0");
  EXPECT_EQ(Eval("FN#FLEN(3)"), "E:128");
  EXPECT_EQ(Eval("FN#FLEN('A';'B')"), "E:147");
}

TEST_F(WalkTest, ScanUpdateChangesEveryRecordOfTheKeyAndRestoresTheBuffer) {
  ASSERT_EQ(FileFind(kMovs, 1, "C1", 0), kStatusFound);
  const std::string buffer = RecordText(kMovs, kRecordWhole).str();
  EXPECT_EQ(ScanUpdate(kMovs, 2, "X", 0, "AMOUNT{1}=AMOUNT{1}*2"), kOk);
  EXPECT_EQ(RecordText(kMovs, kRecordWhole).str(), buffer);
  EXPECT_EQ(CurrentKey(kMovs), 1);
  EXPECT_EQ(Lookup(kMovs, "A1", 3), "20.00");
  EXPECT_EQ(Lookup(kMovs, "A2", 3), "10.00");
  EXPECT_EQ(Lookup(kMovs, "B2", 3), "2.00");
  EXPECT_EQ(Lookup(kMovs, "B1", 3), "7.00");
  EXPECT_EQ(Lookup(kMovs, "C1", 3), "3.00");
}

TEST_F(WalkTest, ScanUpdateOnAMissingValueChangesNothingUnlessAskedToCreate) {
  // Leave in the buffer a record whose key starts with the value searched:
  // it must not be taken for the record at the position.
  ASSERT_EQ(FileFind(kMovs, 2, "X", 0), kStatusFound);
  EXPECT_EQ(SetField(kMovs, 2, "W"), kOk);
  const std::string before = RecordText(kMovs, kRecordCurrent).str();
  EXPECT_EQ(ScanUpdate(kMovs, 2, "W", 0, "AMOUNT{1}=77"), kOk);
  EXPECT_EQ(RecordText(kMovs, kRecordCurrent).str(), before);
  EXPECT_EQ(CountRecords(kMovs, 1, "", "", "AMOUNT{1}==77"), 0u);
  EXPECT_EQ(SysVarGet(kSysRelRes), 0);

  EXPECT_EQ(ScanUpdate(kCtas, 1, "Q", kRelCreate, "TOTAL{2}=TOTAL{2}+4"), kOk);
  EXPECT_EQ(SysVarGet(kSysRelRes), kRelResCreated);
  EXPECT_EQ(Lookup(kCtas, "Q", 2), "4.00");
  EXPECT_EQ(CountRecords(kCtas, 1, "", "", ""), 1u);
}

class FollowTest : public RelationsTest {
 protected:
  void SetUp() override {
    RelationsTest::SetUp();
    OpenBoth();
    for (const char* acct : {"K", "M"}) {
      EXPECT_FALSE(IsError(FileMove(kCtas, kActNew)));
      EXPECT_EQ(SetField(kCtas, 1, StrOf(acct)), kOk);
      EXPECT_EQ(SetField(kCtas, 2, "100"), kOk);
      ASSERT_EQ(FileInsert(kCtas), kOk);
    }
  }
  static std::string Relres() { return std::to_string(SysVarGet(kSysRelRes)); }
};

TEST_F(FollowTest, FoundRecordIsUpdatedByTheExpression) {
  SetMov("A1", "K", "5");
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 1, kRelSeed, "TOTAL{2}=TOTAL{2}+AMOUNT{1}"), kStatusFound);
  EXPECT_EQ(Relres(), "0");
  EXPECT_EQ(Lookup(kCtas, "K", 2), "105.00");
  // Without an expression the record is only read.
  SetMov("A1", "M", "5");
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 1, 0, ""), kStatusFound);
  EXPECT_EQ(Field(kCtas, 1), "M");
}

TEST_F(FollowTest, CreateSetsRelresFourOnlyPastTheLastKey) {
  SetMov("A1", "Z", "5");   // beyond every account
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 1, kRelSeed | kRelCreate, "TOTAL{2}=AMOUNT{1}"), kOk);
  EXPECT_EQ(Relres(), "4");
  EXPECT_EQ(Lookup(kCtas, "Z", 2), "5.00");

  SetMov("A1", "L", "6");   // between K and M: status 1
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 1, kRelSeed | kRelCreate, "TOTAL{2}=AMOUNT{1}"), kOk);
  EXPECT_EQ(Relres(), "0");
  EXPECT_EQ(Lookup(kCtas, "L", 2), "6.00");

  // Without flag 4 nothing is created.
  SetMov("A1", "P", "6");
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 1, kRelSeed, "TOTAL{2}=AMOUNT{1}"), kStatusBefore);
  EXPECT_EQ(Lookup(kCtas, "P", 2), "<missing>");
  EXPECT_EQ(CountRecords(kCtas, 1, "", "", ""), 4u);
}

TEST_F(FollowTest, CreateAndDeleteRemovesTheFoundRecord) {
  SetMov("A1", "K", "5");
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 1, kRelCreate | kRelDelete, ""), kOk);
  EXPECT_EQ(Relres(), "12");
  EXPECT_EQ(Lookup(kCtas, "K", 2), "<missing>");
  // Nothing to delete: nothing happens, no record is created either.
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 1, kRelCreate | kRelDelete, "TOTAL{2}=1"), kStatusBefore);
  EXPECT_EQ(Relres(), "0");
  EXPECT_EQ(CountRecords(kCtas, 1, "", "", ""), 1u);
}

TEST_F(FollowTest, BrowsingMovesOnceByTheLastKeyAndClearsTheScreenBit) {
  struct Case {
    int16_t last_key;
    const char* acct;
    uint16_t flags;
    const char* expression;
    const char* want;   // account read afterwards
  } cases[] = {
      {kLastKeyPageDown, "K", kRelGreater, "", "M"},
      {kLastKeyPageUp, "M", kRelGreater, "", "K"},
      {kLastKeyPageDown, "A", kRelGreater | kRelDelete, "TOTAL{2}>100", "N"},
  };
  for (const Case& c : cases) {
    SysVarSet(kSysLastKey, c.last_key);
    SysVarSetBits(kSysScrStat, kScrBrowse, true);
    SetMov("A1", c.acct, "0");
    if (StrEq(StrOf(c.acct), "A")) {   // after M, an account over 100
      EXPECT_FALSE(IsError(FileMove(kCtas, kActNew)));
      EXPECT_EQ(SetField(kCtas, 1, "N"), kOk);
      EXPECT_EQ(SetField(kCtas, 2, "150"), kOk);
      ASSERT_EQ(FileInsert(kCtas), kOk);
    }
    EXPECT_EQ(FollowRelation(kMovs, kCtas, 1, c.flags, StrOf(c.expression)), kStatusFound) << c.acct;
    EXPECT_EQ(Field(kCtas, 1), c.want) << c.acct;
    EXPECT_EQ(Relres(), "2");
    EXPECT_FALSE(SysVarTest(kSysScrStat, kScrBrowse));
  }
  // Without the screen bit there is no browsing.
  SysVarSet(kSysLastKey, kLastKeyPageDown);
  SetMov("A1", "K", "0");
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 1, kRelGreater, ""), kStatusFound);
  EXPECT_EQ(Field(kCtas, 1), "K");
  EXPECT_EQ(Relres(), "0");
}

TEST_F(FollowTest, MissingRelationEmptyValueAndErrors) {
  SetMov("A1", "K", "5");
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 3, 0, ""), kErrData);
  EXPECT_EQ(FollowRelation(kCtas, kMovs, 1, 0, ""), kErrData);
  // An empty value is no follow at all.
  ASSERT_EQ(FileFind(kCtas, 1, "M", 0), kStatusFound);
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 2, kRelCreate, "TOTAL{2}=1"), kOk);
  EXPECT_EQ(Field(kCtas, 1), "M");
  EXPECT_EQ(CountRecords(kCtas, 1, "", "", ""), 2u);
  ASSERT_EQ(ExprRun("REF$='K'"), kOk);
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 2, 0, ""), kStatusFound);
  EXPECT_EQ(Field(kCtas, 1), "K");
  // An evaluation error is returned and nothing is written.
  SetMov("A1", "K", "5");
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 1, 0, "TOTAL{2}=NOPE{9}"), kErrFileOutBound);
  EXPECT_EQ(Lookup(kCtas, "K", 2), "100.00");
}

TEST_F(FollowTest, SqlModeUpdatesEveryRelatedRecordThroughAScan) {
  // Two records with the same account key (the duplicate is stored).
  EXPECT_FALSE(IsError(FileMove(kCtas, kActNew)));
  EXPECT_EQ(SetField(kCtas, 1, "K"), kOk);
  EXPECT_EQ(SetField(kCtas, 2, "1"), kOk);
  ASSERT_EQ(FileInsert(kCtas), kInsertDuplicate);
  SysVarSetBits(kSysUpStat, kUpStatSqlRelup, true);
  SetMov("A1", "K", "5");
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 1, kRelSeed, "HITS{2}=HITS{2}+1"), kOk);
  EXPECT_EQ(CountRecords(kCtas, 1, "K", "K", "HITS{2}==1"), 2u);
  // Creating and deleting together still deletes the one found.
  EXPECT_EQ(FollowRelation(kMovs, kCtas, 1, kRelCreate | kRelDelete, ""), kOk);
  EXPECT_EQ(Relres(), "12");
  EXPECT_EQ(CountRecords(kCtas, 1, "K", "K", ""), 1u);
}

uint16_t g_serviceCalls = 0;
std::string g_serviceSaw;
ErrCode RecordingService(uint8_t file, uint8_t toFile, uint16_t relation, uint16_t flags,
                         StrSlice expression) {
  g_serviceCalls++;
  g_serviceSaw = std::to_string(file) + "," + std::to_string(toFile) + "," + std::to_string(relation) +
                 "," + std::to_string(flags) + "," + expression.str();
  return 7;
}

TEST_F(FollowTest, FileRelFollowsOrHandsOverToTheRegisteredService) {
  SetMov("A1", "K", "5");
  EXPECT_EQ(Eval("FILEREL(1;2;1;0;TOTAL{2}=TOTAL{2}+AMOUNT{1})"), "N:0");
  EXPECT_EQ(Lookup(kCtas, "K", 2), "105.00");
  // Flag 1 is always added: a missing account is seeded in the buffer.
  SetMov("A1", "Q", "5");
  EXPECT_EQ(Eval("FILEREL(1;2;1)"), "N:2");
  EXPECT_EQ(Field(kCtas, 1), "Q");
  // Flag 2 goes unless the last key is a page key or flag 16 keeps it.
  SysVarSet(kSysLastKey, 4);
  SetMov("A1", "L", "5");
  EXPECT_EQ(Eval("FILEREL(1;2;1;2)"), "N:1");
  EXPECT_EQ(Field(kCtas, 1), "L");
  EXPECT_EQ(Eval("FILEREL(1;2;1;18)"), "N:1");
  EXPECT_EQ(Field(kCtas, 1), "M");
  SysVarSet(kSysLastKey, kLastKeyPageDown);
  EXPECT_EQ(Eval("FILEREL(1;2;1;2)"), "N:1");
  EXPECT_EQ(Field(kCtas, 1), "M");

  // The service takes creating follows when _UPSTAT bit 4 is set.
  HookRegister<kHookRelation>(RecordingService);
  EXPECT_EQ(Eval("FILEREL(1;2;1;4;X=1)"), "N:0");   // bit 4 of _UPSTAT clear
  EXPECT_EQ(g_serviceCalls, 0);
  SysVarSetBits(kSysUpStat, 4, true);   // creating follows may go to hook 3
  EXPECT_EQ(Eval("FILEREL(1;2;1;4;X=1)"), "N:7");
  EXPECT_EQ(g_serviceSaw, "1,2,1,4,X=1");
  EXPECT_EQ(Eval("FILEREL(1;2;1;0)"), "N:0");   // not creating: followed here
  EXPECT_EQ(g_serviceCalls, 1);
  HookRegister<kHookRelation>(nullptr);

  EXPECT_EQ(Eval("FILEREL(1;2)"), "E:147");
  EXPECT_EQ(Eval("FILEREL(1;2;'A')"), "E:128");
  EXPECT_EQ(Eval("FILEREL(1;2;5)"), "E:163");
}

}  // namespace
}  // namespace gestor
