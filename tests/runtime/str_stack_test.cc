// String stack and guarded memory blocks.
#include "runtime/str_stack.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/mem_blocks.h"
#include "test_support.h"

namespace gestor {
namespace {

// An empty fixture over RuntimeTest.
class StrStackTest : public RuntimeTest {};

// Data is rounded up to 4 bytes, so 5 bytes advance the free area by 8, a zero-length push takes
// none, and the next entry starts aligned.
TEST_F(StrStackTest, PushAlignsAndZeroLengthTakesNoBytes) {
  StackArea before = StackFreeArea();
  ASSERT_EQ(StackPush(0), kOk);
  EXPECT_EQ(StackFreeArea().text, before.text);
  ASSERT_EQ(StackPush(5, 'x'), kOk);
  EXPECT_EQ(StackTop().str(), "xxxxx");
  EXPECT_EQ(StackFreeArea().text, before.text + 8);
  ASSERT_EQ(StackPushCopy("ab"), kOk);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(StackTop().text) % 4, 0u);
  EXPECT_TRUE(StackCheck());
}

// Only cap - 1 entries fit. A failed push leaves the top unchanged, and StackRoom(n) fails once n
// more entries would not fit.
TEST_F(StrStackTest, EntryTableFull) {
  const uint16_t cap = StackSizeGet();
  while (StackMark() < cap - 1) ASSERT_EQ(StackPushCopy("z"), kOk);
  EXPECT_EQ(StackPushCopy("q"), kErrOutOfMemory);
  EXPECT_EQ(StackTop().str(), "z");
  EXPECT_EQ(StackRoom(1), kErrOutOfMemory);
  StackRelease(0);
  EXPECT_EQ(StackRoom(static_cast<uint16_t>(cap - 1)), kOk);
  EXPECT_EQ(StackRoom(cap), kErrOutOfMemory);
}

// The data area is 512 KiB, so 524288 / 60000 gives 8 pushes. A failed push keeps the mark, and a
// copy too big for the area returns a kErrOutOfMemory slice.
TEST_F(StrStackTest, DataAreaFull) {
  // Pushes stop while the top pointer would reach the end of the area.
  int pushes = 0;
  while (StackPush(60000) == kOk) pushes++;
  EXPECT_EQ(pushes, 512 * 1024 / 60000);
  const uint16_t mark = StackMark();
  EXPECT_EQ(StackPush(StackFreeArea().len + 8), kErrOutOfMemory);
  EXPECT_EQ(StackMark(), mark);
  EXPECT_EQ(StrErr(StrCopy(StrSlice(StackTop().text, 60000))), kErrOutOfMemory);
}

// StackRelease(65535) releases nothing and returns the current mark. A lower value releases down
// to it. "abc" takes 4 bytes after rounding.
TEST_F(StrStackTest, ReleaseReadsOrResets) {
  const uint16_t mark = StackMark();
  EXPECT_EQ(StackPushCopy("abc"), kOk);
  EXPECT_EQ(StackPushCopy("def"), kOk);
  EXPECT_EQ(StackRelease(65535), mark + 2);
  EXPECT_EQ(StackRelease(static_cast<uint16_t>(mark + 1)), mark + 1);
  EXPECT_EQ(StackTop().str(), "abc");
  StackArea free_area = StackFreeArea();
  EXPECT_EQ(free_area.text, StackTop().text + 4);
}

// StackMoveDown releases the entries above mark and keeps s as the one entry above it. An error
// slice is only released and returned.
TEST_F(StrStackTest, MoveDownNestedResult) {
  const uint16_t mark = StackMark();
  EXPECT_EQ(StackPushCopy("temporary-1"), kOk);
  EXPECT_EQ(StackPushCopy("temporary-2"), kOk);
  StrSlice inner = StrConcat("re", "sult");
  StrSlice out = StackMoveDown(mark, inner);
  EXPECT_EQ(out.str(), "result");
  EXPECT_EQ(StackMark(), mark + 1);
  // An error slice releases and comes back unchanged.
  StrSlice e = StackMoveDown(mark, StrSlice::Err(147));
  EXPECT_EQ(StrErr(e), 147);
  EXPECT_EQ(StackMark(), mark);
}

// The source may overlap its destination, so the copy must not lose bytes still to be read.
TEST_F(StrStackTest, MoveDownOverlappingSource) {
  // A text just above the mark moved down onto itself, and a longer text
  // whose bytes overlap its destination.
  const uint16_t mark = StackMark();
  StrSlice a = StrCopy("abcdefghijklmnop");
  EXPECT_EQ(StackMoveDown(mark, a).str(), "abcdefghijklmnop");
  StackRelease(mark);
  EXPECT_EQ(StackPushCopy("xy"), kOk);
  StrSlice b = StrCopy("0123456789abcdefghij");
  EXPECT_EQ(StackMoveDown(mark, StrSub(b, 2)).str(), "23456789abcdefghij");
}

// Each slice is copied down and its pointer updated; a literal that is not on the stack is copied
// too, giving three entries. An error slice returns its code.
TEST_F(StrStackTest, MoveDownMany) {
  const uint16_t mark = StackMark();
  EXPECT_EQ(StackPushCopy("junk"), kOk);
  StrSlice a = StrCopy("first");
  StrSlice b = StrCopy("second-text");
  StrSlice c = StrSlice("literal");
  ASSERT_EQ(StackMoveDownMany(mark, {&a, &b, &c}), kOk);
  EXPECT_EQ(StackMark(), mark + 3);
  EXPECT_EQ(a.str(), "first");
  EXPECT_EQ(b.str(), "second-text");
  EXPECT_EQ(c.str(), "literal");
  EXPECT_TRUE(StackCheck());
  StrSlice bad = StrSlice::Err(164);
  EXPECT_EQ(StackMoveDownMany(StackMark(), {&bad}), 164);
}

// A frame releases back to its mark on leaving scope, unless Return moves one result down below
// it.
TEST_F(StrStackTest, FrameReleasesUnlessReturned) {
  const uint16_t mark = StackMark();
  {
    StackFrame f;
    StrCopy("temp");
  }
  EXPECT_EQ(StackMark(), mark);
  StrSlice kept;
  {
    StackFrame f;
    StrCopy("temp");
    kept = f.Return(StrConcat("a", "b"));
  }
  EXPECT_EQ(StackMark(), mark + 1);
  EXPECT_EQ(kept.str(), "ab");
}

// A block is freed only by its owner: a wrong owner gets kErrInternal and the block stays. A
// foreign pointer or a second free gives kErrMemAlloc. BlockWrite stops at the size (14 + 3 > 16).
// The byte after the block is a guard, and a changed guard makes the free fail with
// kErrMemOverflow.
TEST_F(StrStackTest, BlockOwnersGuardsAndCodes) {
  EXPECT_EQ(MemInit(), kErrUndefWarning);   // already initialised
  char* b = static_cast<char*>(BlockAlloc(7, 16, 0xAA));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<uint8_t>(b[15]), 0xAA);
  EXPECT_EQ(BlockFree(8, b), kErrInternal);   // wrong owner: kept
  EXPECT_EQ(BlockSize(b), 16u);
  int local = 0;
  EXPECT_EQ(BlockFree(7, &local), kErrMemAlloc);
  EXPECT_EQ(BlockWrite(b, 14, "xyz"), kErrDataOutBound);
  EXPECT_EQ(BlockWrite(b, 13, "xyz"), kOk);
  b[16] = 'X';   // damage the guard
  EXPECT_EQ(BlockFree(7, b), kErrMemOverflow);
  b[16] = 0x00;
  EXPECT_EQ(BlockFree(7, b), kOk);
  EXPECT_EQ(BlockFree(7, b), kErrMemAlloc);
}

