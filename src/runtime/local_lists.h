// LocalLists: 24 growable arrays of fixed-size items for numbers and records
// that must persist. Each list lives in one memory block (owner 15) holding
// its items; the header of 24 list entries is a block of its own.
//
// A list is created by its first LocalSet, with that call's item size, and
// freed when its last item is removed. Item addresses stay valid until the
// list grows past its end or an item before them is removed.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"

namespace gestor {

inline constexpr uint16_t kLocalLists = 24;

// Known lists.
inline constexpr uint16_t kListFiles = 0;        // 0..3: dictionary files, fields, keys, key parts
inline constexpr uint16_t kListFields = 1;
inline constexpr uint16_t kListKeys = 2;
inline constexpr uint16_t kListKeyParts = 3;
inline constexpr uint16_t kListScreenDefs = 4;
inline constexpr uint16_t kListScreens = 5;      // screen instances
inline constexpr uint16_t kListVarArrays = 6;    // array descriptors
inline constexpr uint16_t kListVarInts = 7;      // 16-bit integers, system variables first
inline constexpr uint16_t kListVarNums = 8;      // 32-bit numbers
inline constexpr uint16_t kListProcs = 10;       // compiled procedures
inline constexpr uint16_t kListDocLines = 11;    // document line tables
inline constexpr uint16_t kListMaintFirst = 12;  // 12..23: maintenance window references

// Creates the header with every list absent. 0; 145 when no block can be had.
ErrCode LocalInit();
// Frees every list, then the header. Safe to call twice.
void LocalFree();

// Copies `size` bytes of `item` (null: zeros) to `index`, creating the list
// or growing it to exactly index + 1 items (new items zero-filled). Gives the
// stored item, or null when `size` differs from the list's item size, the
// list number is above 23 or memory runs out (the list is then unchanged).
void* LocalSet(uint16_t list, uint16_t index, const void* item, uint16_t size);
// The item, or null when the list is absent or index >= count.
void* LocalGet(uint16_t list, uint16_t index);
// Removes the item, moving later ones down; the list is freed when its count
// reaches 0. 0, or 176 when there is no such item.
ErrCode LocalRemove(uint16_t list, uint16_t index);

inline constexpr int kLocalCountItems = 0;
inline constexpr int kLocalItemSize = 1;
// The count (what 0) or the item size (what 1); 0 for an absent list.
uint16_t LocalCount(uint16_t list, int what);

}  // namespace gestor
