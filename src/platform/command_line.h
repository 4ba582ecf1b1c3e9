// The program's command line as the platform's 16-bit text: the program's
// path followed by its arguments, each quoted when it holds a blank (an
// option's value rather than the whole option; an argument that carries its
// own quotes as written).
#pragma once

#include <string>

namespace gestor {

// UTF-8 arguments are decoded; characters outside Latin-1 become '?', and
// bytes that are not valid UTF-8 are taken as Latin-1.
std::u16string PlatCommandLine(int argc, char** argv);

}  // namespace gestor
