// Index check on open, rebuild from the records, stale marks.
#include "data/index_repair.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "base/streams.h"
#include "data/data_env.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

constexpr uint32_t kReadPiece = 0xFF00;   // bytes per read of records

struct RepairState {
  bool marked[kMaxFiles + 1] = {};   // this opening has made (or found) a stale mark
};

RepairState g_repair;

void Log(StrSlice text) {
  if (LogService log = HookFind<kHookLog>()) {
    (void)log(text, StrSlice());   // the log is a report: its failure changes nothing here
  }
}

// The lists on their own describe `records` records: every number below it
// is either free or in every key list, once. Two bits per record.
bool ListsFit(uint8_t file, uint32_t records) {
  const IndexInfo info = IndexInfoOf(file);
  if (static_cast<uint64_t>(info.count) + info.freeCount != records) return false;
  std::vector<bool> free(records, false);
  for (uint32_t r : IndexEntries(file, 0)) {
    if (r >= records || free[r]) return false;
    free[r] = true;
  }
  // With F + N = records, N distinct numbers that are not free are all the
  // others: each key list holds every live record once.
  std::vector<bool> seen;
  const uint16_t keys = KeyCount(file);
  for (uint16_t k = 1; k <= keys; k++) {
    seen.assign(records, false);
    for (uint32_t r : IndexEntries(file, k)) {
      if (r >= records || free[r] || seen[r]) return false;
      seen[r] = true;
    }
  }
  return true;
}

// The records' verdicts and the key values of the live ones, read in one
// pass. Memory: a bit per record, and the keys of the live records only.
struct RecordScan {
  std::vector<bool> live;              // per record number
  std::vector<uint32_t> live_numbers;   // ascending
  std::vector<std::string> keys;       // per key (index k - 1): the live records' values, one after the other
  std::vector<uint16_t> key_length;
  uint32_t holes = 0;                  // free records of NUL bytes only
};

ErrCode ScanRecords(uint8_t file, uint32_t records, RecordScan* scan) {
  const uint16_t len = RecordLength(file);
  const uint16_t keyCount = KeyCount(file);
  const uint16_t slot = IndexDataStream(file);
  scan->live.assign(records, false);
  scan->keys.assign(keyCount, std::string());
  scan->key_length.assign(keyCount, 0);
  for (uint16_t k = 1; k <= keyCount; k++) scan->key_length[k - 1] = KeyLength(file, k, kAllParts);
  const uint32_t perRead = std::max<uint32_t>(1, kReadPiece / len);
  std::vector<char> buffer(static_cast<size_t>(perRead) * len);
  for (uint32_t first = 0; first < records;) {
    // A stretch the host keeps as a hole is read as the zeros it holds,
    // without reading it.
    const uint64_t data = StreamDataFrom(slot, static_cast<uint64_t>(first) * len);
    if (data / len > first) {
      const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(data / len, records));
      scan->holes += to - first;
      first = to;
      continue;
    }
    const uint32_t n = std::min(perRead, records - first);
    const uint16_t bytes = static_cast<uint16_t>(n * len);
    if (StreamRead(slot, static_cast<uint64_t>(first) * len, bytes, buffer.data(), bytes) != bytes) return kErrRead;
    for (uint32_t i = 0; i < n; i++) {
      const StrSlice rec(buffer.data() + static_cast<size_t>(i) * len, len);
      const uint32_t r = first + i;
      if (RecordIsFree(rec)) {
        if (rec.text[0] != kDeletedMark) scan->holes++;
        continue;
      }
      scan->live[r] = true;
      scan->live_numbers.push_back(r);
      for (uint16_t k = 1; k <= keyCount; k++) {
        StackFrame frame;
        StrSlice value = KeyFromRecord(file, k, rec);
        if (!value.ok()) return StrErr(value);
        const uint16_t klen = scan->key_length[k - 1];
        std::string& column = scan->keys[k - 1];
        const size_t at = column.size();
        column.resize(at + klen, ' ');
        std::memcpy(column.data() + at, value.text, std::min(value.len, klen));
      }
    }
    first += n;
  }
  return kOk;
}

