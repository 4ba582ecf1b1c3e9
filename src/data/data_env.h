// Small helpers over the neighbour services the data subsystem reports and
// names files through: the incidents text, assertions, existence of a file
// and temporary names. No state.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Assertion report with a tag when `condition` is 0; gives the condition.
int DataAssert(int condition, StrSlice tag);

// True when the file or folder exists.
bool DataPathExists(StrSlice path);

// A fresh temporary file name at the device root, pushed.
StrSlice DataTempName();

}  // namespace gestor
