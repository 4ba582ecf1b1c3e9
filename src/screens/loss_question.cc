// The loss question, and its answer when there is no more input.
#include "screens/loss_question.h"

#include <cstdio>
#include <string>

#include "data/dictionary.h"
#include "platform/display.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"

namespace gestor {

bool LossConfirmed(uint8_t file) {
  StackFrame frame;
  if (DisplayIdlePresses() == 0) return MsgAsk(Msg("0018"), StrSlice()) == 1;
  const std::string name = FileName(file).str();
  std::fprintf(stderr, "gestor: %s: no quedan teclas; se descartan los cambios sin grabar de %s\n",
               Msg("0018").str().c_str(), name.c_str());
  return true;
}

}  // namespace gestor
