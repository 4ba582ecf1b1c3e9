// The system variables: the integer ones by slot (_AUXSTAT, _PRECIS,
// _BYEAR ...) and the text ones by TextVar slot, read and set without the
// name lookup of the variable store, which creates them at start-up.
// Before that an integer one reads 0 and setting it does nothing.
#pragma once

#include <cstdint>

#include "expr/fixed_num.h"
#include "runtime/str_slice.h"

namespace gestor {

// LocalLists list of the integer variables' values, 2 bytes each; the
// system variables take its first kSysIntCount slots.
inline constexpr uint16_t kListIntValues = 7;

// Integer system variables by slot.
enum SysVar : uint16_t {
  kSysAuxStat = 0,
  kSysRelRes = 1,
  kSysCurFil = 2,
  kSysCurEdFld = 3,
  kSysDevHig = 4,
  kSysDevWid = 5,
  kSysDevLin = 6,
  kSysDevPos = 7,
  kSysDevPag = 8,
  kSysCurRow = 9,
  kSysStat = 10,
  kSysLastKey = 11,
  kSysSgn = 12,
  kSysUpStat = 13,
  kSysIer = 14,
  kSysSysCompat = 15,
  kSysSqlStk = 16,
  kSysCount = 17,
  kSysHCount = 18,
  kSysAdmStat = 19,
  kSysCompat = 20,
  kSysScrStat = 21,
  kSysLMax = 22,
  kSysLNum = 23,
  kSysLLst = 24,
  kSysHNum = 25,
  kSysSafe = 26,
  kSysLb = 27,
  kSysAux = 28,
  kSysKeyMap = 29,
  kSysSerial = 30,
  kSysTrace = 31,
  kSysPrecis = 32,
  kSysBYear = 33,
  kSysBkYear = 34,
  kSysDx = 35,
  kSysInHnd = 36,
  kSysOutHnd = 37,
  kSysDate = 38,
  kSysDocSt = 39,
  kSysWMaxRow = 40,
  kSysUser01 = 41,
  kSysUser02 = 42,
  kSysUser03 = 43,
  kSysIntCount = 44,
};

// Text system variables by TextVar slot.
enum SysText : uint16_t {
  kSysTextAcum = 0,    // _ACUM$
  kSysTextAcumX = 1,   // _ACUMX$: names of the accumulators of _#
  kSysTextLText = 2,   // _LTEXT$
  kSysTextCount = 3,
};

// System variables by slot.
int16_t SysVarGet(uint16_t slot);
// The decimals every number of the language carries (_PRECIS), and their
// scale, 10^_PRECIS.
inline int Precis() { return SysVarGet(kSysPrecis); }
inline int64_t PrecisScale() { return Pow10(Precis()); }
void SysVarSet(uint16_t slot, int32_t value);
bool SysVarTest(uint16_t slot, uint16_t bits);
bool SysVarSetBits(uint16_t slot, uint16_t bits, bool on);
// Text system variable by TextVar slot (a view into DynStrings).
StrSlice SysTextGet(uint16_t slot);

}  // namespace gestor
