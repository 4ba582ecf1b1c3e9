// The program's main routine, start-up and shutdown, and the action
// dispatcher that menus, buttons and the RUN option start work through.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

int AppMain(int argc, char** argv);

}  // namespace gestor
