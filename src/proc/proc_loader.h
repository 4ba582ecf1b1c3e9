// The procedure loader: reads a procedure file through the data folders,
// drops remarks, resolves labels, pairs block openers with their closers and
// builds one compiled Procedure, kept in LocalLists list 10 until unloaded.
//
// A Procedure's parts (return stack, statement records, entry starts, entry
// names, statement texts) live in one memory block (owner 7) that the item
// in list 10 points into; the item itself may move when the list grows, so
// runners hold a procedure by its slot, never by the item's address.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint16_t kOwnerProc = 7;
inline constexpr uint16_t kProcReturnDepth = 64;
inline constexpr uint16_t kProcMaxLabels = 128;
inline constexpr uint16_t kProcMaxEntries = 128;
inline constexpr uint16_t kProcMaxBlocks = 16;
inline constexpr uint16_t kProcNoSlot = 0xFFFF;

// Statement keywords; the opcode of a keyword is its 1-based position.
inline constexpr StrSlice kProcKeywords =
    "GOTO,GOSUB,CALL,RETURN,ENDIF,LOOP,LOOP_WHILE,LOOP_UNTIL,ELSE,IF,IF_TRUE,DO_WHILE,"
    "IF_FALSE,DO_UNTIL,DO,DEF_FN,LOCALVARS,END,ACCEPT,BOUNDS,COLOR,CONNECT,DEVICE,DLOCATE,"
    "DPRINT,ENDDEVICE,EXPORT,FILESELECT,IMPORT,KILL,LOADSTRUCT,LOCATE,MESSAGE,PRINT,SHELL,"
    "READ,REMOTE,REPORT,DOCPRINT,WAIT,WINMENU,WINOPEN,WINCLOSE,WINSELECT,WINPROG,RC_DELETE,"
    "RC_INSERT,RC_UPDATE,RC_WRITE,FILESTRUCT,FILESCAN,STATSTEPS,SYSTEM";

enum ProcOpcode : uint16_t {
  kOpExpr = 0,
  kOpGoto = 1,
  kOpGosub = 2,
  kOpCall = 3,
  kOpReturn = 4,
  kOpEndIf = 5,
  kOpLoop = 6,
  kOpLoopWhile = 7,
  kOpLoopUntil = 8,
  kOpElse = 9,
  kOpIf = 10,
  kOpIfTrue = 11,
  kOpDoWhile = 12,
  kOpIfFalse = 13,
  kOpDoUntil = 14,
  kOpDo = 15,
  kOpDefFn = 16,
  kOpLocalVars = 17,
  kOpEnd = 18,
  kOpFirstCommand = 19,
  kOpLastCommand = 53,
};

// One statement: its opcode and argument (the target for GOTO and GOSUB,
// the statement after the closer for an opener, the opener for a closer),
// and where its text starts in the texts.
struct ProcStatement {
  uint16_t opcode;
  uint16_t arg;
  uint16_t text;
};

struct Procedure {
  void* block = nullptr;               // owner 7; everything below points into it
  ProcStatement* statements = nullptr;
  uint16_t* return_stack = nullptr;    // kProcReturnDepth entries
  const char* texts = nullptr;         // statement texts, each ended by NUL
  uint16_t text_len = 0;
  uint16_t count = 0;                  // statements
  uint16_t start = 0;                  // where the next run begins
  uint16_t depth = 0;                  // return stack entries in use
  uint16_t entry_count = 0;            // DEF_FN lines
  const char* entry_names = nullptr;   // comma list, in file order
  uint16_t entry_names_len = 0;
  uint16_t* entry_starts = nullptr;    // one statement index per name of the list
  uint16_t entry_start_count = 0;      // entries of entry_starts
  uint16_t status = 0;                 // first error of the load or of a run
  uint16_t index = 0;                  // run state: the next statement
  uint16_t current = 0;                // run state: the statement being run
  uint32_t serial = 0;                 // this load's number; no later load has it
};

// Loads `name` (searched as given, then in each data folder) and appends its
// compiled form to list 10. 0 and the slot, 164 when the file cannot be
// read, or the compile error; a failure leaves nothing in list 10.
ErrCode ProcLoad(StrSlice name, uint16_t* slot);

// Compiles the lines of the line queue (DynStrings group 37) from index
// `first` to its end, consuming them, into `proc` (its block allocated
// here). `keywords` is the keyword list (comma-separated). 0 or the first
// error, recorded for EXEC_COMPILER with its text in the incidents.
// `source` names the file the lines came from in the checker's findings
// (runtime/findings.h); with a collector every label and block fault is
// reported, not only the first.
ErrCode ProcCompile(StrSlice keywords, uint16_t first, Procedure* proc, StrSlice source = StrSlice());

// Frees the procedure's block and removes its slot (later slots move down).
ErrCode ProcUnload(uint16_t slot);

// The procedure in `slot`, or null. The address is good until list 10
// changes.
Procedure* ProcAt(uint16_t slot);
uint16_t ProcCount();

// The text of statement i (a view into the block).
StrSlice ProcText(const Procedure& proc, uint16_t i);
// The statement index of the entry `name` (matched exactly), or kProcNoSlot.
uint16_t ProcEntryStart(const Procedure& proc, StrSlice name);

// Registers the procedure runner in hook entry 1 (defined by the executor).
void ProcRunnerRegister();

}  // namespace gestor
