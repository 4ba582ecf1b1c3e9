// Index check on open, rebuild from the records, stale marks.
#include "data/index_repair.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/streams.h"
#include "data/data_env.h"
#include "data/data_file.h"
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
// is either free or in every key list, once.
bool ListsFit(uint8_t file, uint32_t records) {
  const IndexInfo info = IndexInfoOf(file);
  if (static_cast<uint64_t>(info.count) + info.freeCount != records) return false;
  // tag[r]: 1 free; k + 1 once key k's list has it.
  std::vector<uint16_t> tag(records, 0);
  for (uint32_t r : IndexEntries(file, 0)) {
    if (r >= records || tag[r] != 0) return false;
    tag[r] = 1;
  }
  const uint16_t keys = KeyCount(file);
  for (uint16_t k = 1; k <= keys; k++) {
    const uint16_t before = k == 1 ? 0 : k;
    for (uint32_t r : IndexEntries(file, k)) {
      if (r >= records || tag[r] != before) return false;
      tag[r] = static_cast<uint16_t>(k + 1);
    }
  }
  return true;
}

// The record images' verdicts and key values, read in one pass.
struct RecordScan {
  std::vector<bool> live;
  std::vector<std::string> keys;   // per key (index k - 1): records x key length bytes
  std::vector<uint16_t> key_length;
};

ErrCode ScanRecords(uint8_t file, uint32_t records, bool writable, RecordScan* scan) {
  const uint16_t len = RecordLength(file);
  const uint16_t keyCount = KeyCount(file);
  const uint16_t slot = DataFileStream(file);
  scan->live.assign(records, false);
  scan->keys.assign(keyCount, std::string());
  scan->key_length.assign(keyCount, 0);
  for (uint16_t k = 1; k <= keyCount; k++) {
    scan->key_length[k - 1] = KeyLength(file, k, kAllParts);
    scan->keys[k - 1].assign(static_cast<size_t>(records) * scan->key_length[k - 1], ' ');
  }
  const uint32_t perRead = std::max<uint32_t>(1, kReadPiece / len);
  std::vector<char> buffer(static_cast<size_t>(perRead) * len);
  for (uint32_t first = 0; first < records; first += perRead) {
    const uint32_t n = std::min(perRead, records - first);
    const uint16_t bytes = static_cast<uint16_t>(n * len);
    const uint32_t at = first * len;
    if (StreamRead(slot, at, bytes, buffer.data(), bytes) != bytes) return kErrRead;
    for (uint32_t i = 0; i < n; i++) {
      const char* rec = buffer.data() + static_cast<size_t>(i) * len;
      const uint32_t r = first + i;
      const bool hole = std::all_of(rec, rec + len, [](char c) { return c == 0; });
      if (hole && writable) {
        // A hole is a free record: give it the mark every free record has.
        const char mark = kDeletedMark;
        if (StreamWrite(slot, r * len, StrSlice(&mark, 1)) != 1) return kErrWrite;
      }
      scan->live[r] = !hole && rec[0] != kDeletedMark;
      if (!scan->live[r]) continue;
      for (uint16_t k = 1; k <= keyCount; k++) {
        StackFrame frame;
        StrSlice value = KeyFromRecord(file, k, StrSlice(rec, len));
        if (!value.ok()) return StrErr(value);
        const uint16_t klen = scan->key_length[k - 1];
        std::memcpy(scan->keys[k - 1].data() + static_cast<size_t>(r) * klen, value.text,
                    std::min(value.len, klen));
      }
    }
  }
  return kOk;
}

// The numbers of `old` that pass `wanted`, each once and in their old order,
// then the other numbers below `records` that pass it, in order.
std::vector<uint32_t> KeepOrderThenAdd(const std::vector<uint32_t>& old, uint32_t records,
                                       const std::vector<bool>& wanted, bool want) {
  std::vector<uint32_t> out;
  std::vector<bool> taken(records, false);
  for (uint32_t r : old) {
    if (r < records && wanted[r] == want && !taken[r]) {
      taken[r] = true;
      out.push_back(r);
    }
  }
  for (uint32_t r = 0; r < records; r++) {
    if (wanted[r] == want && !taken[r]) out.push_back(r);
  }
  return out;
}

// Lists rebuilt from the records: [0] the free list, [k] key k's list.
std::vector<std::vector<uint32_t>> RebuildLists(uint8_t file, uint32_t records, const RecordScan& scan) {
  const uint16_t keyCount = KeyCount(file);
  const bool damaged = IndexInfoOf(file).damaged;
  std::vector<std::vector<uint32_t>> lists(keyCount + 1);
  lists[0] = KeepOrderThenAdd(damaged ? std::vector<uint32_t>() : IndexEntries(file, 0), records, scan.live,
                              false);
  for (uint16_t k = 1; k <= keyCount; k++) {
    std::vector<uint32_t> list =
        KeepOrderThenAdd(damaged ? std::vector<uint32_t>() : IndexEntries(file, k), records, scan.live, true);
    const char* values = scan.keys[k - 1].data();
    const size_t klen = scan.key_length[k - 1];
    std::stable_sort(list.begin(), list.end(), [values, klen](uint32_t a, uint32_t b) {
      return std::memcmp(values + a * klen, values + b * klen, klen) < 0;
    });
    lists[k] = std::move(list);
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
  const uint16_t slot = DataFileStream(file);
  if (len == 0 || slot == kStreamFail || !IndexInfoOf(file).loaded) return kOk;
  StackFrame frame;
  const uint32_t size = StreamSize(slot);
  const uint32_t records = size / len;
  report->torn_bytes = size % len;
  if (report->torn_bytes != 0) {
    StrSlice data = FilePath(file, kPathData);
    if (writable && StreamTruncate(slot, records * len) != kOk) return ErrFail(kModDataFile, kErrWrite, data);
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
  ErrCode rc = ScanRecords(file, records, writable, &scan);
  if (rc != kOk) {
    StrSlice data = FilePath(file, kPathData);
    return ErrFail(kModDataFile, rc, data);
  }
  std::vector<std::vector<uint32_t>> lists = RebuildLists(file, records, scan);
  if (!SameAsLoaded(file, lists)) {
    report->rebuilt = true;
    IndexReplace(file, lists);
    const IndexInfo after = IndexInfoOf(file);
    report->count = after.count;
    report->freeCount = after.freeCount;
    StrSlice index = FilePath(file, kPathIndex);
    Log(StrFormat(static_cast<uint16_t>(index.len + 160),
                  "Indice reconstruido desde el fichero de datos: %s (%u registros, %u libres; el indice "
                  "tenia %u y %u%s)",
                  StrCString(index), static_cast<unsigned>(after.count), static_cast<unsigned>(after.freeCount),
                  static_cast<unsigned>(before.count), static_cast<unsigned>(before.freeCount),
                  before.damaged ? ", ilegible" : ""));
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
