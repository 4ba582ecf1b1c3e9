// Record buffers: halves, field access and formatting by type.
#include "data/record_buffer.h"

#include "data/data_file.h"
#include "data_fixture.h"
#include "runtime/errors.h"

namespace gestor {
namespace {

// Loads one file of six fields laid end to end into a 32-byte record (offsets noted beside each
// line); key 1 spans the first ten bytes, CODE then NAME, as the key-value test shows.
class RecordBufferTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ASSERT_EQ(Load(Lines({
                  FileLineOf(1, "\\data", "T"),
                  FieldLineOf(1, 4, 'C', "CODE"),    // 1: offset 0
                  FieldLineOf(1, 6, 'A', "NAME"),    // 2: offset 4
                  FieldLineOf(1, 8, '2', "PRICE"),   // 3: offset 10
                  FieldLineOf(1, 5, 'N', "QTY"),     // 4: offset 18
                  FieldLineOf(1, 6, 'D', "DAY"),     // 5: offset 23
                  FieldLineOf(1, 3, 'V', "FREE"),    // 6: offset 29
                  KeyLineOf(1, {{1, 4}, {5, 6}}),
              })),
              kOk);
  }
};

// Before InitRecordBuffer every access fails: reads show error 169, writes return it, and SetField
// also leaves a pending error with a different code and module.
TEST_F(RecordBufferTest, NotInitialisedGives169) {
  EXPECT_EQ(Show(RecordText(1, kRecordCurrent)), "<err 169>");
  EXPECT_EQ(Show(GetField(1, 1, kRecordCurrent)), "<err 169>");
  EXPECT_EQ(SetField(1, 1, "x"), kErrFileNotInit);
  EXPECT_EQ(ErrPending().code, kErrBadFileNumber);
  EXPECT_EQ(ErrPending().module, kModBufferFld);
  EXPECT_EQ(SaveRecord(1), kErrFileNotInit);
  EXPECT_EQ(ClearRecord(1, 0), kErrFileNotInit);
  EXPECT_FALSE(RecordChanged(1));
}

TEST_F(RecordBufferTest, HalvesSaveRestoreAndClear) {
  ASSERT_EQ(InitRecordBuffer(1), kOk);
  // The whole buffer is two 32-byte halves, current then saved, both blank after init.
  EXPECT_EQ(Show(RecordText(1, kRecordWhole)), std::string(64, ' '));
  EXPECT_EQ(SetRecordText(1, kRecordCurrent, StrOf(std::string(40, 'x'))), kOk);   // cut to the half
  EXPECT_EQ(Show(RecordText(1, kRecordCurrent)), std::string(32, 'x'));
  EXPECT_EQ(Show(RecordText(1, kRecordSaved)), std::string(32, ' '));
  EXPECT_TRUE(RecordChanged(1));
  // SaveRecord copies the current half into the saved one, so RecordChanged turns false until the
  // next edit.
  EXPECT_EQ(SaveRecord(1), kOk);
  EXPECT_FALSE(RecordChanged(1));
  EXPECT_EQ(SetField(1, 2, "Ana"), kOk);
  EXPECT_EQ(Show(GetField(1, 2, kRecordCurrent)), "Ana   ");
  EXPECT_EQ(Show(GetField(1, 2, kRecordSaved)), "xxxxxx");
  EXPECT_EQ(RestoreRecord(1), kOk);
  EXPECT_EQ(Show(GetField(1, 2, kRecordCurrent)), "xxxxxx");
  // Clearing with kClearDeleted marks the first byte with ESC and blanks everything else,
  // including the saved half.
  EXPECT_EQ(ClearRecord(1, kClearDeleted), kOk);
  EXPECT_EQ(Show(RecordText(1, kRecordWhole)), "\x1B" + std::string(63, ' '));
  // Field 7 is past the six defined and file 2 has no dictionary, so both reads give 168.
  EXPECT_EQ(Show(GetField(1, 7, kRecordCurrent)), "<err 168>");
  EXPECT_EQ(Show(GetField(2, 1, kRecordCurrent)), "<err 168>");
}

