// The data built-ins of the expression language (FILELEN, FILEFIND,
// FILEREL, FILELOCATE, FIELDS, KEY, IER): registered into the function table
// by DataInit, after the expression layer's own built-ins.
#pragma once

namespace gestor {

// REQUIRES: the function table is initialised (FuncTableInit).
void DataBuiltinsOpen();

}  // namespace gestor
