// Local versions of the neighbour services used by the data subsystem.
#include "data/data_env.h"

#include "platform/files.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"
#include "shell/folders.h"

namespace gestor {

ErrCode DataIncident(ErrCode code, StrSlice text, int append) { return IncidentAdd(code, text, append); }

std::string DataIncidentText() { return IncidentText().str(); }

ErrCode DataFail(uint16_t module, ErrCode code, StrSlice text) {
  ErrNote(1, module, code, 0);
  return DataIncident(code, text, 1);
}

int DataAssert(int condition, StrSlice tag) { return AssertFail(condition, tag); }

bool DataPathExists(StrSlice path) { return FileAttributes(path) != kAttrInvalid; }

StrSlice DataTempName() {
  StackFrame frame;
  for (;;) {   // fresh at the device root, where the name is used
    StrSlice name = StrConcat("\\", TempName(""));
    if (!name.ok() || !DataPathExists(name)) return frame.Return(name);
  }
}

}  // namespace gestor
