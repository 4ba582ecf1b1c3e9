// Local versions of the neighbour services used by the data subsystem.
#include "data/data_env.h"

#include "platform/files.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"
#include "base/folders.h"

namespace gestor {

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
