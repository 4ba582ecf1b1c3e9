// Lifecycle of the data subsystem: the seams, the stream table, the
// dictionary, the record buffers, the file control blocks and the indexes,
// built in that order and freed in the reverse one (open files are closed
// first, so their indexes are written back). DataInit also offers the field
// references NAME{FILE} to the expression evaluator.
#pragma once

namespace gestor {

void DataInit();
void DataDone();

}  // namespace gestor
