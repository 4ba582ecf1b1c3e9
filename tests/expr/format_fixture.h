// Fixture for the format tests: a clean runtime plus helpers that set the
// language texts and the system variables the formats read.
#pragma once

#include <string>

#include "expr_fixture.h"
#include "runtime/dyn_strings.h"

namespace gestor {

inline const std::string kSpanishNumbers = ",.'0123456789,-D',' NS','  ,NO,SI'";
inline const std::string kSpanishDates =
    "'Enero,Febrero,Marzo,Abril,Mayo,Junio,Julio,Agosto,Septiembre,Octubre,Noviembre,"
    "Diciembre','[D] de [M] de [Y]'";
inline const std::string kEnglishNumbers = ".,'0123456789.-D',' NY','  ,NO,YES'";
inline const std::string kEnglishDates =
    "'January,February,March,April,May,June,July,August,September,October,November,"
    "December','[M] [D], [Y]'";

class FormatTest : public ExprTest {
 protected:
  // Environment slot 0 as start-up builds it, and the language code.
  void Language(const std::string& numbers, const std::string& dates, const char* code) {
    std::string env = numbers + std::string(1, '\0') + dates + std::string(1, '\0') + " ";
    ASSERT_EQ(DynSet(kDynEnv, 0, StrOf(env)), kOk);
    ASSERT_EQ(DynSet(kDynEnv, 4, StrOf(std::string(code))), kOk);
  }
  void Spanish() { Language(kSpanishNumbers, kSpanishDates, "ES"); }
  void English() { Language(kEnglishNumbers, kEnglishDates, "EN"); }

  // Format cases read the results the operations push; drop them before the
  // balance check, which is about evaluation, not about these direct calls.
  void TearDown() override {
    StackRelease(0);
    ExprTest::TearDown();
  }
};

}  // namespace gestor
