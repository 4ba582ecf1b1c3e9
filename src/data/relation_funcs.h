// The built-in functions of the expression language that front the walks
// and relations of the data layer: FN#FLEN (records of a data file, or the
// size of a disk file) and FILEREL (a relation follow, or the service of
// hook entry 3 when one is registered for it).
//
// RelationFuncsInit registers the handlers in the function table; call it
// after FuncTableInit. No state of its own.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Hook entry of the relation service FILEREL may hand its work to.
inline constexpr uint8_t kHookRelation = 3;
// Its signature: the arguments of FollowRelation; gives a status or an
// ErrCode.
using RelationService = uint16_t (*)(uint8_t file, uint8_t toFile, uint16_t relation,
                                     uint16_t flags, StrSlice expression);

// FN#FLEN: the records of the data file named `name` (on key 1, no bound or
// condition), or, when no data file has that name, the file's size in
// bytes.
uint32_t FileLengthOf(StrSlice name);
// FILEREL: the options adjusted by the last key, then the hook-3 service or
// FollowRelation with flag 1 added.
uint16_t FileRelationCall(uint8_t file, uint8_t toFile, uint16_t relation, uint16_t options,
                          StrSlice rest);

void RelationFuncsInit();

}  // namespace gestor
