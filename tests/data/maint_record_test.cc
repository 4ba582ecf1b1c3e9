// The record step of maintenance windows: what each record action code
// writes, moves and reports, over movements whose amounts are totalled per
// account by the relational update.
#include "data/maint_record.h"

#include "base/record_actions.h"
#include "data/relations.h"
#include "data/relup.h"
#include "relations_fixture.h"

namespace gestor {
namespace {

class MaintRecordTest : public RelationsTest {
 protected:
  void SetUp() override {
    RelationsTest::SetUp();
    WriteHost("data/TSRELUP.DAT", "0100FILEREL(1;2;1;4;TOTAL{2}=TOTAL{2}+_SGN*AMOUNT{1})\r\n");
    OpenBoth();
    ASSERT_EQ(RelupLoad(kMovs, ""), kOk);
    for (const char* code : {"A1", "A2", "B1"}) {
      SetMov(code, code[0] == 'A' ? "X" : "Y", "10");
      ASSERT_EQ(Step(kActInsert).result, kOk) << code;
    }
    ASSERT_EQ(FileMove(kMovs, kActNew & 0xFF), kStatusCleared);
  }

  static RecordStepResult Step(uint16_t code, const std::string& typed = "") {
    StackFrame frame;
    RecordStepArgs a;
    a.file = kMovs;
    a.code = code;
    a.selection = RelupSelect("", 0);
    a.typed_key = StrOf(typed);
    return MaintRecordStep(a);
  }
  static uint32_t Count() { return CountRecords(kMovs, 1, "", "", ""); }
  static std::string Code() { return Field(kMovs, 1); }
  static std::string Total(const char* acct) { return Lookup(kCtas, acct, 2); }
};

TEST_F(MaintRecordTest, SavesInsertsAndMovesByCode) {
  // Each case starts from a cleared record, as after NEW; the counts add up.
  struct Case {
    const char* name;
    const char* typed_code;    // put in the cleared record first ("" = leave it blank)
    uint16_t code;
    ErrCode result;
    bool moved;
    uint32_t count;            // records afterwards
    const char* shown;         // the record's code afterwards
  } cases[] = {
      // A move from a blank, never-read record saves nothing and moves.
      {"top from blank", "", kActTop, kOk, true, 3, "A1"},
      {"bottom from blank", "", kActBottom, kOk, true, 3, "B1"},
      // Saving a record that was never read inserts it; it stays shown.
      {"save new", "C1", kActSave, kOk, false, 4, "C1"},
      // NEW saves the typed record the same way, then clears it.
      {"new after typing", "C2", kActNew, kOk, false, 5, ""},
      // An insert over an existing key is refused; what was typed stays.
      {"duplicate", "A2", kActInsert, kSaveDuplicateKey, false, 5, "A2"},
      // Nothing to delete without a record read.
      {"delete nothing", "", kActDelete, kSaveDuplicateKey, false, 5, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(FileMove(kMovs, kActNew & 0xFF), kStatusCleared);
    if (*c.typed_code != '\0') SetMov(c.typed_code, "X", "1");
    const RecordStepResult r = Step(c.code);
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.moved, c.moved) << c.name;
    EXPECT_EQ(Count(), c.count) << c.name;
    EXPECT_EQ(Code(), c.shown) << c.name;
  }
  EXPECT_EQ(Total("X"), "22.00");   // 10 + 10 + the two inserted ones
}

TEST_F(MaintRecordTest, TotalsFollowSaveChangeAndDelete) {
  EXPECT_EQ(Total("X"), "20.00");
  // A changed amount: the old one out, the new one in, before the move.
  ASSERT_EQ(FileFind(kMovs, 1, "A1", 0), kStatusFound);
  EXPECT_EQ(SetField(kMovs, 3, "25"), kOk);
  RecordStepResult r = Step(kActNext);
  EXPECT_EQ(r.result, kOk);
  EXPECT_TRUE(r.moved);
  EXPECT_EQ(Code(), "A2");
  EXPECT_EQ(Total("X"), "35.00");
  EXPECT_EQ(Lookup(kMovs, "A1", 3), "25.00");

  // An unchanged record is not saved again.
  ASSERT_EQ(FileFind(kMovs, 1, "A2", 0), kStatusFound);
  EXPECT_EQ(Step(kActSave).result, kOk);
  EXPECT_EQ(Total("X"), "35.00");

  // Delete takes the amount out and clears the record.
  ASSERT_EQ(FileFind(kMovs, 1, "A2", 0), kStatusFound);
  r = Step(kActDelete);
  EXPECT_EQ(r.result, kOk);
  EXPECT_EQ(Total("X"), "25.00");
  EXPECT_EQ(Lookup(kMovs, "A2", 1), "<missing>");
}

TEST_F(MaintRecordTest, TypedKeyNarrowsTheMoves) {
  // From the first record, a typed "B" skips the "A" records.
  EXPECT_EQ(Step(kActTop, "B").result, kOk);
  EXPECT_EQ(Code(), "B1");
  // On key 1 nothing after the last "B" starts with it: the end.
  const RecordStepResult r = Step(kActNext, "A");
  EXPECT_EQ(r.result, kStatusEnd);
  EXPECT_FALSE(r.moved);
  // Backwards from the last record to the last "A".
  EXPECT_EQ(Step(kActBottom, "A").result, kOk);
  EXPECT_EQ(Code(), "A2");
}

}  // namespace
}  // namespace gestor
