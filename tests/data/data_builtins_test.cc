// Built-in functions over data files, streams and named files.
#include <string>

#include "data_file_fixture.h"
#include "expr/expr_fixture.h"
#include "runtime/hooks.h"
#include "expr/builtins.h"
#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/functions.h"
#include "expr/sort_lists.h"
#include "runtime/dyn_strings.h"

namespace gestor {

namespace {

// Opens ARTS as the current file before each test, so expressions that name file 1 or ARTS find it
// already open.
class BuiltinDataTest : public DataFileTest {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  }
};

TEST_F(BuiltinDataTest, FindLocateKeysAndStatuses) {
  ASSERT_EQ(Put("000001", "apple", "F2"), kOk);
  ASSERT_EQ(Put("000002", "banana", "F1"), kOk);
  // A key that is found gives 0 and makes that record current, so KEY$ and FN$FLDS then read
  // record 000002.
  EXPECT_EQ(Eval("FILEFIND('000002';1;1)"), "N:0");
  EXPECT_EQ(Eval("KEY$(1)"), "T:000002");
  // Key 3 joins the 4-wide family and the 6-wide code, so family F1 and code 000002 read "F1
  // 000002", with the blanks kept.
  EXPECT_EQ(Eval("KEY$(1;3)"), "T:F1  000002");
  // The two extra arguments narrow the key to its first part: the family, still padded to 4
  // characters.
  EXPECT_EQ(Eval("KEY$(1;3;1;1)"), "T:F1  ");
  EXPECT_EQ(Eval("KEY$(0)"), "T:");
  // NAME is 10 characters wide, so "banana" comes back with four trailing blanks.
  EXPECT_EQ(Eval("FN$FLDS(NAME{ARTS})"), "T:banana    ");
  EXPECT_EQ(Eval("FILELOCATE('TOP';1)"), "N:0");
  EXPECT_EQ(Eval("KEY$(1;1)"), "T:000001");
  // Action words are matched without regard to case: 'next' moves from 000001 to 000002.
  EXPECT_EQ(Eval("FILELOCATE('next';1)"), "N:0");
  // A second move past the last record gives status 2, and IER(1) keeps that last status of file
  // 1.
  EXPECT_EQ(Eval("FILELOCATE('NXT';1)"), "N:2");
  EXPECT_EQ(Eval("IER(1)"), "N:2");
  EXPECT_EQ(Eval("FILELOCATE('SIDEWAYS';1)"), "E:147");
  EXPECT_EQ(Eval("FILEFIND('';1;1;8)"), "N:0");  // TOP, then NXT
  EXPECT_EQ(Eval("KEY$(1;1)"), "T:000002");
  EXPECT_EQ(Eval("FN#FLEN('ARTS')"), "N:2");
}

TEST_F(BuiltinDataTest, FindOrCreate) {
  ASSERT_EQ(Put("000001", "apple"), kOk);
  // A missing key gives 2; the same find with option 4 adds the record, so the count goes from 1
  // to 2 and a plain find then succeeds.
  EXPECT_EQ(Eval("FILEFIND('000009';1;1)"), "N:2");
  EXPECT_EQ(Eval("FILEFIND('000009';1;1;4)"), "N:0");
  EXPECT_EQ(Eval("FN#FLEN('ARTS')"), "N:2");
  EXPECT_EQ(Eval("FILEFIND('000009';1;1)"), "N:0");
  // Text where a number is expected is refused with error 128.
  EXPECT_EQ(Eval("FILEFIND('000009';1;'x')"), "E:128");
}

TEST_F(BuiltinDataTest, NamedFilesReadAndWrite) {
  // Mode -3 writes the whole file and -1 appends. Mode 0 writes at offset 0 over the first byte,
  // so "hello!" becomes "Jello!".
  EXPECT_EQ(Eval("WRITE('\\data\\t.txt';-3;'hello')"), "N:0");
  EXPECT_EQ(Eval("READ$('\\data\\t.txt')"), "T:hello");
  EXPECT_EQ(Eval("READ$('\\data\\t.txt';1;3)"), "T:ell");
  EXPECT_EQ(Eval("WRITE('\\data\\t.txt';-1;'!')"), "N:0");
  EXPECT_EQ(Eval("WRITE('\\data\\t.txt';0;'J')"), "N:0");
  EXPECT_EQ(ReadHost("data/t.txt"), "Jello!");
  // A missing file reads as empty text, not as an error.
  EXPECT_EQ(Eval("READ$('\\data\\none.txt')"), "T:");
  EXPECT_EQ(Eval("FN#FLEN('\\data\\t.txt')"), "N:6");
}

// A rooted name climbs no higher than the device root, whatever number of
// "\.." it holds; Z: names the host on purpose.
TEST_F(BuiltinDataTest, NamedFilesStayUnderTheDeviceRoot) {
  // The host's data folder becomes the device root, so secret.txt lies one level above it.
  FilesInit(Host("data").c_str());
  WriteHost("secret.txt", "host file");
  EXPECT_EQ(Eval("READ$('\\..\\..\\..\\..\\secret.txt')"), "T:");
  EXPECT_EQ(Eval("FILESEL('\\..\\secret.txt';8)"), "E:164");
  // The extra "\.." parts stop at the root, so the write lands in data/w.txt.
  EXPECT_EQ(Eval("WRITE('\\..\\..\\w.txt';-3;'x')"), "N:0");
  EXPECT_EQ(ReadHost("data/w.txt"), "x");
  EXPECT_FALSE(HostExists("w.txt"));
  EXPECT_EQ(Eval("READ$('Z:" + Host("secret.txt") + "')"), "T:host file");
}

TEST_F(BuiltinDataTest, StreamsBySlot) {
  WriteHost("data/s.txt", "one\r\ntwo\r\n");
  // FILESEL with a name opens a stream and gives its slot number, kept in S for the reads below.
  std::string slot = Eval("S=FILESEL('\\data\\s.txt';1)");
  ASSERT_EQ(slot.substr(0, 2), "N:");
  EXPECT_EQ(Eval("READ$(S;0;3)"), "T:one");
  EXPECT_EQ(Eval("READ$(S;0;0)"), "T:");
  // "one\r\n" takes 5 bytes, so offset 5 starts "two".
  EXPECT_EQ(Eval("READ$(S;5;3)"), "T:two");
  EXPECT_EQ(Eval("WRITE(S;-1;'three')"), "N:0");
  EXPECT_EQ(Eval("READ$(S;10;0)"), "T:\x1A");
  // Given a slot number, FILESEL gives that same slot back.
  EXPECT_EQ(Eval("FILESEL(S)"), slot);
  EXPECT_EQ(ReadHost("data/s.txt"), "one\r\ntwo\r\nthree");
  EXPECT_EQ(Eval("FILESEL('\\nofolder\\x.txt';8)"), "E:164");
}

TEST_F(BuiltinDataTest, SettingsFileRewrite) {
  WriteHost("data/s.cfg", "A=9;KEEP$='k'\r\nB=1\r\n");
  ASSERT_EQ(Eval("C=5"), "N:5");
  // Each listed name takes the value given: C, with none given, takes its current value 5, and E=
  // becomes 0. Names in the file that are not listed (KEEP$, B) follow, and everything is joined
  // with ';' on one line. The variables are also loaded from the result.
  EXPECT_EQ(Eval("WRITE('\\data\\s.cfg';-2;\"A=2,T$='x',C,E=\")"), "N:0");
  EXPECT_EQ(ReadHost("data/s.cfg"), "A=2;T$='x';C=5;E=0;KEEP$='k';B=1");
  EXPECT_EQ(Eval("A"), "N:2");
  EXPECT_EQ(Eval("KEEP$"), "T:k");
  EXPECT_EQ(Eval("B"), "N:1");
}

TEST_F(BuiltinDataTest, ExpressionFilesThroughTheDataFolders) {
  // Points the data folder setting at \data, so EXEC$ finds set.exp there even though the host
  // name is SET.EXP in upper case.
  ASSERT_EQ(DynSet(kDynEnv, 5, "\\data"), kOk);
  WriteHost("data/SET.EXP", "A=1\r\nB=A+1\r\n");
  // Each line runs as an expression in turn, so B=A+1 sees A=1 and gives 2; the result is empty
  // text.
  EXPECT_EQ(Eval("EXEC$('set.exp')"), "T:");
  EXPECT_EQ(Eval("B"), "N:2");
  EXPECT_EQ(Eval("EXEC$('none.exp')"), "E:164");
}

// Data built-ins that need no data file: the expression fixture with the
// data layer started.
class BuiltinNoFilesTest : public ExprTest {
 protected:
  void SetUp() override {
    ExprTest::SetUp();
    // Only the data step of the engine is started; TearDown stops that same step.
    ASSERT_EQ(EngineUp(kDataStepTable, kStepData, kStepData), kOk);
  }
  void TearDown() override {
    EXPECT_EQ(EngineDown(kDataStepTable, kStepData, kStepData), kOk);
    ExprTest::TearDown();
  }
};

TEST_F(BuiltinNoFilesTest, FieldsReadsVariablesArraysAndScreenFields) {
  ASSERT_EQ(Eval("N#=12.5"), "N:12.5");
  ASSERT_EQ(Eval("T$='abc'"), "T:abc");
  EXPECT_EQ(Eval("FN$FLDS(N#)"), "T:12.5");
  EXPECT_EQ(Eval("FN$FLDS(T$)"), "T:abc");
  ASSERT_EQ(Eval("_#(2)=3"), "N:3");
  EXPECT_EQ(Eval("FN$FLDS(_#(2))"), "T:3");
  // With no screen-field hook registered, a name starting with "_" gives 147.
  EXPECT_EQ(Eval("FN$FLDS(_NAME)"), "E:147");
  HookRegister<kHookScreenField>(+[](StrSlice name, uint16_t mode) -> StrSlice {
    if (!StrEq(name, "_NAME")) return StrSlice::Err(kErrData);
    // Mode 2 reads the field's old value; any other mode reads the new one.
    return mode == 2 ? StrSlice("old") : StrSlice("new");
  });
  EXPECT_EQ(Eval("FN$FLDS(_NAME)"), "T:new");
  EXPECT_EQ(Eval("FN$FLDS(_NAME;2)"), "T:old");
  EXPECT_EQ(Eval("FN$FLDS(_OTHER)"), "E:147");
}

// The hook is a lambda with no captures (it is turned into a function pointer with +), so what it
// receives is kept in these globals.
uint16_t g_rel_options = 0;
std::string g_rel_rest;

TEST_F(BuiltinNoFilesTest, RelationsGoToTheRegisteredServiceOrTheRelationScans) {
  // The hook returns 2, which FILEREL passes back as N:2.
  HookRegister<kHookRelation>(+[](uint8_t, uint8_t, uint16_t, uint16_t options, StrSlice rest) -> ErrCode {
    g_rel_options = options;
    g_rel_rest = rest.str();
    return 2;
  });
  // UpStat 4 and last key 29 are the state under which options 6 reach the hook unchanged.
  SysVarSet(kSysUpStat, 4);
  SysVarSet(kSysLastKey, 29);
  EXPECT_EQ(Eval("FILEREL(1;2;1;6;X>1)"), "N:2");
  EXPECT_EQ(g_rel_options, 6);
  EXPECT_EQ(g_rel_rest, "X>1");
  SysVarSet(kSysLastKey, 4);  // bit 2 only holds after a page key, or with bit 16
  EXPECT_EQ(Eval("FILEREL(1;2;1;6)"), "N:2");
  EXPECT_EQ(g_rel_options, 4);
  EXPECT_EQ(Eval("FILEREL(1;2;1;22)"), "N:2");
  EXPECT_EQ(g_rel_options, 22);
  // Without bit 4 the relation follow does the work: here there is no data
  // file to follow from.
  EXPECT_EQ(Eval("FILEREL(1;2;1;0)"), "E:168");
  // Two arguments are too few and give 147.
  EXPECT_EQ(Eval("FILEREL(1;2)"), "E:147");
}

}  // namespace
}  // namespace gestor
