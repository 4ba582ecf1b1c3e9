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

// Uses the prefix "BN" and stops the run when the loaded file's record length differs from the one
// record_set.h expects.
EngineSession::EngineSession(const std::string& root) {
  Start(root, "BN", Dictionary());
  Check(RecordLength(kRecs) == kRecordLength, "record length " + std::to_string(kRecordLength));
}

EngineSession::EngineSession(const std::string& root, const std::string& prefix, const std::string& dictionary) {
  Start(root, prefix, dictionary);
}

// The dictionary is written before FilesInit, and the stack is sized before RuntimeInit;
// LoadDictionary comes last, inside a frame, once the runtime and data layer are up.
void EngineSession::Start(const std::string& root, const std::string& prefix, const std::string& dictionary) {
  FreshFolder(root + "/data");
  std::ofstream(root + "/data/" + prefix + "DICC.DAT", std::ios::binary) << dictionary;
  FilesInit(root.c_str());
  StackSizeSet(kStackEntries);
  Check(RuntimeInit() == kOk, "RuntimeInit");
  ErrNote(2, 0, 0, 0);
  DataInit();
  StackFrame frame;
  Check(LoadDictionary("\\data", StrOf(prefix), "\\My Documents") == kOk, "LoadDictionary");
}

// Undoes Start in reverse order: data files, then runtime, then the platform's files.
EngineSession::~EngineSession() {
  Check(DataDone() == kOk, "DataDone");
  RuntimeDone();
  FilesDone();
}

}  // namespace gestor::bench
