// The default application's data model loads and works as a small business's
// customers, articles and order documents.
#include "data/data.h"
#include "data/data_file.h"
#include "data/record_buffer.h"
#include "data_fixture.h"

namespace gestor {
namespace {

// Each test starts with the korma application's dictionary loaded from the source tree, with "\My
// Documents" as the data folder.
class KormaTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // The data folder given to LoadDictionary must exist under the host root before the load.
    std::filesystem::create_directories(Host("My Documents"));   // as on the device
    // The folder is the source tree's apps/korma path with a "Z:" prefix in front of it.
    std::string folder = "Z:" + std::string(GESTOR_SOURCE_DIR) + "/apps/korma";
    ASSERT_EQ(LoadDictionary(StrOf(folder), "KM0001", "\\My Documents"), kOk);
  }
  // Sets a field by a "NAME{file}" reference, and the reference is reported if the set fails.
  void Set(const char* ref, const std::string& value) {
    ASSERT_EQ(SetFieldByRef(StrOf(ref), StrOf(value)), kOk) << ref;
  }
};

TEST_F(KormaTest, DictionaryDescribesEveryFileSoundly) {
  ASSERT_EQ(Show(FileNameList()), "clientes,articulos,pedidos,linped,familias");
  // Files are numbered from 1 in the order of the list: clientes 1, articulos 2, pedidos 3, linped
  // 4, familias 5.
  for (uint8_t f = 1; f <= FileCount(); f++) {
    EXPECT_GT(FieldCount(f), 1) << int(f);
    ASSERT_GE(KeyCount(f), 1) << int(f);
    for (uint16_t k = 1; k <= KeyCount(f); k++) {
      KeyDef key = KeyParts(f, k);
      for (uint16_t p = 0; p < key.partCount; p++) {
        // Every key part must end inside the record.
        EXPECT_LE(key.parts[p].start + key.parts[p].length, RecordLength(f)) << int(f) << "/" << k;
      }
      EXPECT_EQ(KeyFields(f, k).err, kOk) << int(f) << "/" << k;
    }
  }
  EXPECT_NE(FieldNumber(FileNumber("linped"), "N_LINE"), kNoField);
  // Every relation names a key of its target and a field of its own file.
  const struct {
    uint8_t from, to;
  } relations[] = {{3, 1}, {3, 4}, {4, 3}, {4, 2}, {2, 5}};
  for (auto r : relations) {
    // The first relation of each pair uses key 1 of its target.
    EXPECT_EQ(RelationKey(r.from, r.to, 1), 1) << int(r.from) << "->" << int(r.to);
    // The relation expression must parse as a field reference of the source file.
    FieldDef f = ParseFieldRef(RelationExpression(r.from, r.to, 1));
    EXPECT_EQ(f.status, kOk) << int(r.from) << "->" << int(r.to);
    EXPECT_EQ(f.file, r.from);
  }
}

TEST_F(KormaTest, AnOrderIsAHeaderWithNumberedLines) {
  const uint8_t orders = FileNumber("pedidos");
  const uint8_t lines = FileNumber("linped");
  const uint8_t arts = FileNumber("articulos");
  ASSERT_EQ(OpenFileSet("articulos;2,linped;2,pedidos;2"), kOk);
  EXPECT_FALSE(IsError(FileMove(arts, kActNew)));
  Set("REF{articulos}", "TORN-8");
  Set("DESCRIP{articulos}", "Tornillo 8 mm");
  Set("STOCK{articulos}", "120");
  ASSERT_EQ(FileInsert(arts), kOk);

  EXPECT_FALSE(IsError(FileMove(orders, kActNew)));
  Set("NUMERO{pedidos}", "000001");
  Set("FECHA{pedidos}", "20240611");
  Set("CLIENTE{pedidos}", "000007");
  ASSERT_EQ(FileInsert(orders), kOk);
  for (int n = 1; n <= 2; n++) {
    EXPECT_FALSE(IsError(FileMove(lines, kActNew)));
    Set("NUMERO{linped}", "000001");
    Set("N_LINE{linped}", std::to_string(n));
    Set("REF{linped}", "TORN-8");
    Set("CANTIDAD{linped}", "10");
    ASSERT_EQ(FileInsert(lines), kOk);   // same article twice: no duplicate warning
  }
  ASSERT_EQ(OpenFileSet("RESTORE"), kOk);

  ASSERT_EQ(OpenFileSet("articulos,linped,pedidos"), kOk);
  // The order's lines, found by the header's number through the relation.
  ASSERT_EQ(FileFind(orders, 1, "000001", 0), kStatusFound);
  // The field in the order that holds the number its lines are linked by.
  FieldDef link = ParseFieldRef(RelationExpression(orders, lines, 1));
  StrSlice number = GetField(orders, link.number, kRecordCurrent);
  ASSERT_EQ(FileFind(lines, RelationKey(orders, lines, 1), number, 0), kStatusFound);
  // Field 2 of a line is N_LINE, shown right-aligned in three characters.
  EXPECT_EQ(Show(GetField(lines, 2, kRecordCurrent)), "  1");
  EXPECT_EQ(FileMove(lines, kActNext), kStatusFound);
  EXPECT_EQ(Show(GetField(lines, 2, kRecordCurrent)), "  2");
  // And each line's article.
  FieldDef art = ParseFieldRef(RelationExpression(lines, arts, 1));
  ASSERT_EQ(FileFind(arts, 1, GetField(lines, art.number, kRecordCurrent), 0), kStatusFound);
  // The stock set to "120" is shown with two decimals in ten characters.
  EXPECT_EQ(Show(GetField(arts, 6, kRecordCurrent)), "    120.00");
  ASSERT_EQ(OpenFileSet("RESTORE"), kOk);
  // The data files are created in the data folder given to the dictionary.
  EXPECT_TRUE(HostExists("My Documents/pedidos.FD"));
}

}  // namespace
}  // namespace gestor
