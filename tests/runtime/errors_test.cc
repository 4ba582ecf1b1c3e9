/*
 * Exercises error names, the pending-error note, the incident text and the error box. RecordBox
 * takes the place of the message-box service and stores each box's text, caption and style, so
 * ErrBox can be checked without a screen. Codes below 128 are not kept as pending, and they are
 * reported and shown as their text alone.
 */
#include "runtime/errors.h"
#include "runtime/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/messages.h"
#include "runtime/str_stack.h"
#include "test_support.h"

namespace gestor {
namespace {

struct Box {
  std::string text, caption;
  uint32_t style;
};
std::vector<Box> g_boxes;

// Returns kIdOk, as if the user had pressed OK on every box.
int RecordBox(StrSlice text, StrSlice caption, uint32_t style) {
  g_boxes.push_back(Box{text.str(), caption.str(), style});
  return kIdOk;
}

class ErrorsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_boxes.clear();
    ServiceRegister<kSvcMsgBox>(RecordBox);
  }
  // Unregistering keeps later suites from pushing into g_boxes.
  void TearDown() override {
    ServiceRegister<kSvcMsgBox>(nullptr);
    RuntimeTest::TearDown();
  }
};

TEST_F(ErrorsTest, NamesByCode) {
  struct {
    ErrCode code;
    const char* name;
  } cases[] = {
      {122, "Cancelado por el usuario"}, {132, "Ejecuci\xF3n de Procedimiento"},
      {145, "OUTOFMEMORY"},              {159, "STROUTBOUND"},
      {163, "de Datos"},                 {164, "Fichero no encontrado"},
      {181, "Variable ScreenField"},     {183, "Datos Existentes"},
      {185, "Soporte Grafico Insuficiente"},
      {121, "Indefinido"},               {182, "Indefinido"},
      {186, "Indefinido"},               {0, "Indefinido"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(ErrName(c.code)), c.name) << c.code;
  EXPECT_EQ(Show(ModuleName(kModDataFile)), "DataFile");
  EXPECT_EQ(Show(ModuleName(kModHtmlScan)), "HtmlScan");
}

TEST_F(ErrorsTest, FirstRealErrorWins) {
  ErrNote(1, 5, 125, 0);   // below 128: not stored
  EXPECT_EQ(ErrPending().code, 0);
  // ErrNote returns its last argument unchanged. The first stored code, 159 from module 14, then
  // stays through the later notes.
  EXPECT_EQ(ErrNote(1, 14, 159, 7), 7);
  ErrNote(1, 3, 160, 0);
  EXPECT_EQ(ErrPending().code, 159);
  EXPECT_EQ(ErrPending().module, 14);
  ErrNote(0, 3, 160, 0);
  EXPECT_EQ(ErrPending().code, 159);
  ErrPendingClear();
  EXPECT_EQ(ErrPending().code, 0);
  EXPECT_EQ(ErrPending().module, 0);
}

TEST_F(ErrorsTest, IncidentsSetAndAppend) {
  // IncidentAdd returns the code it is given. A last argument of 1 appends after a CR LF, while 0
  // replaces the whole text.
  EXPECT_EQ(IncidentAdd(kErrFileNotFound, "A.DAT", 1), kErrFileNotFound);
  EXPECT_EQ(Show(IncidentText()), "A.DAT");
  EXPECT_EQ(IncidentAdd(kOk, "B.DAT", 1), kOk);
  EXPECT_EQ(Show(IncidentText()), "A.DAT\r\nB.DAT");
  EXPECT_EQ(IncidentAdd(kOk, "C", 0), kOk);
  EXPECT_EQ(Show(IncidentText()), "C");
  IncidentClear();
  EXPECT_EQ(Show(IncidentText()), "");
}

TEST_F(ErrorsTest, LongIncidentsAreCutAtLineBreaks) {
  std::string text;
  for (int i = 0; i < 11; i++) {
    if (i != 0) text += "\r\n";
    text += std::string(98, static_cast<char>('a' + i));
  }
  // Eleven lines of 98 letters with ten CR LF pairs make 11 * 98 + 10 * 2 = 1098 bytes.
  ASSERT_EQ(text.size(), 1098u);
  EXPECT_EQ(IncidentAdd(kOk, StrOf(text), 0), kOk);
  EXPECT_EQ(IncidentAdd(kOk, "new", 1), kOk);
  const std::string got = Show(IncidentText());
  // Lines are dropped from the end until at most 1024 bytes remain.
  const std::string kept = text.substr(0, 10 * 100 - 2);
  EXPECT_EQ(got, kept + "\r\nnew");
  // A long text without line breaks cannot be cut.
  const std::string one(1500, 'x');
  EXPECT_EQ(IncidentAdd(kOk, StrOf(one), 0), kOk);
  EXPECT_EQ(IncidentAdd(kOk, "y", 1), kOk);
  // The 1500 bytes are kept whole, and "\r\n" and "y" are still added, making 1503.
  EXPECT_EQ(IncidentText().len, 1503);
}

TEST_F(ErrorsTest, ErrTextByRange) {
  EXPECT_EQ(Show(ErrText(0)), "Proceso Completado Satisfactoriamente");
  EXPECT_EQ(Show(ErrText(5)), "Precauci\xF3n ");
  EXPECT_EQ(Show(ErrText(121)), "Indefinido");
  EXPECT_EQ(Show(ErrText(126)), "Datos incorrectos");
  // Once an incident text is set, 121 and 126 read it instead of their own text, while 145 keeps
  // its name. kErrNothing reads the text of the pending error.
  EXPECT_EQ(IncidentAdd(kOk, "detalle", 0), kOk);
  EXPECT_EQ(Show(ErrText(121)), "detalle");
  EXPECT_EQ(Show(ErrText(126)), "detalle");
  EXPECT_EQ(Show(ErrText(145)), "OUTOFMEMORY");
  EXPECT_EQ(Show(ErrText(kErrNothing)), "Indefinido");   // nothing pending
  ErrNote(1, kModStreams, kErrRead, 0);
  EXPECT_EQ(Show(ErrText(kErrNothing)), "de Lectura");
}

TEST_F(ErrorsTest, ReportNamesModuleAndIncidents) {
  ErrNote(1, kModDataFile, kErrFileNotFound, 0);
  EXPECT_EQ(IncidentAdd(kErrFileNotFound, "CLIENTES.DAT", 0), kErrFileNotFound);
  // The report joins "Error", the code's name, the module name in parentheses and the incident
  // text. kErrNothing takes the pending code, and with nothing pending and no incident only the
  // name remains.
  EXPECT_EQ(Show(ErrReport(kErrFileNotFound)),
            "Error Fichero no encontrado(DataFile): CLIENTES.DAT");
  EXPECT_EQ(Show(ErrReport(kErrNothing)),
            "Error Fichero no encontrado(DataFile): CLIENTES.DAT");
  EXPECT_EQ(Show(ErrReport(5)), "Precauci\xF3n ");   // below 128: the text alone
  ErrPendingClear();
  IncidentClear();
  EXPECT_EQ(Show(ErrReport(kErrSyntax)), "Error SINTAXERROR");
}

TEST_F(ErrorsTest, ErrBoxShowsAndClearsIncidents) {
  ErrNote(1, kModDataFile, kErrFileNotFound, 0);
  EXPECT_EQ(IncidentAdd(kErrFileNotFound, "X.DAT", 0), kErrFileNotFound);
  // An error code gets the fatal caption and the error icon, and the incident text is cleared
  // after it is shown. A code below 128 gets the informative caption and the exclamation icon.
  ErrBox(kErrFileNotFound);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Error Fichero no encontrado(DataFile): X.DAT");
  EXPECT_EQ(g_boxes[0].caption, "Alerta de Mensaje Fatal");
  EXPECT_EQ(g_boxes[0].style, kMbOk | kMbIconError);
  EXPECT_EQ(Show(IncidentText()), "");
  ErrBox(5);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[1].text, "Precauci\xF3n ");
  EXPECT_EQ(g_boxes[1].caption, "Mensaje Informativo");
  EXPECT_EQ(g_boxes[1].style, kMbOk | kMbIconExclamation);
}

}  // namespace
}  // namespace gestor
