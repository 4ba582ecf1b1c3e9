#include "shell/app.h"

namespace gestor {

int AppMain(int, char**) { return 0; }

}  // namespace gestor
