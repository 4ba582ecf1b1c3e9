// The expression language's calls into services of modules that are not
// connected yet. Each function names the operation it stands for and does
// the least that keeps the caller's behaviour right; connecting the real
// operation replaces the call and deletes the stand-in.
#pragma once

#include "runtime/str_slice.h"

namespace gestor::link {

// NumberInputClean (text) of the field formats: the typed number with "."
// as decimal point, read with the built-in locale (decimal point ".",
// numeric characters "0123456789.-D").
StrSlice NumberInputClean(StrSlice text);

}  // namespace gestor::link
