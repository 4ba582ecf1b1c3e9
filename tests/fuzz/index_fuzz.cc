// Fuzz target: a data file and its index as found on disk (the data bytes
// and the index bytes cut at the first NUL byte): opened, walked by every
// key, a record inserted and deleted, closed.
#include "data/data.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/record_buffer.h"
#include "base/record_actions.h"
#include "fuzz/fuzz_engine.h"
#include "data/data_steps.h"

namespace {

// One file of 16-byte records with two keys.
constexpr char kDictionary[] =
    "01*\\app*01ARTS\r\n"
    "01       006 CCODE\r\n"
    "01       010 ANAME\r\n"
    "31<0001006\r\n"
    "31<0007010\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gestor;
  const fuzz::TwoParts parts = fuzz::SplitAtNul(fuzz::InputText(data, size, size));
  fuzz::WriteAppFile("FZDICC.DAT", kDictionary);
  fuzz::WriteAppFile("ARTS.FD", parts.first);
  fuzz::WriteAppFile("ARTS.DIR", parts.second);
  fuzz::Session session(kDataStepTable, kStepData);
  if (!session.ok() || LoadDictionary("\\app", "FZ", "\\app") != kOk) return 0;
  if (FileOpen(1, 1) != kOk) return 0;
  for (uint16_t key = 1; key <= 2; key++) {
    SelectKey(1, key);
    uint16_t st = FileMove(1, kActTop);
    for (int steps = 0; st == kStatusFound && steps < 1000; steps++) st = FileMove(1, kActNext);
  }
  (void)FileMove(1, kActNew);
  (void)SetField(1, 1, "ZZZZZZ");
  if (FileInsert(1) == kOk) (void)FileDelete(1, 0);
  (void)FileClose(1);
  return 0;
}
