// Lifecycle of the data subsystem: the dictionary, the record buffers, the
// file control blocks and the indexes, built in that order and freed in the
// reverse one (open files are closed first, so their indexes are written
// back). DataInit also offers the field references NAME{FILE} to the
// expression evaluator and registers the data built-ins.
//
// REQUIRES: the stream table, the variable store and the function table are
// up (see runtime/engine_steps.h for the order).
#pragma once

#include "runtime/err_codes.h"

namespace gestor {

void DataInit();
// Closes every open file first; the first failure to put a file on disk.
ErrCode DataDone();

}  // namespace gestor
