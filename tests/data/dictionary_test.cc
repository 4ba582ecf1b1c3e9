// Dictionary loading, descriptions, field references and physical names.
#include "data/data.h"
#include "data/dictionary.h"
#include "expr/variables.h"

#include "data_fixture.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {
namespace {

using DictionaryTest = DataTest;

// Customers (keyed), articles (no keys of their own), order lines (N_LINE).
std::string SampleDicc() {
  // The text joins each line with CRLF; the blank line and the too-short "01 short" line sit
  // between the last field line and the key lines, so loading them must not break the key lines
  // that follow.
  return Lines({
      FileLineOf(1, "\\data", "CLIENTES"),
      FieldLineOf(1, 6, 'C', "CODIGO"),
      FieldLineOf(1, 30, 'A', "NOMBRE"),
      FieldLineOf(1, 8, 'D', "ALTA"),
      FileLineOf(2, "", "ARTICULOS", 2),
      FieldLineOf(2, 8, 'A', "REF"),
      FieldLineOf(2, 9, '2', "PRECIO"),
      FileLineOf(3, "\\data\\", "LINEAS"),
      FieldLineOf(3, 6, 'C', "PEDIDO"),
      FieldLineOf(3, 3, 'N', "N_LINE"),
      FieldLineOf(3, 8, 'A', "REF"),
      "",
      "01 short",
      KeyLineOf(1, {{1, 6}}),
      KeyLineOf(1, {{7, 30}, {1, 6}}),
      KeyLineOf(3, {{1, 6}, {10, 8}}),
  });
}

TEST_F(DictionaryTest, LoadsFilesFieldsAndKeys) {
  ASSERT_EQ(Load(SampleDicc()), kOk);
  ASSERT_EQ(FileCount(), 3);
  EXPECT_EQ(Show(FileName(1)), "clientes");
  EXPECT_EQ(Show(FileFolder(1)), "\\data");
  EXPECT_EQ(Show(FileFolder(2)), "\\My Documents");   // empty folder: the default
  EXPECT_EQ(FileDefOf(2).kind, 2);
  EXPECT_EQ(FieldCount(1), 3);
  // 6 + 30 + 8 = 44 bytes, and ALTA starts at 0-based offset 6 + 30 = 36.
  EXPECT_EQ(RecordLength(1), 44);
  EXPECT_EQ(FieldOffset(1, 3), 36);
  EXPECT_EQ(FieldWidth(1, 2), 30);
  EXPECT_EQ(FieldType(2, 2), '2');
  EXPECT_EQ(Show(FieldName(3, 2)), "N_LINE");
  EXPECT_EQ(FieldNumber(3, "REF"), 3);
  EXPECT_EQ(FieldNumber(3, "ref"), kNoField);

  EXPECT_EQ(KeyCount(1), 2);
  KeyDef k = KeyParts(1, 2);
  ASSERT_EQ(k.partCount, 2);
  // KeyLineOf wrote start 7 (1-based); the stored start is 0-based, so 6.
  EXPECT_EQ(k.parts[0].start, 6);
  EXPECT_EQ(k.parts[0].length, 30);
  EXPECT_EQ(KeyLength(1, 2, 1), 30);
  // All parts together: NOMBRE's 30 plus CODIGO's 6 give 36, while part 1 alone is 30.
  EXPECT_EQ(KeyLength(1, 2, kAllParts), 36);
  // File 2 lies between keyed files: it gets the default key, through field 1.
  EXPECT_EQ(KeyCount(2), 1);
  // The default key of file 2 runs from the start through REF, its first field, so 8 bytes.
  EXPECT_EQ(KeyParts(2, 1).parts[0].length, 8);
  EXPECT_EQ(KeyCount(3), 1);
  // File 3 has one key line, so asking for its second key gives an empty definition rather than an
  // error.
  EXPECT_EQ(KeyParts(3, 2).partCount, 0);
  EXPECT_EQ(KeyCount(kCurrentFileKeys), 0);   // no current file yet
}

TEST_F(DictionaryTest, DefaultKeysAfterTheLastKeyedFile) {
  // Ends with a field line: every file after the last keyed one gets the
  // default key, the N_LINE key where there is such a field.
  ASSERT_EQ(Load(Lines({
                FileLineOf(1, "\\data", "A"), FieldLineOf(1, 4, 'A', "X"),
                KeyLineOf(1, {{1, 4}}),
                FileLineOf(2, "\\data", "B"), FieldLineOf(2, 5, 'C', "DOC"),
                FieldLineOf(2, 3, 'N', "N_LINE"), FieldLineOf(2, 9, 'A', "T"),
                FileLineOf(3, "\\data", "C"), FieldLineOf(3, 2, 'A', "Y"),
            })),
            kOk);
  // A file with its own key line keeps just that key and gets no default on top.
  EXPECT_EQ(KeyCount(1), 1);
  EXPECT_EQ(KeyCount(2), 1);
  // DOC's 5 plus N_LINE's 3 give 8.
  EXPECT_EQ(KeyParts(2, 1).parts[0].length, 8);   // start through N_LINE
  EXPECT_EQ(KeyCount(3), 1);
  // File 3 has no N_LINE, so its default key covers field Y alone, 2 bytes.
  EXPECT_EQ(KeyParts(3, 1).parts[0].length, 2);

  // Ends with a key line: the files after it get none.
  ASSERT_EQ(Load(Lines({
                FileLineOf(1, "\\data", "A"), FieldLineOf(1, 4, 'A', "X"),
                FileLineOf(2, "\\data", "B"), FieldLineOf(2, 4, 'A', "X"),
                KeyLineOf(1, {{1, 4}}),
            })),
            kOk);
  // Here the key line comes after file 2's fields, so file 2 is not between keyed files and gets
  // no key.
  EXPECT_EQ(KeyCount(1), 1);
  EXPECT_EQ(KeyCount(2), 0);
}

TEST_F(DictionaryTest, RelationsJoinAndAreFound) {
  // RelLineOf adds 60 to the file number, so these lines read "63:..." and "61:..."; the two
  // entries of file 3 must come back joined by ":".
  ASSERT_EQ(Load(SampleDicc(), Lines({RelLineOf(3, "1R1K1=PEDIDO{3}"), RelLineOf(3, "2R2K1:REF{3}"),
                                      RelLineOf(1, "3R1K1='CODIGO{1}'")})),
            kOk);
  EXPECT_EQ(Show(RelationText(3)), "1R1K1=PEDIDO{3}:2R2K1:REF{3}");
  EXPECT_EQ(RelationKey(3, 1, 1), 1);
  EXPECT_EQ(RelationKey(3, 2, 2), 1);
  EXPECT_EQ(RelationKey(3, 2, 1), 0);
  EXPECT_EQ(Show(RelationExpression(3, 1, 1)), "PEDIDO{3}");
  EXPECT_EQ(Show(RelationExpression(3, 2, 2)), "REF{3}");
  // The quotes around CODIGO{1} in the relation line are not part of the expression returned.
  EXPECT_EQ(Show(RelationExpression(1, 3, 1)), "CODIGO{1}");
  // File 1 has one relation entry, so asking for its second key's expression gives empty text.
  EXPECT_EQ(Show(RelationExpression(1, 3, 2)), "");
}

TEST_F(DictionaryTest, MissingRelationsAreNoError) {
  ASSERT_EQ(Load(SampleDicc()), kOk);
  // No TSREL.DAT was written, and a missing relation file still loads with empty relation text.
  EXPECT_EQ(Show(RelationText(1)), "");
}

TEST_F(DictionaryTest, LoadFailures) {
  // Neither folder in the comma-separated list holds the file, and the incident text names the
  // file with the whole list.
  EXPECT_EQ(LoadDictionary("\\data,\\other", "TS", "\\My Documents"), kErrFileNotFound);
  EXPECT_EQ(IncidentText().str(), "TSDICC.DAT[\\data,\\other]");
  EXPECT_EQ(LoadDictionary("\\data", "T", "\\My Documents"), kErrLoadStr);

  // A field line before any file line has no file to belong to.
  EXPECT_EQ(Load(Lines({FieldLineOf(1, 4, 'A', "X")})), kErrFileOutBound);
  // A "62:" relation line inside the dictionary names file 2 when only file 1 exists.
  EXPECT_EQ(Load(Lines({FileLineOf(1, "\\data", "A"), FieldLineOf(1, 4, 'A', "X"),
                        RelLineOf(2, "1R1K1=X{2}")})),
            kErrBadFileNumber);
  EXPECT_EQ(Load(Lines({FileLineOf(1, "\\data", "A")}), Lines({RelLineOf(5, "1R1K1=X{2}")})),
            kErrBadFileNumber);

  std::vector<std::string> many;
  // Numbers run 1..29, then 30, then 1 again for i = 31, so the limit counts file lines, not
  // distinct numbers.
  for (int i = 1; i <= 31; i++) many.push_back(FileLineOf(i % 30 == 0 ? 30 : i % 30, "\\data", "F" + std::to_string(i)));
  EXPECT_EQ(Load(Lines(many)), kErrFileOutBound);
  // The 30 files read before the 31st line stay loaded after the failure.
  EXPECT_EQ(FileCount(), 30);
}

TEST_F(DictionaryTest, OddLinesAreReadWithinTheirBounds) {
  ASSERT_EQ(Load(Lines({
                FileLineOf(1, "\\data", "A"),
                FieldLineOf(1, 4, 'A', "X"),
                "01",                     // too short for a field line
                "01       00",
                "01*",                    // a file line with nothing after the star
                "31",                     // key lines with no groups, or cut short
                "31<",
                "31<00010",
                "61",                     // a relation line without ":"
                "9",
            })),
            kOk);
  // "01*" still counts as a file line, giving a second file with an empty name.
  ASSERT_EQ(FileCount(), 2);
  EXPECT_EQ(Show(FileName(2)), "");
  // "01" and "01       00" are too short to add a field to file 1.
  EXPECT_EQ(FieldCount(1), 1);
  // Each of "31", "31<" and "31<00010" adds a key to file 1.
  EXPECT_EQ(KeyCount(1), 3);
  EXPECT_EQ(KeyParts(1, 1).partCount, 1);   // without "<" the group starts at column 0
  // With no "<", the digits "31" are read as the 1-based start, giving 0-based 30.
  EXPECT_EQ(KeyParts(1, 1).parts[0].start, 30);
  EXPECT_EQ(Show(KeyFromRecord(1, 1, "abcd")), "");   // a part past the record gives nothing
  EXPECT_EQ(KeyParts(1, 3).partCount, 1);
  // "0001" gives start 1, 0-based 0, and the length digits, cut to "0", give 0.
  EXPECT_EQ(KeyParts(1, 3).parts[0].start, 0);
  EXPECT_EQ(KeyParts(1, 3).parts[0].length, 0);
}

TEST_F(DictionaryTest, OverlongLineIsReportedNotSkippedOver) {
  std::string dicc = Lines({FileLineOf(1, "\\data", "A"), FieldLineOf(1, 4, 'A', std::string(600, 'X')),
                            FileLineOf(2, "\\data", "B")});
  // The 600-character name makes the load fail instead of going on to file B.
  EXPECT_EQ(Load(dicc), kErrStringTooLong);
  EXPECT_NE(IncidentText().str().find("TSDICC.DAT"), std::string::npos);
}

TEST_F(DictionaryTest, IncludesAnotherDictionary) {
  WriteHost("data/XXDICC.DAT", Lines({FileLineOf(1, "\\data", "SHARED"), FieldLineOf(1, 4, 'A', "ID"),
                                      KeyLineOf(1, {{1, 4}})}));
  // The "$" folder with name XXINCLUDE pulls in XXDICC.DAT's files ahead of this dictionary's own,
  // so OWN becomes file 2.
  ASSERT_EQ(Load(Lines({FileLineOf(1, "$", "XXINCLUDE"), FileLineOf(2, "\\data", "OWN"),
                        FieldLineOf(2, 6, 'A', "ID"), KeyLineOf(2, {{1, 3}})})),
            kOk);
  ASSERT_EQ(FileCount(), 2);
  EXPECT_EQ(Show(FileName(1)), "shared");
  EXPECT_EQ(Show(FileName(2)), "own");
  EXPECT_EQ(KeyCount(1), 1);
  EXPECT_EQ(KeyParts(2, 1).parts[0].length, 3);

  // A dictionary that includes itself stops instead of recursing for ever.
  WriteHost("data/YYDICC.DAT", Lines({FileLineOf(1, "$", "YY")}));
  // YYDICC.DAT includes itself; the load returns kErrLoadStr.
  EXPECT_EQ(LoadDictionary("\\data", "YY", "\\My Documents"), kErrLoadStr);
}

TEST_F(DictionaryTest, NamesKeepTheirCaseWithAuxStatBit8) {
  SysVarSet(kSysAuxStat, 8);
  ASSERT_EQ(Load(SampleDicc()), kOk);
  EXPECT_EQ(Show(FileName(1)), "CLIENTES");
  EXPECT_EQ(FileNumber("CLIENTES"), 1);
  // With bit 8 set, the lookup also becomes case-sensitive.
  EXPECT_EQ(FileNumber("clientes"), 0);
}

TEST_F(DictionaryTest, FileNumbersAndNames) {
  ASSERT_EQ(Load(SampleDicc()), kOk);
  EXPECT_EQ(FileNumber("LINEAS"), 3);
  // Numeric text is taken as a file number, and 257 is out of range, so 0.
  EXPECT_EQ(FileNumber("2"), 2);
  EXPECT_EQ(FileNumber("257"), 0);
  EXPECT_EQ(FileNumber("nada"), 0);
  EXPECT_EQ(FileNumber(""), 0);
  EXPECT_EQ(SetCurrentFile(2), 2);
  // An out-of-range number leaves the current file at 2 and returns it.
  EXPECT_EQ(SetCurrentFile(9), 2);
  EXPECT_EQ(FileNumber(""), 2);
  // An out-of-range file is answered with the current file.
  EXPECT_EQ(CheckFile(7), 2);
  EXPECT_EQ(Show(FileNameList()), "clientes,articulos,lineas");
  EXPECT_EQ(CheckFileField(1, 3), kOk);
  EXPECT_EQ(CheckFileField(1, kNoField), kOk);
  // Field 0 is refused, but kNoField (shown as 65535 in the incident) passes for a valid file.
  EXPECT_EQ(CheckFileField(1, 0), kErrDataOutBound);
  EXPECT_EQ(CheckFileField(4, kNoField), kErrDataOutBound);
  EXPECT_NE(IncidentText().str().find("(File:4, Field:65535)"), std::string::npos);
}

TEST_F(DictionaryTest, FieldReferences) {
  ASSERT_EQ(Load(SampleDicc()), kOk);
  SetCurrentFile(3);
  const struct {
    const char* text;
    uint16_t status;
    uint8_t file;
    uint16_t field;
  } cases[] = {
      {"NOMBRE{CLIENTES}", 0, 1, 2},
      {"NOMBRE{1}", 0, 1, 2},
      {"2{1}", 0, 1, 2},          // a number where no field has that name
      {"REF{}", 0, 3, 3},         // the current file
      {"{2}", 0, 2, 0},           // the whole record
      {"{}", 0, 3, 0},
      {"4{1}", kErrSyntax, 0, 0},   // beyond the field count
      {"NADA{1}", kErrSyntax, 0, 0},
      {"NOMBRE", kErrSyntax, 0, 0},
      {"NOMBRE{1}X", kErrSyntax, 0, 0},
      {"NOMBRE{0}", kErrFileOutBound, 0, 0},
      {"NOMBRE{9}", kErrFileOutBound, 0, 0},
      {"NOMBRE{NADA}", kErrFileOutBound, 0, 0},
  };
  for (const auto& c : cases) {
    FieldDef f = ParseFieldRef(StrOf(c.text));
    EXPECT_EQ(f.status, c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(f.file, c.file) << c.text;
      EXPECT_EQ(f.number, c.field) << c.text;
    }
  }
  FieldDef whole = ParseFieldRef("{2}");
  EXPECT_EQ(whole.type, 'N');
  // A whole-record reference reads as a number 17 wide.
  EXPECT_EQ(whole.width, 17);
  ParseFieldRef("NADA{1}");
  EXPECT_NE(IncidentText().str().find("Field:NADA{1}"), std::string::npos);
  EXPECT_EQ(Show(FieldRefText(1, 2)), "NOMBRE{1}");
  EXPECT_EQ(Show(FieldRefText(0, 0)), "{}");
}

TEST_F(DictionaryTest, PhysicalNames) {
  ASSERT_EQ(Load(SampleDicc()), kOk);
  const struct {
    uint8_t file;
    uint8_t kind;
    const char* want;
  } cases[] = {
      {1, kPathName, "clientes"},
      {1, kPathData, "\\data\\clientes.FD"},
      {1, kPathIndex, "\\data\\clientes.DIR"},
      {1, kPathNdx, "\\data\\clientes.NDX"},
      {1, kPathTmp, "\\data\\clientes.TMP"},
      {1, kPathTxt | kPathLower, "\\data\\clientes.txt"},
      {3, kPathData, "\\data\\lineas.FD"},   // folder already ends in a backslash
      {2, kPathData, "\\My Documents\\articulos.FD"},
  };
  // File 3's folder already ends in a backslash and gets no second one; file 2's empty folder
  // takes the default passed to Load.
  for (const auto& c : cases) EXPECT_EQ(Show(FilePath(c.file, c.kind)), c.want) << int(c.kind);
  SysVarSet(kSysCompat, 2);
  // Compat mode 2 gives the index the .NDX extension.
  EXPECT_EQ(Show(FilePath(1, kPathIndex)), "\\data\\clientes.NDX");
  EXPECT_EQ(Show(FilePath(9, kPathData)), "<err 161>");
  StrSlice a = FilePath(1, kPathTemp);
  StrSlice b = FilePath(1, kPathTemp);
  // Each temporary path call gives a new name.
  EXPECT_NE(Show(a), Show(b));
}

TEST_F(DictionaryTest, KeyValuesAndKeyFields) {
  ASSERT_EQ(Load(SampleDicc()), kOk);
  std::string rec = "000042Ana Lopez                     20240131";
  ASSERT_EQ(rec.size(), 44u);
  // Key 2 puts NOMBRE's 30 bytes before CODIGO's 6 bytes.
  EXPECT_EQ(Show(KeyFromRecord(1, 2, StrOf(rec))), "Ana Lopez                     000042");
  // The text is shorter than the 6-byte key, and the key is cut to the 4 bytes there, without
  // padding.
  EXPECT_EQ(Show(KeyFromRecord(1, 1, "0001")), "0001");   // cut short, never past the text
  KeyFieldList kf = KeyFields(1, 2);
  ASSERT_EQ(kf.err, kOk);
  ASSERT_EQ(kf.count, 2);
  EXPECT_EQ(kf.fields[0], 2);
  // Fields are listed in key-part order, NOMBRE before CODIGO.
  EXPECT_EQ(kf.fields[1], 1);
  KeyFieldList lines = KeyFields(3, 1);
  // Column 10 is 0-based 9; PEDIDO covers 0–5 and N_LINE covers 6–8, so 9 falls in REF.
  EXPECT_EQ(lines.fields[1], 3);   // part at column 10 lies in REF
}

}  // namespace
}  // namespace gestor
