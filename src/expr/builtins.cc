// The expression layer's built-in libraries.
#include "expr/builtins.h"

#include "expr/builtin_args.h"

namespace gestor {

void BuiltinsInit() {
  BuiltinsListsOpen();
  BuiltinsNumbersOpen();
  BuiltinsDatesOpen();
  BuiltinsTextOpen();
  BuiltinsFilesOpen();
}

}  // namespace gestor
