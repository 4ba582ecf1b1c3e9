// The procedure executor: runs compiled procedures statement by statement,
// with jumps, blocks, the GOSUB return stack, calls with arguments and local
// variables, the return value for EXEC$, the statement trace "PrcLog.txt",
// and command statements handed to a registered command handler.
//
// Runs nest (CALL and EXEC$ inside a running procedure start a new ProcRun);
// a procedure loaded for a call is unloaded when the call ends. The module's
// state (the command handlers and the argument base of the running call)
// is set up by ProcInit.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Run flags.
inline constexpr uint16_t kRunLocal = 1;    // local variables; clean up what the run left open
inline constexpr uint16_t kRunReturn = 2;   // leave the last value in DynStrings group 30

inline constexpr uint16_t kCommandHandlers = 16;
inline constexpr uint16_t kCommandMaxArgs = 16;
inline constexpr uint16_t kTraceProcs = 8;   // _TRACE bit: statement trace
inline constexpr StrSlice kTraceFile = "PrcLog.txt";

// A handler of command statements: the opcode (19..53), the argument count,
// per argument its kind (0 number, 1 text), its rounded integer value (0 for
// a text) and its text (numbers written at _PRECIS decimals).
using CommandHandler = ErrCode (*)(uint16_t opcode, uint16_t argc, const uint16_t* kinds,
                                   const int16_t* ints, const StrSlice* texts);

// Clears the command handlers and registers the runner in hook entry 1.
void ProcInit();
// Lets go of the prepared forms kept with the procedures' statements.
void ProcDone();
// Stores a handler in entry `n` (0..15; null empties it); gives the old one.
CommandHandler CommandHandlerSet(uint16_t n, CommandHandler handler);

// Runs the DEF_FN entry `entry` of `file`, or the file from its top when the
// entry is empty, or the entry among the loaded procedures when the file is
// empty. 0 or the run's ErrCode.
ErrCode ProcRun(StrSlice entry, StrSlice file, uint16_t flags);
// Runs the procedure in `slot` of list 10 from its start.
ErrCode ProcExec(uint16_t slot, uint16_t flags);
// The CALL statement: "entry,file[,scope] (arg;arg...)".
ErrCode ProcCall(StrSlice text);

// The external program and document viewer service, which this system does
// not have: notes "ProcessChild" and gives 148.
ErrCode ProcessChild(StrSlice command);

}  // namespace gestor
