// DynStrings: the persistent texts of the engine, kept in 39 numbered groups
// inside one memory block (owner 1).
//
// Block layout, in this order:
//   39 x u16   group counts
//   2048 x u16 slot lengths (group 0's slots first, then group 1's, ...)
//   61361 B    text data, back to back in slot order, no separators
// The text of (group g, index i) is slot number count(0..g-1) + i; its bytes
// start after the lengths of every earlier slot. A view returned by DynGet
// or DynLast stays valid until the next change to any group.
//
// Groups 30..36 are stacks (taken from the end), 37 and 38 queues (taken from
// the front). The block lives from DynInit to DynDone.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint16_t kDynGroups = 39;
inline constexpr uint16_t kDynSlots = 2048;
inline constexpr uint32_t kDynBlockSize = 65535;
inline constexpr uint32_t kDynDataSize = kDynBlockSize - 2 * (kDynGroups + kDynSlots);

// The groups and slots: every number used anywhere is named here once, with
// what it holds and who fills and empties it.
inline constexpr uint16_t kDynEnv = 0;            // environment slots (env_slots.h): set at start-up
                                                  //   by AppInit and the folders, read by all
inline constexpr uint16_t kDynTables1 = 1;        // 1..4: mask and format tables, file structures
inline constexpr uint16_t kDynMenuActions = 5;    // actions of open menu windows' items: the menu
                                                  //   window pushes them, closing it drops them
inline constexpr uint16_t kDynFileStruct = 6;     // file-structure tables (dictionary)
inline constexpr uint16_t kDynDataFiles = 7;      // data-file tables and relational-update slots:
                                                  //   RelupLoad fills, RelupUnload empties
inline constexpr uint16_t kDynProcTables = 8;     // procedure and report tables
inline constexpr uint16_t kDynMessages = 9;       // messages (slots below)
inline constexpr uint16_t kDynSlotAcceptCondition = 1;   // group 9: the last Accept's condition
inline constexpr uint16_t kDynSlotLangTexts = 2;  //   group 9: loaded language texts (LangLoad)
inline constexpr uint16_t kDynSlotPdfPicture = 3; //   group 9: the picture of the document a data
                                                  //   process prints (its run sets and empties it);
                                                  //   a PDF device draws it on the first page
inline constexpr uint16_t kDynSlotAcceptName = 6;        // group 9: the last Accept's name
inline constexpr uint16_t kDynSlotAcceptValues = 7;      // group 9: the last Accept's values
inline constexpr uint16_t kDynSlotAuxPrefixes = 8;       // group 9: the prefixes _AUX selects
inline constexpr uint16_t kDynSlotIncidents = 9;  //   group 9: incidents text (IncidentAdd/Clear)
inline constexpr uint16_t kDynSlotLogFile = 10;   //   group 9: the log file's name, when set
inline constexpr uint16_t kDynVarNames = 12;      // variable name lists: the variable store
inline constexpr uint16_t kDynVarValues = 13;     // text variable values: the variable store
inline constexpr uint16_t kDynFirstStack = 30;    // 30..36 are stacks
inline constexpr uint16_t kDynReturnValue = 30;   // a value handed back: a procedure's return
                                                  //   value (EXEC$ pops it), a field's captured text
inline constexpr uint16_t kDynDefParams = 31;     // current definition parameter texts: the screen
                                                  //   loader, process windows and dialogs push and pop
inline constexpr uint16_t kDynScreenStack = 32;   // Accept definitions being asked and field-edit
                                                  //   regions: pushed and popped by their owners
inline constexpr uint16_t kDynPendingField = 34;  // pending field commands: screen loader pushes,
                                                  //   field editing pops
inline constexpr uint16_t kDynCallParams = 35;    // evaluated arguments of a function or command
                                                  //   call: the evaluator pushes, handlers pop
inline constexpr uint16_t kDynFirstQueue = 37;    // 37, 38 are queues
inline constexpr uint16_t kDynFileLines = 37;     // lines of a text file read line by line: the
                                                  //   readers (sections, language, menus) drain it
inline constexpr uint16_t kDynLabels = 38;        // collected label texts: the screen loader queues,
                                                  //   the field controls take them
inline constexpr uint16_t kDynAllStacks = 39;     // DynCount: total of groups 30..38

// A parameter text made of this one character stands for an empty parameter.
inline constexpr char kDynEmptyParam = 27;

// Allocates the block with every group empty. 0; 145 when no block can be had.
ErrCode DynInit();
// Frees the block. Safe to call twice.
void DynDone();

// View of the stored text; empty for an index at or beyond the count. An
// impossible group or slot gives empty and notes 159 for DynStrings.
StrSlice DynGet(uint16_t group, uint16_t index);
// The last text (for queues the first); empty for an empty group.
StrSlice DynLast(uint16_t group);
// Stores `text` at `index`, first extending the group with empty texts up to
// it. `text` may be a view into the block itself. 0; the code of an error
// slice; 159 when slots or bytes run out (noted as 156 for STRINGASSIGN) or
// the slot is impossible. A failure changes nothing.
ErrCode DynSet(uint16_t group, uint16_t index, StrSlice text);
// Removes the slot; later texts move up one index. 0 also when there is no
// such text; 159 for an impossible group.
ErrCode DynDelete(uint16_t group, uint16_t index);
ErrCode DynPush(uint16_t group, StrSlice text);
// Deletes the last text (queues: the first). 0 for an empty group.
ErrCode DynPop(uint16_t group);
// Pushes a copy of DynLast on StrStack, deletes it and gives the copy.
StrSlice DynPopCopy(uint16_t group);
// Pops until the group holds at most `n` texts.
ErrCode DynTruncate(uint16_t group, uint16_t n);
// DynPopCopy on the call parameter group; kDynEmptyParam alone gives "".
StrSlice DynPopParam();
// A number that changes whenever the texts of `group` change (set, delete,
// DynInit, DynDone) and never comes back, so that a reader can keep what it
// derived from a group and know when to derive it again.
// REQUIRES: group < kDynGroups.
uint32_t DynGeneration(uint16_t group);
// The count of a group; kDynAllStacks gives the total of groups 30..38.
uint16_t DynCount(uint16_t group);

}  // namespace gestor
