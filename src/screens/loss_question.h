// The loss question (message 0018): asked before edits that were not saved
// are thrown away.
//
// When the display has no more input (a headless key script that ran out, a
// terminal that hung up) nobody is there to answer, and answering No would
// keep the window open for ever. The automatic Escapes then answer Yes:
// the edits go, so that nothing half-typed is stored, and standard error
// says so, naming the data file whose record was being edited.
#pragma once

#include <cstdint>

namespace gestor {

// True when the edits of `file`'s record may be thrown away.
bool LossConfirmed(uint8_t file);

}  // namespace gestor
