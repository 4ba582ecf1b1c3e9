// The usage text printed for "gestor --help" (also "-?" and "/?"): the
// options, the environment variables and the exit codes.
#pragma once

namespace gestor {

// The whole text, lines ending in "\n".
const char* UsageText();

}  // namespace gestor