// The stack's two blocks hold slots, so fewer than kBlockSlots allocations succeed before
// BlockAlloc returns null.
TEST_F(StrStackTest, BlockTableExhaustion) {
  void* blocks[kBlockSlots];
  int n = 0;
  while (n < kBlockSlots && (blocks[n] = BlockAlloc(7, 4, kNoFill)) != nullptr) n++;
  EXPECT_LT(n, kBlockSlots);   // the stack's two blocks are in the table
  EXPECT_EQ(BlockAlloc(7, 4, kNoFill), nullptr);
  for (int i = 0; i < n; i++) EXPECT_EQ(BlockFree(7, blocks[i]), kOk);
}

// With the flag set, "cd" lands at offset 4 instead of 2, making used 6. After the first error,
// err keeps it and every later put returns null.
TEST_F(StrStackTest, CursorStopsAtFirstError) {
  BlockCursor cur{BlockAlloc(7, 10, 0), 0, kOk};
  ASSERT_NE(cur.block, nullptr);
  char* p = BlockCursorPut(&cur, "ab", false);
  EXPECT_EQ(p, static_cast<char*>(cur.block));
  char* q = BlockCursorPut(&cur, "cd", true);
  EXPECT_EQ(q, static_cast<char*>(cur.block) + 4);
  EXPECT_EQ(cur.used, 6u);
  EXPECT_EQ(BlockCursorPut(&cur, "toolong", false), nullptr);
  EXPECT_EQ(cur.err, kErrDataOutBound);
  EXPECT_EQ(BlockCursorPut(&cur, "a", false), nullptr);
  EXPECT_EQ(BlockFree(7, cur.block), kOk);
}

}  // namespace
}  // namespace gestor
