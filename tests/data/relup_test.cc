// Relational-update slots, their evaluation and the save dispatcher.
#include "data/relup.h"

#include "data/relations.h"
#include "relations_fixture.h"
#include "sql_fixture.h"

namespace gestor {
namespace {

class RelupTest : public RelationsTest {
 protected:
  static std::string Slot(uint16_t entry) { return DynGet(kDynDataFiles, entry).str(); }
  static uint16_t Base(uint8_t file) { return FileCtrl(file)->words[kCtrlRelup]; }
  static std::string List(uint8_t file, const std::string& selection) {
    StackFrame frame;
    return Show(RelupList(file, StrOf(selection)));
  }
  static std::string Select(const std::string& selection, uint16_t base) {
    StackFrame frame;
    return Show(RelupSelect(StrOf(selection), base));
  }
  static std::string Num(const std::string& name) { return Eval(name); }
};

TEST_F(RelupTest, LoadJoinsTheLinesOfASlotFromLastToFirst) {
  WriteHost("data/TSRELUP.DAT",
            "0100A=1\r\n"
            "0101B=2\r\n"
            "0200C=3\r\n"
            "0100 \tD=4\r\n"
            " 101E=5\n"       // a space counts as a zero
            "0100\r\n"        // an empty expression adds nothing
            "xx00junk\r\n"    // not a file number
            "01\r\n");        // too short
  EXPECT_EQ(RelupLoad(kMovs, ""), kOk);
  EXPECT_EQ(Base(kMovs), 0);
  EXPECT_EQ(DynCount(kDynDataFiles), 2);
  EXPECT_EQ(Slot(0), "D=4;A=1");
  EXPECT_EQ(Slot(1), "E=5;B=2");

  // Loaded once only.
  EXPECT_EQ(RelupLoad(kMovs, ""), kOk);
  EXPECT_EQ(DynCount(kDynDataFiles), 2);

  EXPECT_EQ(RelupLoad(kCtas, ""), kOk);
  EXPECT_EQ(Base(kCtas), 2);
  EXPECT_EQ(Slot(2), "C=3");

  // "NONE" loads nothing; a file without lines still gets its base.
  EXPECT_EQ(RelupLoad(kDocLines, "NONE"), kOk);
  EXPECT_EQ(Base(kDocLines), kNoRelup);
  EXPECT_EQ(RelupLoad(kDocLines, ""), kOk);
  EXPECT_EQ(Base(kDocLines), 3);
  EXPECT_EQ(DynCount(kDynDataFiles), 3);
}

TEST_F(RelupTest, MissingFileLoadsNothingAndSqlModeReadsItsOwnFile) {
  EXPECT_EQ(RelupLoad(kMovs, ""), kOk);
  EXPECT_EQ(Base(kMovs), kNoRelup);
  EXPECT_EQ(DynCount(kDynDataFiles), 0);

  WriteHost("data/TSRELUP.DAT", "0100PLAIN=1\r\n");
  WriteHost("data/TSRELUPSQL.DAT", "0100SQL=1\r\n");
  SysVarSetBits(kSysAuxStat, kAuxStatSql, true);
  EXPECT_EQ(RelupLoad(kMovs, ""), kOk);
  EXPECT_EQ(Slot(Base(kMovs)), "SQL=1");
  SysVarSetBits(kSysAuxStat, kAuxStatSql, false);
  EXPECT_EQ(RelupLoad(kCtas, ""), kOk);
  EXPECT_EQ(Base(kCtas), 1);
}

TEST_F(RelupTest, SelectGivesTheSlotsASaveEvaluates) {
  for (uint16_t i = 0; i < 3; i++) ASSERT_EQ(DynSet(kDynDataFiles, i, "X=1"), kOk);
  SetCurrentFile(kMovs);
  struct Case {
    const char* selection;
    uint16_t base;
    const char* want;
  } cases[] = {
      {"NONE", 0, ""}, {"2", 0, "2"}, {"", 3, ""}, {"", 2, "1"}, {"", 1, "1"},
      {"", 0, ""},   // three slots, no N_LINE field: no relational update
      {"", 9, ""},   // a base beyond the list counts as none
  };
  for (const Case& c : cases) EXPECT_EQ(Select(c.selection, c.base), c.want) << c.selection << c.base;
  SetCurrentFile(kDocLines);
  EXPECT_EQ(Select("", 0), "1+(N_LINE{}>0)");
}

TEST_F(RelupTest, ListJoinsSlotZeroAndTheSelectedSlots) {
  WriteHost("data/TSRELUP.DAT", "0100A=1\r\n0101B=2\r\n0102C=3\r\n0200D=4\r\n");
  ASSERT_EQ(RelupLoad(kMovs, ""), kOk);
  ASSERT_EQ(RelupLoad(kCtas, ""), kOk);
  EXPECT_EQ(List(kMovs, ""), "A=1");
  EXPECT_EQ(List(kMovs, "1"), "A=1;B=2");
  EXPECT_EQ(List(kMovs, "1+1"), "A=1;C=3");
  EXPECT_EQ(List(kMovs, "'1+1'"), "A=1;C=3");   // a quoted expression gives its slot
  EXPECT_EQ(List(kMovs, "'2,1'"), "A=1;C=3;B=2");
  EXPECT_EQ(List(kMovs, "0"), "A=1");           // slot 0 runs once
  EXPECT_EQ(List(kCtas, "1"), "D=4");   // its slot 1 is not there
  EXPECT_EQ(List(kDocLines, "1"), "");  // nothing loaded
  EXPECT_EQ(List(kMovs, "NOPE{9}"), "<err 161>");

  // A document's header (line 0) takes slot 1, its lines slot 2.
  ASSERT_EQ(FileOpen(kDocLines, kOpenCurrent), kOk);
  EXPECT_FALSE(IsError(FileMove(kDocLines, kActNew)));
  FileCtrl(kDocLines)->words[kCtrlRelup] = Base(kMovs);
  EXPECT_EQ(List(kDocLines, "1+(N_LINE{}>0)"), "A=1;B=2");
  EXPECT_EQ(SetField(kDocLines, 2, "3"), kOk);
  EXPECT_EQ(List(kDocLines, "1+(N_LINE{}>0)"), "A=1;C=3");
}

TEST_F(RelupTest, NestedWindowsAddressTheirOwnSlots) {
  WriteHost("data/TSRELUP.DAT",
            "0100MOVS0=1\r\n0101MOVS1=1\r\n"
            "0200CTAS0=1\r\n0201CTAS1=1\r\n"
            "0300LINES0=1\r\n");
  // Each window records the list's length when it is built, then loads its
  // files: the outer one MOVS, the one over it CTAS, a third one LINES.
  const uint16_t outer = DynCount(kDynDataFiles);
  ASSERT_EQ(RelupLoad(kMovs, ""), kOk);
  const uint16_t inner = DynCount(kDynDataFiles);
  ASSERT_EQ(RelupLoad(kCtas, ""), kOk);
  SetCurrentFile(kCtas);
  EXPECT_EQ(Select("", inner), "1");   // while it is the top window
  const uint16_t third = DynCount(kDynDataFiles);
  ASSERT_EQ(RelupLoad(kDocLines, ""), kOk);
  EXPECT_EQ(inner, outer + 2);
  EXPECT_EQ(third, inner + 2);

  EXPECT_EQ(Select("", outer), "");   // five slots on a file without N_LINE
  EXPECT_EQ(Select("", third), "1");
  EXPECT_EQ(List(kMovs, "1"), "MOVS0=1;MOVS1=1");
  EXPECT_EQ(List(kCtas, "1"), "CTAS0=1;CTAS1=1");
  EXPECT_EQ(List(kDocLines, Select("", third)), "LINES0=1");

  // Closing the middle window drops its entries and every base among them.
  EXPECT_EQ(RelupUnload(kCtas, inner), kOk);
  EXPECT_EQ(DynCount(kDynDataFiles), inner);
  EXPECT_EQ(Base(kCtas), kNoRelup);
  EXPECT_EQ(Base(kDocLines), kNoRelup);
  EXPECT_EQ(List(kDocLines, ""), "");
  EXPECT_EQ(List(kMovs, "1"), "MOVS0=1;MOVS1=1");

  // Another window loads a file afresh on top of the outer one.
  ASSERT_EQ(RelupLoad(kDocLines, ""), kOk);
  EXPECT_EQ(Base(kDocLines), inner);
  EXPECT_EQ(List(kDocLines, ""), "LINES0=1");
  EXPECT_EQ(List(kMovs, "1"), "MOVS0=1;MOVS1=1");
  EXPECT_EQ(RelupUnload(kMovs, outer), kOk);
  EXPECT_EQ(DynCount(kDynDataFiles), 0);
  EXPECT_EQ(Base(kMovs), kNoRelup);
}

TEST_F(RelupTest, EvaluateTakesOutTheSavedRecordAndPutsInTheCurrentOne) {
  OpenBoth();
  SetMov("A1", "X", "10");
  ASSERT_EQ(FileInsert(kMovs), kOk);
  ASSERT_EQ(FileFind(kMovs, 1, "A1", 0), kStatusFound);
  EXPECT_EQ(SetField(kMovs, 3, "4"), kOk);
  const std::string current = RecordText(kMovs, kRecordCurrent).str();
  const StrSlice probe = "S#=_SGN;A#=AMOUNT{1};U=_UPSTAT";

  EXPECT_EQ(RelupEvaluate(kSaveTakeOut, kMovs, probe), kOk);
  EXPECT_EQ(Num("S#"), "N:-1");
  EXPECT_EQ(Num("A#"), "N:10");
  EXPECT_EQ(Num("U"), "N:1");
  EXPECT_EQ(RecordText(kMovs, kRecordCurrent).str(), current);

  SysVarSetBits(kSysAuxStat, kAuxStatSql, true);
  EXPECT_EQ(RelupEvaluate(kSavePutIn, kMovs, probe), kOk);
  EXPECT_EQ(Num("S#"), "N:1");
  EXPECT_EQ(Num("A#"), "N:4");
  EXPECT_EQ(Num("U"), "N:33");   // SQL mode shows while it runs
  EXPECT_EQ(SysVarGet(kSysSgn), 0);
  EXPECT_FALSE(SysVarTest(kSysUpStat, kUpStatSqlRelup));

  // Errors come back; the record is put back all the same.
  EXPECT_EQ(RelupEvaluate(kSaveTakeOut, kMovs, "A#=NOPE{9}"), kErrFileOutBound);
  EXPECT_EQ(RecordText(kMovs, kRecordCurrent).str(), current);
  EXPECT_EQ(SysVarGet(kSysSgn), 0);

  // Off unless _UPSTAT bit 1 is set.
  SysVarSetBits(kSysUpStat, kUpStatRelup, false);
  EXPECT_EQ(RelupEvaluate(kSavePutIn, kMovs, "S#=5"), kOk);
  EXPECT_EQ(Num("S#"), "N:1");
}

TEST_F(RelupTest, EmptyTestByKeyOrCondition) {
  OpenBoth();
  SetMov("", "X", "5");
  EXPECT_TRUE(EmptyTest(kMovs, ""));
  SetMov("A1", "", "");
  EXPECT_FALSE(EmptyTest(kMovs, ""));
  EXPECT_TRUE(EmptyTest(kMovs, "ACCT{1}"));   // the same as on a blank record
  SetMov("A1", "X", "");
  EXPECT_FALSE(EmptyTest(kMovs, "ACCT{1}"));
  EXPECT_EQ(Field(kMovs, 2), "X");            // the record is put back
  EXPECT_TRUE(EmptyTest(kMovs, "NOPE{9}"));   // an error counts as empty
}

// The relational update keeps per account the total of the amounts and
// the number of movements, and traces the passes: each take-out adds a 1
// and each put-in a 2 as the next digit of ORD#.
class SaveTest : public RelupTest, public ::testing::WithParamInterface<Store> {
 protected:
  void SetUp() override {
    RelupTest::SetUp();
    UseStore(GetParam(), &database_);
    if (IsSkipped()) return;
    WriteHost("data/TSRELUP.DAT",
              "0100FILEREL(1;2;1;4;TOTAL{2}=TOTAL{2}+_SGN*AMOUNT{1})\r\n"
              "0100FILEREL(1;2;1;4;HITS{2}=HITS{2}+_SGN)\r\n"
              "0100ORD#=ORD#*10+(_SGN<0)+2*(_SGN>0)\r\n");
    OpenBoth();
    ASSERT_EQ(RelupLoad(kMovs, ""), kOk);
  }

