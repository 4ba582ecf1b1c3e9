// The data file is the truth: checking an index against its data file when
// the file opens, rebuilding it from the records when they disagree, and the
// stale mark that tells the check whether the records must be read.
//
// Records reach the operating system on every write, but the lists are
// written back only on a flush or a close. A run that ends without closing
// (killed, power lost) leaves lists older than the records: records missing
// from them, freed numbers whose records are live again, deleted records
// still listed, entries in the wrong order.
//
// Stale mark: the file named like the index file plus ".stale" (NAME.DIR.stale)
// exists while the lists on disk may be older than the records. It is made,
// and synced, before the first record write after the lists were last
// saved, and removed once the records and the lists are on disk together
// (a flush or a close that wrote both).
//
// On open (not in temporary mode):
//   - a torn last record (the data file is not a whole number of records) is
//     cut off, never read as data; a read-only open leaves the bytes and
//     ignores them;
//   - without a stale mark the lists alone are checked, no record is read:
//     F + N equals the number of records, and every number below it is in
//     the free list or in every key list, once;
//   - with a stale mark, over a damaged index, or when that check fails, the
//     lists are rebuilt from the records: a record whose first byte is ESC
//     (or one of NUL bytes only, a hole left by a write past the end) is
//     free, every other one live; each key list is sorted by key value,
//     records of equal value keeping the order the old list gave them and
//     unlisted ones following in record order; freed numbers keep their old
//     order, new ones follow. A rebuilt index that differs from the loaded one
//     replaces it, is saved at once and written to the log.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// What the check on open found.
struct IndexRepair {
  uint32_t torn_bytes = 0;  // bytes of a torn last record (cut when writable)
  bool scanned = false;     // the records were read
  bool rebuilt = false;     // the lists differed from the records and were replaced
  uint32_t count = 0;       // N and F after the check
  uint32_t freeCount = 0;
  bool saved = true;        // the checked lists are on disk (else only in memory)
};

// Checks the loaded index of an open file against its data file, as above.
// 0, or the error of reading the records (136) or of cutting a torn one.
// Lists that cannot be saved stay in memory, and the stale mark stays so
// that the next open checks again.
// REQUIRES: the file is open with its index loaded.
ErrCode IndexCheckOnOpen(uint8_t file, bool writable, IndexRepair* report);

// The stale mark's name, pushed.
StrSlice IndexStalePath(uint8_t file);
// Makes the stale mark unless this opening already has one. 0, or 137 when
// it cannot be written: no record may then be written either.
ErrCode IndexStaleMark(uint8_t file);
// Removes the stale mark: the records and the lists are on disk together.
void IndexStaleClear(uint8_t file);

}  // namespace gestor