// The free numbers of `old`, each once and in their old order, then the
// other free numbers below `records`, in order.
std::vector<uint32_t> FreeList(const std::vector<uint32_t>& old, uint32_t records, const RecordScan& scan) {
  const std::vector<bool>& live = scan.live;
  std::vector<uint32_t> out;
  out.reserve(records - scan.live_numbers.size());
  std::vector<bool> taken(records, false);
  for (uint32_t r : old) {
    if (r < records && !live[r] && !taken[r]) {
      taken[r] = true;
      out.push_back(r);
    }
  }
  for (uint32_t r = 0; r < records; r++) {
    if (!live[r] && !taken[r]) out.push_back(r);
  }
  return out;
}

// Key k's list: the live records sorted by value; records of equal value
// keep the order of the old list, unlisted ones following in record order.
// Worked on as places in the live records (scan.live_numbers).
std::vector<uint32_t> KeyList(const std::vector<uint32_t>& old, const RecordScan& scan, uint16_t k) {
  const std::vector<uint32_t>& numbers = scan.live_numbers;
  const uint32_t n = static_cast<uint32_t>(numbers.size());
  std::vector<uint32_t> list;
  list.reserve(n);
  std::vector<bool> taken(n, false);
  for (uint32_t r : old) {
    const auto it = std::lower_bound(numbers.begin(), numbers.end(), r);
    if (it == numbers.end() || *it != r) continue;
    const uint32_t i = static_cast<uint32_t>(it - numbers.begin());
    if (taken[i]) continue;
    taken[i] = true;
    list.push_back(i);
  }
  for (uint32_t i = 0; i < n; i++) {
    if (!taken[i]) list.push_back(i);
  }
  const char* values = scan.keys[k - 1].data();
  const size_t klen = scan.key_length[k - 1];
  std::stable_sort(list.begin(), list.end(), [values, klen](uint32_t a, uint32_t b) {
    return std::memcmp(values + a * klen, values + b * klen, klen) < 0;
  });
  for (uint32_t& i : list) i = numbers[i];
  return list;
}

// Lists rebuilt from the records: [0] the free list, [k] key k's list. A
// damaged index gives no old order.
std::vector<std::vector<uint32_t>> RebuildLists(uint8_t file, uint32_t records, const RecordScan& scan) {
  const uint16_t keyCount = KeyCount(file);
  const bool damaged = IndexInfoOf(file).damaged;
  std::vector<std::vector<uint32_t>> lists(keyCount + 1);
  lists[0] = FreeList(damaged ? std::vector<uint32_t>() : IndexEntries(file, 0), records, scan);
  for (uint16_t k = 1; k <= keyCount; k++) {
    lists[k] = KeyList(damaged ? std::vector<uint32_t>() : IndexEntries(file, k), scan, k);
  }
  return lists;
}

bool SameAsLoaded(uint8_t file, const std::vector<std::vector<uint32_t>>& lists) {
  if (IndexInfoOf(file).damaged) return false;
  for (uint16_t l = 0; l < lists.size(); l++) {
    if (IndexEntries(file, l) != lists[l]) return false;
  }
  return true;
}

}  // namespace

StrSlice IndexStalePath(uint8_t file) {
  StackFrame frame;
  StrSlice index = FilePath(file, kPathIndex);
  if (!index.ok()) return index;
  return frame.Return(StrConcat(index, ".stale"));
}

ErrCode IndexStaleMark(uint8_t file) {
  if (file == 0 || file > kMaxFiles) return kErrFileOutBound;
  if (g_repair.marked[file]) return kOk;
  StackFrame frame;
  StrSlice path = IndexStalePath(file);
  if (!path.ok()) return StrErr(path);
  if (WriteFileText(path, 0, " ") != kOk) return ErrFail(kModDataFile, kErrWrite, path);
  g_repair.marked[file] = true;
  return kOk;
}