  // Saves like a maintenance window: the dispatch, then (for SVE and INS)
  // the record counts as read.
  ErrCode Save(uint16_t code) {
    ErrCode rc = SaveDispatch(code, kMovs, "", "");
    if (rc == kOk && (code & 0xFF) == 0) {
      EXPECT_EQ(SaveRecord(kMovs), kOk);
    }
    return rc;
  }
  ErrCode Insert(const char* code, const char* acct, const char* amount) {
    SetMov(code, acct, amount);
    return Save(kActInsert);
  }
  void Read(const char* code) { ASSERT_EQ(FileFind(kMovs, 1, StrOf(code), 0), kStatusFound); }
  static std::string Totals(const char* acct) {
    return Lookup(kCtas, acct, 2) + "/" + Lookup(kCtas, acct, 3);
  }
  static std::string Trace() {
    std::string t = Num("ORD#");
    EXPECT_EQ(ExprRun("ORD#=0"), kOk);
    return t;
  }
  void TearDown() override {
    RelupTest::TearDown();   // closes the files and the connection
    database_.reset();
  }

  std::unique_ptr<TestDatabase> database_;
};

INSTANTIATE_TEST_SUITE_P(Stores, SaveTest, ::testing::Values(Store::kFiles, Store::kDatabase), StoreName);

TEST_P(SaveTest, TotalsFollowInsertsUpdatesAndDeletes) {
  ASSERT_EQ(Insert("A1", "X", "10"), kOk);
  EXPECT_EQ(Trace(), "N:2");
  ASSERT_EQ(Insert("A2", "X", "5"), kOk);
  ASSERT_EQ(Insert("B1", "Y", "7"), kOk);
  EXPECT_EQ(Totals("X"), "15.00/2");
  EXPECT_EQ(Totals("Y"), "7.00/1");
  Trace();

  // A duplicate key is refused before anything is written.
  EXPECT_EQ(Insert("A1", "Z", "99"), kSaveDuplicateKey);
  EXPECT_EQ(Trace(), "N:0");
  EXPECT_EQ(CountRecords(kMovs, 1, "", "", ""), 3u);
  EXPECT_EQ(Totals("Z"), "<missing>/<missing>");

  // An amount changed.
  Read("A1");
  EXPECT_EQ(SetField(kMovs, 3, "4"), kOk);
  ASSERT_EQ(Save(kActSave), kOk);
  EXPECT_EQ(Trace(), "N:12");
  EXPECT_EQ(Totals("X"), "9.00/2");

  // A movement moved to another account.
  Read("A2");
  EXPECT_EQ(SetField(kMovs, 2, "Y"), kOk);
  ASSERT_EQ(Save(kActSave), kOk);
  EXPECT_EQ(Totals("X"), "4.00/1");
  EXPECT_EQ(Totals("Y"), "12.00/2");

  // Saved twice without a change in between: both passes, totals kept.
  ASSERT_EQ(Save(kActSave), kOk);
  Trace();
  Read("B1");
  ASSERT_EQ(Save(kActSave), kOk);
  EXPECT_EQ(Trace(), "N:12");
  EXPECT_EQ(Totals("Y"), "12.00/2");

  // Deleting takes out only.
  Read("B1");
  ASSERT_EQ(Save(kActDelete), kOk);
  EXPECT_EQ(Trace(), "N:1");
  EXPECT_EQ(Totals("Y"), "5.00/1");
  EXPECT_EQ(Lookup(kMovs, "B1", 1), "<missing>");

  // Document-line codes: insert and put in, delete and take out, no check.
  SetMov("C1", "Z", "3");
  ASSERT_EQ(Save(kSaveLineInsert), kOk);
  EXPECT_EQ(Totals("Z"), "3.00/1");
  Read("C1");
  ASSERT_EQ(Save(kSaveLineDelete), kOk);
  EXPECT_EQ(Trace(), "N:21");
  EXPECT_EQ(Totals("Z"), "0.00/0");

  // With 0x1000 the record is written without the relational update.
  Read("A1");
  EXPECT_EQ(SetField(kMovs, 3, "50"), kOk);
  ASSERT_EQ(Save(kActSave | kSaveNoRelup), kOk);
  EXPECT_EQ(Trace(), "N:0");
  EXPECT_EQ(Lookup(kMovs, "A1", 3), "50.00");
  EXPECT_EQ(Totals("X"), "4.00/1");

  // The totals are exactly those of the movements left.
  EXPECT_EQ(CountRecords(kMovs, 2, "Y", "Y", ""), 1u);
  EXPECT_EQ(Lookup(kMovs, "A2", 3), "5.00");
}

TEST_P(SaveTest, EmptyRecordsDuplicatesAndUnloadedSlots) {
  // An empty record is not inserted and not put in.
  SetMov("", "X", "10");
  EXPECT_EQ(Save(kActInsert), kOk);
  EXPECT_EQ(Trace(), "N:0");
  EXPECT_EQ(CountRecords(kMovs, 1, "", "", ""), 0u);

  ASSERT_EQ(Insert("A1", "X", "10"), kOk);
  Trace();
  // Without the check (a document line's insert) a duplicate is stored,
  // reported by the insert, and left out of the relational update.
  SetMov("A1", "X", "1");
  EXPECT_EQ(Save(kSaveLineInsert), kInsertDuplicate);
  EXPECT_EQ(Trace(), "N:0");
  EXPECT_EQ(CountRecords(kMovs, 1, "", "", ""), 2u);
  EXPECT_EQ(Totals("X"), "10.00/1");
  // With _UPSTAT bit 64 no key is checked at all: the duplicate counts.
  SysVarSetBits(kSysUpStat, kUpStatNoDupCheck, true);
  EXPECT_EQ(Insert("A1", "X", "1"), kOk);
  EXPECT_EQ(Trace(), "N:2");
  EXPECT_EQ(CountRecords(kMovs, 1, "", "", ""), 3u);
  EXPECT_EQ(Totals("X"), "11.00/2");
  SysVarSetBits(kSysUpStat, kUpStatNoDupCheck, false);

  // A file whose entries are unloaded evaluates nothing.
  EXPECT_EQ(RelupUnload(kMovs, 0), kOk);
  SetMov("B2", "X", "1");
  EXPECT_EQ(Save(kActInsert), kOk);
  EXPECT_EQ(Totals("X"), "11.00/2");
  EXPECT_EQ(Lookup(kMovs, "B2", 1), "B2");

  // A selection that fails ends the dispatch after the write: the record
  // stays in the files, and the database takes none of the save.
  ASSERT_EQ(RelupLoad(kMovs, ""), kOk);
  SetMov("B3", "X", "1");
  EXPECT_EQ(SaveDispatch(kActInsert, kMovs, "NOPE{9}", ""), kErrFileOutBound);
  EXPECT_EQ(Lookup(kMovs, "B3", 1), GetParam() == Store::kFiles ? "B3" : "<missing>");
  EXPECT_EQ(Totals("X"), "11.00/2");
}

TEST_P(SaveTest, SqlModeUpdatesEveryRecordOfTheRelatedKey) {
  // In SQL mode the relational update reads its own file, and while it runs
  // a follow updates every related record through a scan.
  WriteHost("data/TSRELUPSQL.DAT", "0100FILEREL(1;2;1;4;TOTAL{2}=TOTAL{2}+_SGN*AMOUNT{1})\r\n");
  ASSERT_EQ(RelupUnload(kMovs, 0), kOk);
  SysVarSetBits(kSysAuxStat, kAuxStatSql, true);
  ASSERT_EQ(RelupLoad(kMovs, ""), kOk);
  EXPECT_EQ(List(kMovs, ""), "FILEREL(1;2;1;4;TOTAL{2}=TOTAL{2}+_SGN*AMOUNT{1})");

  // A missing account is created by the scan.
  ASSERT_EQ(Insert("A1", "X", "10"), kOk);
  EXPECT_EQ(Totals("X"), "10.00/");
  // Two records of one account both follow.
  EXPECT_FALSE(IsError(FileMove(kCtas, kActNew)));
  EXPECT_EQ(SetField(kCtas, 1, "X"), kOk);
  ASSERT_EQ(FileInsert(kCtas), kInsertDuplicate);
  ASSERT_EQ(Insert("A2", "X", "5"), kOk);
  EXPECT_EQ(CountRecords(kCtas, 1, "X", "X", "TOTAL{2}==15"), 1u);
  EXPECT_EQ(CountRecords(kCtas, 1, "X", "X", "TOTAL{2}==5"), 1u);
  Read("A1");
  ASSERT_EQ(Save(kActDelete), kOk);
  EXPECT_EQ(CountRecords(kCtas, 1, "X", "X", "TOTAL{2}==5"), 1u);
  EXPECT_EQ(CountRecords(kCtas, 1, "X", "X", "TOTAL{2}==-5"), 1u);
  EXPECT_FALSE(SysVarTest(kSysUpStat, kUpStatSqlRelup));
}

TEST_P(SaveTest, AFailedRelationalUpdateWritesNothingOnTheDatabase) {
  ASSERT_EQ(Insert("A1", "X", "10"), kOk);
  // The relational update fails half-way: the total is written, then the
  // next expression fails (lines of a slot run from the last one up).
  ASSERT_EQ(RelupUnload(kMovs, 0), kOk);
  WriteHost("data/TSRELUP.DAT",
            "0100NOPE{9}\r\n"
            "0100FILEREL(1;2;1;4;TOTAL{2}=TOTAL{2}+_SGN*AMOUNT{1})\r\n");
  ASSERT_EQ(RelupLoad(kMovs, ""), kOk);
  EXPECT_EQ(Insert("A2", "X", "5"), kErrFileOutBound);
  if (GetParam() == Store::kDatabase) {
    // One transaction: neither the movement nor the total.
    EXPECT_EQ(Lookup(kMovs, "A2", 1), "<missing>");
    EXPECT_EQ(Totals("X"), "10.00/1");
  } else {
    // Files keep what was written before the failure.
    EXPECT_EQ(Lookup(kMovs, "A2", 1), "A2");
    EXPECT_EQ(Totals("X"), "15.00/1");
  }
}

}  // namespace
}  // namespace gestor
