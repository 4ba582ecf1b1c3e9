// Fixture for the format tests: a clean runtime plus helpers that set the
// language texts and the system variables the formats read.
#pragma once

#include <string>

#include "runtime/dyn_strings.h"
#include "runtime/local_lists.h"
#include "test_support.h"

namespace gestor {

inline const std::string kSpanishNumbers = ",.'0123456789,-D',' NS','  ,NO,SI'";
inline const std::string kSpanishDates =
    "'Enero,Febrero,Marzo,Abril,Mayo,Junio,Julio,Agosto,Septiembre,Octubre,Noviembre,"
    "Diciembre','[D] de [M] de [Y]'";
inline const std::string kEnglishNumbers = ".,'0123456789.-D',' NY','  ,NO,YES'";
inline const std::string kEnglishDates =
    "'January,February,March,April,May,June,July,August,September,October,November,"
    "December','[M] [D], [Y]'";

class FormatTest : public RuntimeTest {
 protected:
  // Environment slot 0 as start-up builds it, and the language code.
  void Language(const std::string& numbers, const std::string& dates, const char* code) {
    std::string env = numbers + std::string(1, '\0') + dates + std::string(1, '\0') + " ";
    ASSERT_EQ(DynSet(kDynEnv, 0, StrOf(env)), kOk);
    ASSERT_EQ(DynSet(kDynEnv, 4, StrOf(std::string(code))), kOk);
  }
  void Spanish() { Language(kSpanishNumbers, kSpanishDates, "ES"); }
  void English() { Language(kEnglishNumbers, kEnglishDates, "EN"); }

  // Integer system variables by slot, with their start-up defaults below.
  void SysSet(uint16_t slot, int16_t value) {
    static const int16_t kDefaults[35] = {0, 0, 0, 0, 24, 80, 0, 0, 0, 0, 0, 4, 0, 1, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 1, 2, 2000, 80};
    for (uint16_t s = LocalCount(kListVarInts, kLocalCountItems); s < 35; s++) {
      ASSERT_NE(LocalSet(kListVarInts, s, &kDefaults[s], 2), nullptr);
    }
    ASSERT_NE(LocalSet(kListVarInts, slot, &value, 2), nullptr);
  }
};

}  // namespace gestor
