// A screen opened by the RUN option in the real binary: typed values are
// stored in their fields, a computed field follows them, the fields'
// follow-up statements write what they hold to files, and Enter on the last
// editable field confirms the screen and ends the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

TEST(FieldsE2E, TypedFieldsComputeStoreAndConfirm) {
  GestorRun run;
  run.CopyApp("fields", "fields");
  // Without blanks: the action's words are then read as a comma list.
  RunResult r = run.Run({"/DPATH:'fields'", "/RUN:'AcceptRun,CALC,1,30,6,0,0,0'"},
                        "dump\n"
                        "type 3\nTab\n"
                        "type 4\nTab\n"
                        "dump\n"
                        "type hola\nEnter\n"
                        "dump\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_EQ(d.size(), 3u) << r.screen;

  // The screen with its labels and empty fields.
  for (const char* label : {"Cantidad:", "Precio:", "Nota:", "Total:"}) {
    EXPECT_TRUE(Has(d[0], label)) << label << "\n" << d[0];
  }
  EXPECT_FALSE(Has(d[0], "12")) << d[0];

  // The typed values stay in their fields and the total follows them.
  EXPECT_TRUE(Has(d[1], "|Cantidad:   3 ")) << d[1];
  EXPECT_TRUE(Has(d[1], "|Precio:      4 ")) << d[1];
  EXPECT_TRUE(Has(d[1], "|Total:        12 ")) << d[1];

  // Enter on the last editable field confirmed the screen: the window went
  // and with it the run.
  EXPECT_FALSE(Has(d[2], "Cantidad")) << d[2];

  // The follow-ups saw the stored values.
  EXPECT_EQ(run.ReadFile("total.txt"), "12");
  EXPECT_EQ(run.ReadFile("nota.txt"), "hola    ");   // the field's eight cells
}

TEST(FieldsE2E, AFailingAssignmentIsShownWithItsField) {
  // The total computed by an expression that fails, or by a procedure that
  // does not compile: the box names the field and what it ran, and after
  // it the field is still blank.
  struct Case {
    const char* assignment;
    const char* shown;
  } cases[] = {
      {"'a'*2", "('a'*2)"},
      {"EXEC$('CALC';'BAD.PRC')", "(EXEC$('CALC';'BAD.PRC'))"},
  };
  for (const Case& c : cases) {
    GestorRun run;
    run.CopyApp("fields", "fields");
    run.WriteFile("fields/CALC.PPN", std::string("01 FD$=\"_CANT#,_PRECIO#,_NOTA$,_TOTAL#\":ASSIGN$=\",,,") +
                                         c.assignment + "\":UPDFIELDS$=\"_TOTAL#,_TOTAL#,,\"\r\n");
    run.WriteFile("fields/BAD.PRC", "DEF_FN CALC\r\nX#=(1+\r\nEND\r\n");
    RunResult r = run.Run({"/DPATH:'fields'", "/RUN:'AcceptRun,CALC,1,30,6,0,0,0'"},
                          "type 3\nTab\ndump\nEnter\ndump\nEsc\n");
    EXPECT_EQ(r.exit_code, 0) << c.assignment << "\n" << r.screen;
    const std::vector<std::string> d = Dumps(r.screen);
    ASSERT_GE(d.size(), 2u) << c.assignment << "\n" << r.screen;
    EXPECT_TRUE(Has(d[0], "Parametros incorrectos para campo de pantalla4")) << d[0];
    EXPECT_TRUE(Has(d[0], c.shown)) << d[0];
    EXPECT_TRUE(Has(d[1], "|Cantidad:   3 ")) << d[1];
    EXPECT_TRUE(Has(d[1], "|Total:    ______ ")) << d[1];
    EXPECT_FALSE(Has(d[1], "Parametros")) << d[1];
  }
}


TEST(FieldsE2E, ScreenNamingAProcessWithoutItsServiceIsRefused) {
  GestorRun run;
  run.CopyApp("fields", "fields");
  // Screen 2 asks for process kind 5 (a document print), which nothing here
  // provides: the screen's window goes and the error names the parameter.
  run.WriteFile("fields/PROC.PPN", "02 FD$=\"_N#\":ACCEPT_PRC%=5\r\n");
  run.WriteFile("fields/PROC.PAN", " 0200101Numero:|\r\n 0210109000003N|\r\n");
  RunResult r = run.Run({"/DPATH:'fields'", "/RUN:'AcceptRun,PROC,2,30,6,0,0,0'"}, "dump\nEnter\ndump\n");
  EXPECT_EQ(r.exit_code, 163) << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 2u) << r.screen;
  EXPECT_TRUE(Has(d[0], "ACCEPT_PRC%")) << d[0];
  EXPECT_FALSE(Has(d[0], "Numero:")) << d[0];
  EXPECT_FALSE(Has(d[1], "Numero:")) << d[1];
}

}  // namespace
}  // namespace gestor::e2e
