// Record action words: the words that move through or change records
// ("TOP", "NXT", "SVE", ...) and the 16-bit action codes they stand for.
// Data files, sorted lists and the maintenance windows read them alike.
#pragma once

#include <cstdint>

#include "runtime/str_slice.h"

namespace gestor {

// Record action codes (position in kActionWords gives the entry).
inline constexpr StrSlice kActionWords =
    "NEW,TOP,PRV,RLD,NXT,BOT,FND,SVE,INS,DEL,LST,NLS,BLS,IMP,MDE,DDE,PRN,TSL";
inline constexpr uint16_t kActNew = 0x0F01;
inline constexpr uint16_t kActTop = 0x0F24;
inline constexpr uint16_t kActPrevious = 0x0F16;
inline constexpr uint16_t kActReload = 0x0000;
inline constexpr uint16_t kActNext = 0x0F12;
inline constexpr uint16_t kActBottom = 0x0F20;
inline constexpr uint16_t kActFind = 0x0040;
inline constexpr uint16_t kActSave = 0x0F00;
inline constexpr uint16_t kActInsert = 0x0D00;
inline constexpr uint16_t kActDelete = 0x0642;
inline constexpr uint16_t kActNone = 0x00FF;
// Bits of a code.
inline constexpr uint16_t kActClear = 1;
inline constexpr uint16_t kActReadBefore = 2;
inline constexpr uint16_t kActDirection = 0x34;

// Action code of a word (upper-cased, NEXT/PREVIOUS/BOTTOM accepted);
// 0xFFFF for an unknown word.
uint16_t RecordActionCode(StrSlice word);

}  // namespace gestor
