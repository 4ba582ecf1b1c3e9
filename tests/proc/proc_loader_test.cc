// The procedure loader: statements, labels, entries and block pairing of
// procedure files, and the failures that leave nothing loaded.
#include <string>

#include "proc/proc_fixture.h"
#include "runtime/findings.h"

namespace gestor {
namespace {

class ProcLoaderTest : public ProcTest {
 protected:
  // Loads the lines as P.PRC; the slot, or kProcNoSlot with *rc set.
  uint16_t Load(const std::vector<std::string>& lines, ErrCode* rc = nullptr) {
    WriteProc("P.PRC", lines);
    uint16_t slot = kProcNoSlot;
    ErrCode code = ProcLoad("P.PRC", &slot);
    if (rc != nullptr) *rc = code;
    return slot;
  }
  // "op:arg:text" of every statement.
  static std::string Dump(const Procedure& p) {
    std::string out;
    for (uint16_t i = 0; i < p.count; i++) {
      if (i != 0) out += " | ";
      out += std::to_string(p.statements[i].opcode) + ":" + std::to_string(p.statements[i].arg) +
             ":" + Show(ProcText(p, i));
    }
    return out;
  }
};

TEST_F(ProcLoaderTest, StatementsLabelsAndBlocks) {
  const uint16_t slot = Load({
      "; a remark",
      "   # another",
      "",
      "/ and one more",
      "  if A>1  ",
      "A=2",
      "Else",
      "B=3",
      "endif",
      "IF(A>1)",
      "GOTO L1",
      ":L1 the label's first word only",
  });
  ASSERT_NE(slot, kProcNoSlot);
  EXPECT_EQ(ProcCount(), 1);
  const Procedure& p = *ProcAt(slot);
  // IF leads past ELSE, ELSE past ENDIF; closers point at their openers;
  // IF(A>1) is an expression; a label on the last line is the end.
  EXPECT_EQ(Dump(p), "10:3:A>1 | 0:0:A=2 | 9:5: | 0:0:B=3 | 5:2: | 0:0:IF(A>1) | 1:7:L1");
  EXPECT_EQ(p.status, kOk);
}

TEST_F(ProcLoaderTest, OnlyRemarksGiveNoStatements) {
  const uint16_t slot = Load({";x", "#y", "/z", "   "});
  ASSERT_NE(slot, kProcNoSlot);
  EXPECT_EQ(ProcAt(slot)->count, 0);
}

TEST_F(ProcLoaderTest, EntriesAndLoops) {
  const uint16_t slot = Load({
      "X=0",
      "DEF_FN ONE",
      "DO_WHILE X<3",
      "X=X+1",
      "LOOP",
      "DEF_FN TWO,THREE",
      "DO",
      "LOOP_UNTIL 1",
      "DEF_FN FOUR",
      "END",
  });
  ASSERT_NE(slot, kProcNoSlot);
  const Procedure& p = *ProcAt(slot);
  EXPECT_EQ(Dump(p), "0:0:X=0 | 12:4:X<3 | 0:0:X=X+1 | 6:1: | 15:6: | 8:4:1 | 18:0:");
  EXPECT_EQ(p.entry_count, 3);
  EXPECT_EQ(std::string(p.entry_names, p.entry_names_len), "ONE,TWO,THREE,FOUR");
  EXPECT_EQ(ProcEntryStart(p, "ONE"), 1);
  // Both names of one line lead to its statement; later entries keep theirs.
  EXPECT_EQ(ProcEntryStart(p, "TWO"), 4);
  EXPECT_EQ(ProcEntryStart(p, "THREE"), 4);
  EXPECT_EQ(ProcEntryStart(p, "FOUR"), 6);
  EXPECT_EQ(ProcEntryStart(p, "four"), kProcNoSlot);
}

// Names come from the file: a label is matched whole, comma and all, and an
// entry name list that splits into more names than it has starts (a quote
// running across two DEF_FN lines) never reads past its starts.
TEST_F(ProcLoaderTest, HostileLabelAndEntryNames) {
  ErrCode rc = kOk;
  EXPECT_EQ(Load({":A,B", "X=1", "GOTO B"}, &rc), kProcNoSlot);
  EXPECT_EQ(rc, kErrSyntax);
  EXPECT_EQ(Show(IncidentText()), "\r\nLabel 'B' in line 2 (+ remmarks) not found");
  const uint16_t slot = Load({":A,B", "X=1", "GOTO A,B"});
  ASSERT_NE(slot, kProcNoSlot);
  EXPECT_EQ(Dump(*ProcAt(slot)), "0:0:X=1 | 1:0:A,B");
  ASSERT_EQ(ProcUnload(slot), kOk);

  const uint16_t quoted = Load({"DEF_FN a'", "X=1", "DEF_FN 'b,c,d", "X=2"});
  ASSERT_NE(quoted, kProcNoSlot);
  const Procedure& p = *ProcAt(quoted);
  EXPECT_EQ(p.entry_start_count, 2);
  EXPECT_EQ(ProcEntryStart(p, "d"), kProcNoSlot);
  EXPECT_EQ(ProcEntryStart(p, "c"), 1);
}

TEST_F(ProcLoaderTest, FailuresLeaveNothingLoaded) {
  struct Case {
    std::vector<std::string> lines;
    ErrCode code;
    std::string incident;
  };
  std::vector<std::string> many_labels;
  for (int i = 0; i < 129; i++) many_labels.push_back(":L" + std::to_string(i));
  std::vector<std::string> deep;
  for (int i = 0; i < 17; i++) deep.push_back("DO");
  const Case cases[] = {
      {{"; r", "A=1", ":LOOP1", "goto loop1"}, kErrSyntax,
       "\r\nLabel 'loop1' in line 2 (+ remmarks) not found"},
      {{"A=1", "", "ENDIF"}, kErrSyntax,
       "\r\nFinal of Conditional or loop without \r\nBegin (Loop, Endif...) in line 2 (+ remmarks)"},
      {{"IF A", "B=1"}, kErrSyntax,
       "\r\nBegin of Conditional or loop without \r\nFinal (Loop, Endif...) in line 1 (+ remmarks)"},
      {many_labels, kErrOutOfMemory, ""},
      {deep, kErrOutOfMemory, ""},
  };
  for (const Case& c : cases) {
    IncidentClear();
    ErrCode rc = kOk;
    EXPECT_EQ(Load(c.lines, &rc), kProcNoSlot) << c.lines.back();
    EXPECT_EQ(rc, c.code) << c.lines.back();
    EXPECT_EQ(Show(IncidentText()), c.incident) << c.lines.back();
    EXPECT_EQ(ProcCount(), 0);
    EXPECT_EQ(DynCount(kDynFileLines), 0);
  }
  // 128 labels are fine.
  many_labels.pop_back();
  EXPECT_NE(Load(many_labels), kProcNoSlot);
}

// The checker's collector hears of every jump and block fault, each at the
// line of the file (remarks and labels counted), and the load still fails
// with the first one; without a collector only the first is recorded.
std::vector<Finding> g_heard;
void Hear(const Finding& f) { g_heard.push_back(f); }

TEST_F(ProcLoaderTest, ACollectorHearsOfEveryFaultAtItsFileLine) {
  const std::vector<std::string> lines = {
      "; two faults and an open block",   // 1
      "DEF_FN MAIN",                       // 2
      ":TOP",                              // 3
      "GOTO NOWHERE",                      // 4
      "A=1",                               // 5
      "ENDIF",                             // 6
      "; remark",                          // 7
      "GOSUB TOP",                         // 8
      "IF A",                              // 9
  };
  g_heard.clear();
  FindingSinkSet(Hear);
  ErrCode rc = kOk;
  EXPECT_EQ(Load(lines, &rc), kProcNoSlot);
  FindingSinkSet(nullptr);
  EXPECT_EQ(rc, kErrSyntax);
  EXPECT_EQ(ProcCount(), 0);
  ASSERT_EQ(g_heard.size(), 3u);
  const std::pair<uint32_t, std::string> expected[] = {
      {4, "no label :NOWHERE to jump to"},
      {6, "end of a block that was never opened"},
      {9, "block opened here is never closed"},
  };
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(g_heard[i].line, expected[i].first) << i;
    EXPECT_EQ(g_heard[i].text, expected[i].second) << i;
    EXPECT_EQ(g_heard[i].file, "P.PRC");
    EXPECT_EQ(g_heard[i].code, kErrSyntax);
  }
  // Without a collector: the first fault alone, as at run time.
  g_heard.clear();
  IncidentClear();
  EXPECT_EQ(Load(lines, &rc), kProcNoSlot);
  EXPECT_TRUE(g_heard.empty());
  EXPECT_EQ(Show(IncidentText()), "\r\nLabel 'NOWHERE' in line 1 (+ remmarks) not found");
}

// A line over the limit fails the load with 146 and the line, where it
// used to end the file there and run what came before.
TEST_F(ProcLoaderTest, AnOverlongLineFailsTheLoad) {
  ErrCode rc = kOk;
  EXPECT_EQ(Load({"A=1", std::string(1 << 20, 'B'), "C=1"}, &rc), kProcNoSlot);
  EXPECT_EQ(rc, kErrStringTooLong);
  EXPECT_EQ(Show(IncidentText()), "P.PRC (line 2)");
  EXPECT_EQ(ProcCount(), 0);
  EXPECT_EQ(DynCount(kDynFileLines), 0);
}

TEST_F(ProcLoaderTest, MissingFileAndFolderSearch) {
  uint16_t slot = 0;
  EXPECT_EQ(ProcLoad("NONE.PRC", &slot), kErrFileNotFound);
  EXPECT_EQ(slot, kProcNoSlot);
  EXPECT_EQ(Show(IncidentText()), "NONE.PRC");
  EXPECT_EQ(ProcCount(), 0);
  // A name with its folder is taken as given; a bare name is found in the
  // data folders.
  WriteProc("Q.PRC", {"A=1"});
  EXPECT_EQ(ProcLoad("\\data\\Q.PRC", &slot), kOk);
  EXPECT_EQ(ProcLoad("Q.PRC", &slot), kOk);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(ProcUnload(0), kOk);
  EXPECT_EQ(ProcCount(), 1);
  EXPECT_EQ(Show(ProcText(*ProcAt(0), 0)), "A=1");
}

TEST_F(ProcLoaderTest, LinesOfOthersInTheQueueAreKept) {
  ASSERT_EQ(DynPush(kDynFileLines, "pending"), kOk);
  EXPECT_NE(Load({"A=1", "B=2"}), kProcNoSlot);
  EXPECT_EQ(ProcAt(0)->count, 2);
  ASSERT_EQ(DynCount(kDynFileLines), 1);
  EXPECT_EQ(Show(DynGet(kDynFileLines, 0)), "pending");
  EXPECT_EQ(DynPop(kDynFileLines), kOk);
}

}  // namespace
}  // namespace gestor
