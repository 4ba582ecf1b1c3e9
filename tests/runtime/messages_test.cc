/*
 * Tests the message catalogue and the message-box layer. Built-in texts are looked up by
 * four-digit keys, and per-language files read from the current folder replace a range of those
 * keys. Also covered are filling "%s" places, language-suffixed file names, and boxes shown
 * through the kSvcMsgBox service. The fixture moves into a fresh temporary folder and registers
 * RecordBox, so each box call lands in g_boxes and is answered with g_answer. TearDown unregisters
 * it and restores the folder. A loaded language table is kept, so cases that try several files
 * call LangDone between them.
 */
#include "runtime/messages.h"
#include "runtime/services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "test_support.h"

namespace gestor {
namespace {

namespace fs = std::filesystem;

// One recorded call to the box service, holding the text, caption and style exactly as they were
// passed.
struct Box {
  std::string text, caption;
  uint32_t style;
};
// Every box shown through RecordBox, in call order. SetUp clears it, and the loop in
// BoxKindsStylesCaptionsAndAnswers also clears it per kind.
std::vector<Box> g_boxes;
// Button code RecordBox hands back, so a test sets it before a box to choose the user's answer.
// SetUp resets it to kIdOk.
int g_answer = kIdOk;

// Acts as the kSvcMsgBox service: it stores the slices as std::string copies in g_boxes and
// returns g_answer as the pressed button.
int RecordBox(StrSlice text, StrSlice caption, uint32_t style) {
  g_boxes.push_back(Box{text.str(), caption.str(), style});
  return g_answer;
}

// Binary mode keeps CR and LF bytes as written, so dumps and logs compare byte for byte.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each case runs in a fresh empty folder, which holds its language files.
class MessagesTest : public RuntimeTest {
 protected:
  // ASSERT_FALSE returns from SetUp when no folder was made, so the process never changes into an
  // empty path. Language files are looked up in the current folder, so every case starts with
  // none.
  void SetUp() override {
    RuntimeTest::SetUp();
    old_cwd_ = fs::current_path();
    dir_ = MakeTempDir("msg");
    ASSERT_FALSE(dir_.empty());
    fs::current_path(dir_);
    g_boxes.clear();
    g_answer = kIdOk;
    ServiceRegister<kSvcMsgBox>(RecordBox);
  }
  void TearDown() override {
    // Unregistering first keeps later tests from reaching RecordBox. The old folder is restored
    // before dir_ is removed, so the removed folder is not the current one.
    ServiceRegister<kSvcMsgBox>(nullptr);
    fs::current_path(old_cwd_);
    RemoveTempDir(dir_);
    RuntimeTest::TearDown();
  }
  void WriteFile(const std::string& name, const std::string& text) {
    // Binary mode writes "\r\n" unchanged, so the language-file reader sees real CR LF line ends.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  fs::path old_cwd_, dir_;
};

TEST_F(MessagesTest, BuiltInTextsByteForByte) {
  struct {
    const char* key;
    const char* text;
  } cases[] = {
      {"0001", "Error al inicializar la Memoria"},
      {"0008", "Precauci\xF3n "},
      {"0009", "Error "},
      {"0011", "Ss,Nn"},
      {"0014", "Solicitud de Informaci\xF3n"},
      {"0017", "Parametros incorrectos para campo de pantalla%s\r\n (%s)"},
      {"0019", ",.'0123456789,-D',' NS','  ,NO,SI'"},
      {"0025", "\xBF" "Anular Registro(s)?"},
      {"0033", "Recuerde sus Copias de Seguridad"},
      {"0039", "\xBF" "Continuar?"},
      {"0040", "\xBF" "Desea ver Incidencias?"},
      {"0088", "Selecci\xF3n de Fichero"},
      {"0089", "Relativa,Secuencial,Delimitada,Listado"},
      {"0110", "'Informes','\tCrear Nuevo,[$]','\tInformes,[$]%APNAME%report.ppn'"},
      {"0120", "'Ayuda','\tAyuda,Help','\tAcerca de,Help About'"},
      {"0130", "Salir,Imprimir,Grabar"},
  };
  // With no language file, a bare key returns the built-in text exactly, including the trailing
  // blank of 0008 and the embedded %s, CR LF and quotes.
  for (const auto& c : cases) EXPECT_EQ(Show(Msg(StrOf(c.key))), c.text) << c.key;
}

TEST_F(MessagesTest, EveryCatalogueNumberIsFound) {
  // Numbers without a built-in text; every other one up to 0134 has one
  // (a quote left open in an entry would hide the entries after it).
  const std::vector<int> missing = {69, 78, 79, 102, 103, 104, 105, 106, 107, 108, 109,
                                    122, 123, 124, 125, 126, 127, 128, 129};
  // Each key is four zero-padded digits; five bytes leave room for the NUL. The per-iteration
  // StackFrame releases the key slice before the next number.
  for (int n = 1; n <= 134; n++) {
    StackFrame f;
    char key[5];
    std::snprintf(key, sizeof key, "%04d", n);
    const bool absent = std::find(missing.begin(), missing.end(), n) != missing.end();
    // MsgBuiltIn gives an empty slice exactly for the numbers in missing, and a text for every
    // other number from 1 to 134.
    EXPECT_EQ(MsgBuiltIn(StrOf(key)).len == 0, absent) << key;
  }
  // Entry 0111 comes after quoted menu lists, so finding its start shows that those quotes are
  // closed.
  EXPECT_EQ(Show(Msg("0111")).substr(0, 33), "'Transacciones','\tExportaciones',");
}

// MsgFill replaces only "%s" with the next value and turns "%%" into "%". Once the values run out,
// "%s" becomes empty. The result is cut at max bytes: "%s%s" with abc and def and max 4 gives
// "abcd".
TEST_F(MessagesTest, FillReplacesOnlyTheTextPlaces) {
  struct Case {
    const char* format;
    std::vector<StrSlice> values;
    uint16_t max;
    std::string out;
  };
  const Case cases[] = {
      {"%s y %s", {"a", "b"}, 100, "a y b"},
      {"%s, %s y %s", {"a"}, 100, "a,  y "},          // values run out: empty
      {"100%% %d %n %x%s", {"ok"}, 100, "100% %d %n %xok"},   // nothing else is a directive
      {"%s%s", {"abc", "def"}, 4, "abcd"},
      {"fin %", {}, 100, "fin %"},
  };
  for (const Case& c : cases) {
    StackFrame f;
    StrSlice out;
    // MsgFill takes a braced list, so the switch builds one of the case's size.
    switch (c.values.size()) {
      case 0: out = MsgFill(StrOf(c.format), {}, c.max); break;
      case 1: out = MsgFill(StrOf(c.format), {c.values[0]}, c.max); break;
      default: out = MsgFill(StrOf(c.format), {c.values[0], c.values[1]}, c.max); break;
    }
    EXPECT_EQ(Show(out), c.out) << c.format;
  }
}

// With no language file, the text after the key is preferred to the built-in one (0031), and it is
// also used for a key without a built-in entry (0999). Key 0000 gives empty whatever follows.
TEST_F(MessagesTest, CallerDefaultsAndWholeKeys) {
  EXPECT_EQ(Show(Msg("0069")), "");
  EXPECT_EQ(Show(Msg("0000 Hola")), "");
  EXPECT_EQ(Show(Msg("0999 Hola")), "Hola");
  EXPECT_EQ(Show(Msg("0031 Mine")), "Mine");   // no language file: the caller's text
  EXPECT_EQ(Show(Msg("")), "");
  // "12" is not a four-digit key, so it never matches the digits inside 0112.
  EXPECT_EQ(Show(MsgBuiltIn("12")), "");   // digits inside 0112 are not a key
}

// The file has lines of "NNNN text". ";" lines and blank lines are skipped, and "\n" becomes CR
// LF. The table spans the file's first to last key, 0001 to 0005 here. Keys in a gap are stored
// empty. A line whose key is not above the previous one (0004 after 0005) is dropped. Keys outside
// the span fall back to the caller's text or the built-ins.
TEST_F(MessagesTest, LanguageFileReplacesItsRange) {
  // No language code is set here, yet the EN file is read, so EN is the code used by default in
  // this fixture.
  WriteFile("VK_LANG_EN.MSJ",
            "; English texts\r\n0001 One\r\n0002 Two\\nLines\r\n\r\n0005 Five\r\n0004 late\r\n");
  EXPECT_EQ(Show(Msg("0001")), "One");
  EXPECT_EQ(Show(Msg("0002")), "Two\r\nLines");
  EXPECT_EQ(Show(Msg("0003")), "");      // gaps are stored empty
  EXPECT_EQ(Show(Msg("0004")), "");      // a line out of order is not taken
  EXPECT_EQ(Show(Msg("0005 Cinco")), "Five");
  EXPECT_EQ(Show(Msg("0008")), "Precauci\xF3n ");   // outside the file's range
  EXPECT_EQ(Show(Msg("0006 Mine")), "Mine");
  // The table is loaded once: a later file changes nothing.
  WriteFile("VK_LANG_EN.MSJ", "0001 Uno\n");
  EXPECT_EQ(Show(Msg("0001")), "One");
}

TEST_F(MessagesTest, LanguageCodeChoosesTheFile) {
  WriteFile("VK_LANG_EN.MSJ", "0001 One\n");
  WriteFile("VK_LANG_FR.MSJ", "0001 Un\n");
  // Setting slot 4 of kDynEnv to "FR" makes Msg read VK_LANG_FR.MSJ instead of the EN file.
  ASSERT_EQ(DynSet(kDynEnv, 4, "FR"), kOk);
  EXPECT_EQ(Show(Msg("0001")), "Un");
}

TEST_F(MessagesTest, UnusableFilesLeaveTheBuiltIns) {
  ASSERT_EQ(DynSet(kDynEnv, 4, "DE"), kOk);
  WriteFile("VK_LANG_EN.MSJ", "0001 One\n");   // not the current language
  EXPECT_EQ(Show(Msg("0001")), "Error al inicializar la Memoria");
  // LangDone drops the loaded table, so the next Msg reads the current language file again.
  LangDone();
  std::string big;
  // Each line "0001 x\n" is 7 bytes, so big holds 256 lines.
  for (int i = 1; i <= 256; i++) big += "0001 x\n";
  WriteFile("VK_LANG_DE.MSJ", big);            // 256 lines: too long
  EXPECT_EQ(Show(Msg("0001")), "Error al inicializar la Memoria");
  LangDone();
  WriteFile("VK_LANG_DE.MSJ", "");             // no lines
  EXPECT_EQ(Show(Msg("0001")), "Error al inicializar la Memoria");
  LangDone();
  // Erasing the last 7 bytes leaves 255 lines, which is accepted; repeated key 0001 keeps its
  // first line, "x".
  big.erase(big.size() - 7);                   // 255 lines are fine
  WriteFile("VK_LANG_DE.MSJ", big);
  EXPECT_EQ(Show(Msg("0001")), "x");
}

// The code is inserted as "_" plus two letters before the first dot after the last backslash, or
// appended when there is no dot. In these cases 1 gives en, 2 gives es and 3 gives fr, while 0 and
// 9 leave the name unchanged.
TEST_F(MessagesTest, LangFileName) {
  struct {
    const char* name;
    uint16_t lang;
    const char* want;
  } cases[] = {
      {"index.html", 2, "index_es.html"},   {"page.htm.txt", 2, "page_es.htm.txt"},
      {"index.html", 0, "index.html"},      {"readme", 1, "readme_en"},
      {"a.b\\c.txt", 3, "a.b\\c_fr.txt"},   {"x.htm", 9, "x.htm"},
  };
  for (const auto& c : cases) {
    StackFrame f;
    EXPECT_EQ(Show(LangFileName(StrOf(c.name), c.lang)), c.want) << c.name;
  }
  ASSERT_EQ(DynSet(kDynEnv, 4, "DE"), kOk);
  // kLangCurrent uses the code set in kDynEnv, so "DE" gives "_de".
  EXPECT_EQ(Show(LangFileName("help.htm", kLangCurrent)), "help_de.htm");
}

// The kind chooses the style passed to the service and, for an empty caption, a default caption.
// The table lists the expected pair for kinds 0 to 6.
TEST_F(MessagesTest, BoxKindsStylesCaptionsAndAnswers) {
  struct {
    int kind;
    uint32_t style;
    const char* caption;
  } kinds[] = {
      {0, 64, "Solicitud de Informaci\xF3n"}, {1, 48, "Mensaje Informativo"},
      {2, 65, "Solicitud de Informaci\xF3n"}, {3, 16, "Alerta de Mensaje Fatal"},
      {4, 21, "Mensaje Informativo"},          {5, 68, "Solicitud de Informaci\xF3n"},
      {6, 67, "Solicitud de Informaci\xF3n"},
  };
  for (const auto& k : kinds) {
    g_boxes.clear();
    // g_answer is still kIdOk from SetUp, so every kind answers 'S'.
    EXPECT_EQ(MsgBox("hola", "", k.kind), 'S');
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].style, k.style) << k.kind;
    EXPECT_EQ(g_boxes[0].caption, k.caption) << k.kind;
    EXPECT_EQ(g_boxes[0].text, "hola");
  }
  // Answers map to letters: OK, Retry and Yes give 'S', No gives 'N', and Cancel, Abort and Ignore
  // give 3.
  struct {
    int answer, letter;
  } answers[] = {{kIdOk, 'S'}, {kIdRetry, 'S'}, {kIdYes, 'S'}, {kIdNo, 'N'},
                 {kIdCancel, 3}, {kIdAbort, 3},  {kIdIgnore, 3}};
  for (const auto& a : answers) {
    g_answer = a.answer;
    EXPECT_EQ(MsgBox("t", "Mi titulo", kMsgYesNoCancel), a.letter) << a.answer;
  }
  // A nonempty caption is passed to the service in place of the default.
  EXPECT_EQ(g_boxes.back().caption, "Mi titulo");
  g_answer = kIdYes;
  // MsgAsk returns 1 for Yes and 0 for No, and shows style 68, the same as kind 5.
  EXPECT_EQ(MsgAsk("seguro?", ""), 1);
  EXPECT_EQ(g_boxes.back().style, 68u);
  g_answer = kIdNo;
  EXPECT_EQ(MsgAsk("seguro?", ""), 0);
}

// With no service registered, MsgBox uses the default driver, which answers with the first button.
// When GESTOR_SCREEN names a file, the driver writes each box there as caption, then text (CR LF
// becoming a newline), then a "----" line, re-encoded as UTF-8.
TEST_F(MessagesTest, DefaultDriverAnswersFirstButtonAndDumps) {
  ServiceRegister<kSvcMsgBox>(nullptr);
  const fs::path dump = dir_ / "screen.txt";
  setenv("GESTOR_SCREEN", dump.c_str(), 1);
  EXPECT_EQ(MsgBox("Precauci\xF3n\r\nseguir", "T\xEDtulo", kMsgYesNo), 'S');
  EXPECT_EQ(MsgBox("x", "c", kMsgRetry), 'S');
  EXPECT_EQ(MsgBox("x", "c", kMsgOkCancel), 'S');
  // Unset before the dump is read, so later tests write no dump.
  unsetenv("GESTOR_SCREEN");
  EXPECT_EQ(ReadFile(dump),
            "T\xC3\xADtulo\nPrecauci\xC3\xB3n\nseguir\n----\nc\nx\n----\nc\nx\n----\n");
  // For abort/retry/ignore buttons the first button is Abort, so the driver returns kIdAbort.
  EXPECT_EQ(MsgBoxDefaultDriver("x", "c", kMbAbortRetryIgnore), kIdAbort);
}

// AssertFail returns its condition. Nonzero shows and logs nothing. Zero shows the message with
// caption "Assertion Fail" and style 16, and appends a record to assertions.log in the current
// folder.
TEST_F(MessagesTest, AssertFailShowsAndLogs) {
  EXPECT_EQ(AssertFail(1, "fine"), 1);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_FALSE(fs::exists(dir_ / "assertions.log"));
  EXPECT_EQ(AssertFail(0, "roto"), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "Assertion Fail");
  EXPECT_EQ(g_boxes[0].style, 16u);
  EXPECT_EQ(g_boxes[0].text, "roto");
  const std::string log = ReadFile(dir_ / "assertions.log");
  // rfind with position 0 can only match at the start, so this checks that the log begins with the
  // star line and " Date:".
  EXPECT_EQ(log.rfind("*****************************\r\n Date:", 0), 0u) << log;
  EXPECT_NE(log.find(" - User:0\r\nroto\r\n**********************\r\n\r\n"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace gestor
