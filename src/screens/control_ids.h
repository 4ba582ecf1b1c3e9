// Identifiers of the child controls of screen windows: one per field, the
// toolbar's buttons, the "Ok" button, the index button and the two status
// boxes. Keys and buttons are told apart from fields by these ranges.
#pragma once

#include <cstdint>

namespace gestor {

inline constexpr uint16_t kFieldIdBase = 1999;   // field n has identifier 1999 + n
inline constexpr uint16_t kFieldIdFirst = kFieldIdBase + 1;
inline constexpr uint16_t kFieldIdLimit = 3000;   // field identifiers stay below
// A control identifier that belongs to a field.
constexpr bool IsFieldId(uint16_t id) { return id >= kFieldIdFirst && id < kFieldIdLimit; }

inline constexpr uint16_t kIdToolbarBase = 3000;   // + position in the record-action list
inline constexpr uint16_t kIdToolbarLast = 3020;
// A control identifier that belongs to a toolbar button.
constexpr bool IsToolbarId(uint16_t id) { return id >= kIdToolbarBase && id <= kIdToolbarLast; }
inline constexpr uint16_t kIdOkButton = 3100;
inline constexpr uint16_t kIdIndexButton = 3101;
inline constexpr uint16_t kIdStatusBox1 = 1480;
inline constexpr uint16_t kIdStatusBox2 = 1481;

}  // namespace gestor