// Each case gives a field type and width with the text expected; for example, '2' keeps two
// rounded decimals right-aligned, so 12.345 becomes "   12.35", and '1' rounds 99.96 to 100.0,
// which needs five places, so at width 4 the decimal is dropped.
TEST_F(RecordBufferTest, SetFieldFormatsByType) {
  const struct {
    char type;
    uint16_t width;
    const char* value;
    const char* want;
  } cases[] = {
      {'A', 5, "abc", "abc  "},
      {'A', 3, "abcdef", "abc"},
      {'C', 4, "12", "12  "},
      {'P', 4, "pw", "pw  "},
      {'V', 3, "ignored", "   "},
      {'D', 6, "20240131", "240131"},
      {'D', 8, "20240131", "20240131"},
      {'2', 8, "12.345", "   12.35"},
      {'2', 8, "-0.005", "   -0.01"},
      {'2', 8, "7", "    7.00"},
      {'2', 8, "  ", "        "},     // an empty number stays empty
      {'2', 6, "12345.6", " 12346"},     // decimals given up to fit
      {'1', 4, "99.96", " 100"},          // rounding carries; the decimal is given up
      {'N', 5, " 42 ", "   42"},
      {'N', 4, "123.456", " 123"},
      {'N', 5, "1234.56", " 1235"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(FieldFormat(c.type, c.width, StrOf(c.value))), c.want) << c.type << c.width << c.value;
  }
  // 123 cannot fit two places, and the '3' case also yields 168.
  EXPECT_EQ(Show(FieldFormat('N', 2, "123")), "<err 168>");
  EXPECT_EQ(Show(FieldFormat('3', 4, "12345")), "<err 168>");
}

// PRICE lands at offsets 10 to 17 and QTY at 18 to 22; the too-long QTY value is refused and
// writes nothing, so the later 9 is what shows.
TEST_F(RecordBufferTest, SetFieldWritesOnlyItsSpan) {
  EXPECT_EQ(InitRecordBuffer(1), kOk);
  EXPECT_EQ(SetField(1, 3, "3.5"), kOk);
  EXPECT_EQ(SetField(1, 4, "123456"), kErrDataOutBound);
  EXPECT_EQ(SetFieldByRef("QTY{T}", "9"), kOk);
  EXPECT_EQ(SetFieldByRef("NOPE{T}", "9"), kErrSyntax);
  EXPECT_EQ(Show(RecordText(1, kRecordCurrent)), "              3.50    9         ");
}

TEST_F(RecordBufferTest, KeyValuesFillTheKeyFields) {
  EXPECT_EQ(InitRecordBuffer(1), kOk);
  // A value shorter than the key fills the key's bytes from the left and blanks the rest.
  EXPECT_EQ(PutKeyValue(1, 1, "AB"), kOk);   // shorter than the key: leading field only
  EXPECT_EQ(Show(RecordText(1, kRecordCurrent)).substr(0, 10), "AB        ");
  EXPECT_EQ(PutKeyValue(1, 1, "1234Lopez"), kOk);
  EXPECT_EQ(Show(RecordText(1, kRecordCurrent)).substr(0, 10), "1234Lopez ");
  EXPECT_EQ(SetField(1, 4, "5"), kOk);
  EXPECT_EQ(SeedFromKey(1, 1, "99", 0), kOk);    // without flag 1 nothing happens
  EXPECT_EQ(Show(GetField(1, 4, kRecordCurrent)), "    5");
  // With flag 1 the whole current half is cleared and the value put at the start of the key, so
  // QTY loses its 5.
  EXPECT_EQ(SeedFromKey(1, 1, "99", 1), kOk);
  EXPECT_EQ(Show(RecordText(1, kRecordCurrent)), "99" + std::string(30, ' '));
  EXPECT_EQ(Show(CurrentKeyValue(1, 1)), "99        ");
}

}  // namespace
}  // namespace gestor
