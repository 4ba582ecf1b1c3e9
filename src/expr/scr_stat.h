// The bits of the system variable _SCRSTAT, the screen status the loader,
// the window manager, field editing, record maintenance and the relations
// read and set. Every user names a bit from here.
#pragma once

#include <cstdint>

namespace gestor {

// Set by the caller of a screen load, cleared by it.
inline constexpr uint16_t kScrCollectLabels = 1;   // labels to group 38, not shown
inline constexpr uint16_t kScrFileOptional = 2;    // a missing screen file is no error
inline constexpr uint16_t kScrBindByName = 4;      // bind fields to main-file fields by name
// A run started by the RUN option: its windows open offset from the corner;
// data processes keep it across their passes.
inline constexpr uint16_t kScrRunOption = 8;
// Focus movement wrapped around the line block of a document.
inline constexpr uint16_t kScrWrapped = 16;
// A Page Up / Page Down in a field recomputes its dependents, and a related
// file is browsed in that direction.
inline constexpr uint16_t kScrBrowse = 64;
// Bits a screen load clears before it reads the others.
inline constexpr uint16_t kScrLoadCleared = 8 | 16 | 32 | 64 | 128;
// Set when a maintenance window's screen is loaded: Escape never asks about
// losing changes in it.
inline constexpr uint16_t kScrNoLossQuestion = 0x8000;

}  // namespace gestor
