// The engine's runtime, device root and dictionary for one benchmark pass.
#include "engine_session.h"

#include <fstream>

#include "bench.h"
#include "data/data.h"
#include "data/dictionary.h"
#include "platform/files.h"
#include "record_set.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "runtime/str_stack.h"

namespace gestor::bench {

EngineSession::EngineSession(const std::string& root) {
  FreshFolder(root + "/data");
  std::ofstream(root + "/data/BNDICC.DAT", std::ios::binary) << Dictionary();
  FilesInit(root.c_str());
  StackSizeSet(kStackEntries);
  Check(RuntimeInit() == kOk, "RuntimeInit");
  ErrNote(2, 0, 0, 0);
  DataInit();
  Check(LoadDictionary("\\data", "BN", "\\My Documents") == kOk, "LoadDictionary");
  Check(RecordLength(kRecs) == kRecordLength, "record length " + std::to_string(kRecordLength));
}

EngineSession::~EngineSession() {
  Check(DataDone() == kOk, "DataDone");
  RuntimeDone();
  FilesDone();
}

}  // namespace gestor::bench
