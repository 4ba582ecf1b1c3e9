// Fixture with an articles file of three keys and an order-lines file with
// an N_LINE field, both in \data, plus helpers to add and walk records.
#pragma once

#include <string>
#include <vector>

#include "data/data_file.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "data_fixture.h"

namespace gestor {

inline constexpr uint8_t kArts = 1;
inline constexpr uint8_t kLines = 2;
inline constexpr uint16_t kArtsLen = 30;

class DataFileTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ASSERT_EQ(Load(Lines({
                  FileLineOf(1, "\\data", "ARTS"),
                  FieldLineOf(1, 6, 'C', "CODE"),     // 0
                  FieldLineOf(1, 10, 'A', "NAME"),    // 6
                  FieldLineOf(1, 4, 'A', "FAMILY"),   // 16
                  FieldLineOf(1, 10, '2', "PRICE"),   // 20
                  FileLineOf(2, "\\data", "LINES"),
                  FieldLineOf(2, 6, 'C', "DOC"),
                  FieldLineOf(2, 3, 'N', "N_LINE"),
                  FieldLineOf(2, 10, 'A', "TEXT"),
                  KeyLineOf(1, {{1, 6}}),
                  KeyLineOf(1, {{7, 10}}),
                  KeyLineOf(1, {{17, 4}, {1, 6}}),
                  KeyLineOf(2, {{1, 9}}),
              })),
              kOk);
  }

  // Adds an article; gives FileInsert's result.
  ErrCode Put(const std::string& code, const std::string& name, const std::string& family = "F1",
              const std::string& price = "1") {
    EXPECT_FALSE(IsError(FileMove(kArts, kActNew)));
    EXPECT_EQ(SetField(kArts, 1, StrOf(code)), kOk);
    EXPECT_EQ(SetField(kArts, 2, StrOf(name)), kOk);
    EXPECT_EQ(SetField(kArts, 3, StrOf(family)), kOk);
    EXPECT_EQ(SetField(kArts, 4, StrOf(price)), kOk);
    return FileInsert(kArts);
  }

  std::string Field(uint16_t field) { return Show(GetField(kArts, field, kRecordCurrent)); }
  std::string Code() { return StrTrimBlanks(GetField(kArts, 1, kRecordCurrent)).str(); }

  // Codes of the file in the order of `key`.
  std::vector<std::string> Walk(uint16_t key) {
    std::vector<std::string> out;
    SelectKey(kArts, key);
    for (uint16_t st = FileMove(kArts, kActTop); st == kStatusFound; st = FileMove(kArts, kActNext)) {
      out.push_back(Code());
    }
    return out;
  }
};

}  // namespace gestor
