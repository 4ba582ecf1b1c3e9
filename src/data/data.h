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
#include "runtime/str_slice.h"

namespace gestor {

void DataInit();
// Closes every open file first; the first failure to put a file on disk.
ErrCode DataDone();

// Loads the application's dictionary (DictionaryLoad) anew: files open under
// the old description are closed first, so their indexes are written back,
// and every file starts closed. The first close failure, else the load's
// result.
ErrCode LoadDictionary(StrSlice folderList, StrSlice prefix, StrSlice defaultFolder);

}  // namespace gestor
