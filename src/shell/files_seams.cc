// Stand-in for the date formats (see the header).
#include "shell/files_seams.h"

#include "platform/files.h"
#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"

namespace gestor::fseam {

StrSlice DateTodayForm2() {
  const LocalStamp t = LocalNow();
  const bool day_first = ListPos("ES,FR,IT", StrOr(DynGet(kDynEnv, 4), "ES"), ',') != 0;
  return StrFormat(16, "%02d-%02d-%04d", day_first ? t.day : t.month, day_first ? t.month : t.day,
                   t.year);
}

}  // namespace gestor::fseam
