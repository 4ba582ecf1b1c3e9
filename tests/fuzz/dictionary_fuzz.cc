// Fuzz target: the data dictionary and its relations (NAME DICC and REL
// files, cut at the first NUL byte), then every file it declares opened.
#include "data/data.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "fuzz/fuzz_engine.h"
#include "data/data_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gestor;
  const fuzz::TwoParts parts = fuzz::SplitAtNul(fuzz::InputText(data, size, size));
  fuzz::WriteAppFile("FZDICC.DAT", parts.first);
  fuzz::WriteAppFile("FZREL.DAT", parts.second);
  fuzz::Session session(kDataStepTable, kStepData);
  if (!session.ok()) return 0;
  if (LoadDictionary("\\app", "FZ", "\\app") != kOk) return 0;
  for (uint8_t file = 1; file <= FileCount() && file <= 8; file++) {
    if (FileOpen(file, 1) == kOk) (void)FileClose(file);
  }
  return 0;
}