void IndexStaleClear(uint8_t file) {
  if (file == 0 || file > kMaxFiles) return;
  StackFrame frame;
  StrSlice path = IndexStalePath(file);
  if (path.ok() && (g_repair.marked[file] || DataPathExists(path))) IgnoreResult(DeleteFile(path));
  g_repair.marked[file] = false;
}

ErrCode IndexCheckOnOpen(uint8_t file, bool writable, IndexRepair* report) {
  *report = IndexRepair{};
  const uint16_t len = RecordLength(file);
  const uint16_t slot = IndexDataStream(file);
  if (len == 0 || slot == kStreamFail || !IndexInfoOf(file).loaded) return kOk;
  StackFrame frame;
  // Nothing is cut or listed on a length that was not read whole.
  uint64_t size = 0;
  if (StreamLength(slot, &size) != kOk) return ErrFail(kModDataFile, kErrRead, FilePath(file, kPathData));
  if (size / len > kMaxRecords) return ErrFail(kModDataFile, kErrDataOutBound, FilePath(file, kPathData));
  const uint32_t records = static_cast<uint32_t>(size / len);
  report->torn_bytes = static_cast<uint16_t>(size % len);
  if (report->torn_bytes != 0) {
    // Never more than the part of one record past the last whole one.
    assert(report->torn_bytes < len && size - report->torn_bytes == static_cast<uint64_t>(records) * len);
    StrSlice data = FilePath(file, kPathData);
    if (writable && StreamTruncate(slot, size - report->torn_bytes) != kOk) {
      return ErrFail(kModDataFile, kErrWrite, data);
    }
    Log(StrFormat(static_cast<uint16_t>(data.len + 80), "Registro incompleto al final de %s: %u bytes descartados",
                  StrCString(data), static_cast<unsigned>(report->torn_bytes)));
  }
  StrSlice stale = IndexStalePath(file);
  g_repair.marked[file] = stale.ok() && DataPathExists(stale);
  const IndexInfo before = IndexInfoOf(file);
  report->count = before.count;
  report->freeCount = before.freeCount;
  if (!g_repair.marked[file] && !before.damaged && ListsFit(file, records)) return kOk;

  report->scanned = true;
  RecordScan scan;
  ErrCode rc = ScanRecords(file, records, &scan);
  if (rc != kOk) {
    StrSlice data = FilePath(file, kPathData);
    return ErrFail(kModDataFile, rc, data);
  }
  std::vector<std::vector<uint32_t>> lists = RebuildLists(file, records, scan);
  if (!SameAsLoaded(file, lists)) {
    report->rebuilt = true;
    IndexReplace(file, std::move(lists));
    const IndexInfo after = IndexInfoOf(file);
    report->count = after.count;
    report->freeCount = after.freeCount;
    report->holes = scan.holes;
    StrSlice index = FilePath(file, kPathIndex);
    Log(StrFormat(static_cast<uint16_t>(index.len + 200),
                  "Indice reconstruido desde el fichero de datos: %s (%u registros, %u libres, %u de ellos huecos "
                  "sin escribir; el indice tenia %u y %u%s)",
                  StrCString(index), static_cast<unsigned>(after.count), static_cast<unsigned>(after.freeCount),
                  static_cast<unsigned>(scan.holes), static_cast<unsigned>(before.count),
                  static_cast<unsigned>(before.freeCount), before.damaged ? ", ilegible" : ""));
  }
  // The mark goes once records and lists are on disk together; when they
  // cannot be saved the mark stays for the next open to check again.
  rc = writable ? StreamSync(slot) : kOk;
  // Saving rewrites the lists in place: a run killed half-way must find
  // the mark.
  if (rc == kOk && report->rebuilt) rc = IndexStaleMark(file);
  if (rc == kOk) rc = IndexSync(file);
  report->saved = rc == kOk;
  if (report->saved) IndexStaleClear(file);
  return kOk;
}

}  // namespace gestor
