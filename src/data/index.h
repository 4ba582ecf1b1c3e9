// Index files: for each key of a data file the list of its live record
// numbers in key order, plus a free list of deleted record numbers. The index
// is read whole when its file opens and written back whole when it changed,
// on a flush or a save (IndexSync) and on a close only.
//
// Index file (NAME.DIR, or NAME.NDX with _COMPAT bit 2); every value is an
// unsigned 32-bit little-endian integer:
//
//   offset            size     content
//   0                 4        F, entries in the free list
//   4                 4        N, live records
//   8                 4 x F    free list: deleted record numbers, oldest first
//   8 + 4F            4 x N    key 1 list: record numbers sorted by key 1
//   8 + 4F + 4N       4 x N    key 2 list
//   ...                        one list of N entries per further key
//
// No other header, checksum or version. A missing or empty file is F = N = 0.
// The file is never truncated: bytes past the last list are left as they are.
// Key values are not stored in the file.
//
// In memory each key's list is an OrderList (order_list.h), and beside it
// the key value of every record, read from the data file in one pass when a
// search or a change first needs them (positioning alone reads no record),
// then kept up to date by the inserts, updates and deletes. The values are
// kept in pages of consecutive record numbers, made only where records were
// read or written: the holes of a sparse data file are not read and take
// no room. Equal values
// keep the order in which their records entered the list; each record
// carries a stamp of that moment, so that its entry is found by value and
// stamp without a walk.
//
// Lock file: "\" + logical name + ".lock" at the device root, one space. Its
// existence means the file is open in locked mode somewhere.
//
// The in-memory indexes live from IndexesInit to IndexesDone, one per file
// from IndexOpen to IndexClose.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint32_t kNoRecord = 0xFFFFFFFFu;
// Records a data file may hold: the index file numbers them in 32 bits, and
// kNoRecord marks no record, so numbers run from 0 to kMaxRecords - 1. A
// larger data file cannot be opened.
inline constexpr uint32_t kMaxRecords = 0xFFFFFFFEu;
inline constexpr uint32_t kKeepPosition = 0xFFFFFFFFu;

enum class MatchRule : uint8_t { kFirst, kLast };
enum class MoveDir : uint8_t { kFirst, kLast, kNext, kPrevious, kStay };

// Positioning result: status 0 found, 1 before the start or on the next
// greater key, 2 beyond the end.
struct IndexHit {
  uint16_t status = 2;
  uint32_t record = 0;
  uint32_t position = 0;
};

struct IndexPos {
  uint32_t record = kNoRecord;
  uint32_t position = 0;
  uint32_t count = 0;
  uint32_t freeCount = 0;
};

struct IndexInfo {
  bool loaded = false;
  bool dirty = false;
  uint32_t count = 0;
  uint32_t freeCount = 0;
  uint32_t position = 0;
  bool damaged = false;   // opened over a file that is no index: loaded empty
};

void IndexesInit();
void IndexesDone();

// Opens the index file (a fresh temporary one when `temporary`) and loads
// it; the record images it needs are read from `data_stream`, the data
// file's open stream. 0, or 0xFFFF when it cannot be opened. A failed header
// read counts as an empty index; a file shorter than its header says, or one
// that cannot be read as an index, loads as an empty index marked damaged,
// for the check on open to rebuild (index_repair.h).
// REQUIRES: `data_stream` is an open stream.
ErrCode IndexOpen(uint8_t file, uint16_t data_stream, bool temporary);
// The data file's stream after it was opened again (a flush); and the one
// the index reads (kStreamFail while the index is closed).
void IndexDataStreamSet(uint8_t file, uint16_t data_stream);
uint16_t IndexDataStream(uint8_t file);
// When changed, writes the lists (130 on a short write, noted for
// DataFile); always releases them.
ErrCode IndexWriteBack(uint8_t file);
ErrCode IndexClose(uint8_t file);
// Writes the lists when they changed (and syncs them); they stay in memory.
// 0, or 130.
ErrCode IndexSync(uint8_t file);

// Searches `key` for `value` (empty: a space; cut to the key length;
// compared over its own length, so a shorter value is a prefix search) and
// stores the position.
IndexHit IndexSearch(uint8_t file, uint16_t key, StrSlice value, MatchRule rule);
//
// The position is a place in one key's list: the calls below take that key
// (`list`, the file's current key), and one the file does not have leaves
// no place to be (status 2, kNoRecord).
IndexHit IndexMove(uint8_t file, uint16_t list, MoveDir direction);
// Enters the current record under a new number (the last freed one, else
// N) in every key list; equal keys keep insertion order. The position ends
// on the new entry of `list`. A number whose record in the data
// file is live (an index older than the data) is never taken: a freed one
// is dropped, and N gives way to the end of the data file.
ErrCode IndexAdd(uint8_t file, uint16_t list, uint32_t* record, bool* reused);
// Takes back an IndexAdd whose record could not be written.
void IndexUndoAdd(uint8_t file, uint32_t record, bool reused);
// Removes the record at the position from every list and frees its number.
ErrCode IndexRemove(uint8_t file, uint16_t list, uint32_t* record);
// Moves the record at the position in every key whose value differs
// between the saved and the current record.
ErrCode IndexRekey(uint8_t file, uint16_t list);
uint32_t CurrentRecordNumber(uint8_t file, uint16_t list);
IndexPos IndexPosition(uint8_t file, uint16_t list, uint32_t newPosition);

IndexInfo IndexInfoOf(uint8_t file);
// Replaces every list: lists[0] the free list, lists[k] key k's list (all
// key lists of one length). The index counts as changed.
// REQUIRES: the index is loaded and lists.size() == KeyCount(file) + 1.
void IndexReplace(uint8_t file, std::vector<std::vector<uint32_t>> lists);
// List 0 is the free list, k the list of key k.
std::vector<uint32_t> IndexEntries(uint8_t file, uint16_t list);

// Lock files.
StrSlice LockPath(uint8_t file);
bool LockExists(uint8_t file);
ErrCode LockCreate(uint8_t file);
void LockDelete(uint8_t file);

}  // namespace gestor
