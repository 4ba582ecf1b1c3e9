// The services the data subsystem takes from its neighbours, gathered in one
// place: system words, the incidents text, assertions, host paths and
// temporary names. Each function is a narrow seam over the owning module;
// the system words are still kept here until the variable store serves them.
//
// State lives from DataEnvInit to DataEnvDone (called by DataInit/DataDone).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Slots of the system words read here.
inline constexpr uint16_t kSysAuxStat = 0;   // bit 8: names kept as written
inline constexpr uint16_t kSysCurFil = 2;    // current data file
inline constexpr uint16_t kSysUpStat = 13;   // bit 2: temporary mode
inline constexpr uint16_t kSysCompat = 20;   // bit 2: index named NAME.NDX

void DataEnvInit();
void DataEnvDone();

// System word by slot (seam: SysVarGet/SysVarSet of the variable store).
int32_t DataSysGet(uint16_t slot);
void DataSysSet(uint16_t slot, int32_t value);

// Appends (append 1) or sets (append 0) the incidents text; gives `code`
// .
ErrCode DataIncident(ErrCode code, StrSlice text, int append);
// A copy of the incidents text.
std::string DataIncidentText();

// Notes `code` for `module` as the pending error and appends `text` to the
// incidents text; gives `code`.
ErrCode DataFail(uint16_t module, ErrCode code, StrSlice text);

// Assertion with a tag when `condition` is 0 (seam: AssertFail); gives the
// condition.
int DataAssert(int condition, StrSlice tag);

bool DataPathExists(StrSlice path);

// A fresh temporary file name at the device root, pushed.
StrSlice DataTempName();

}  // namespace gestor
