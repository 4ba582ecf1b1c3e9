// In-memory indexes, keyed search and list maintenance, lock files.
#include "data/index.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "data/data_env.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/record_buffer.h"
#include "base/streams.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

constexpr uint32_t kChunk = 0x8000;   // bytes per transfer of list data

struct IndexMem {
  bool loaded = false;
  bool dirty = false;
  uint16_t stream = kStreamFail;
  std::string tempPath;   // temporary mode: the fresh file, deleted by the close
  uint16_t keyCount = 0;
  uint32_t count = 0;       // N
  uint32_t freeCount = 0;   // F
  uint32_t keyRoom = 0;     // entries per key list
  uint32_t freeRoom = 0;
  uint32_t position = 0;
  bool damaged = false;     // the file could not be read as an index: loaded empty
  std::vector<uint32_t> keys;       // keyCount lists of keyRoom entries
  std::vector<uint32_t> freeList;   // freeRoom entries
};

struct IndexState {
  IndexMem mem[kMaxFiles + 1];
  std::string work;   // a record read for a comparison
};

IndexState g_idx;

IndexMem* Mem(uint8_t file) {
  if (file == 0 || file > FileCount()) return nullptr;
  return &g_idx.mem[file];
}

IndexMem* Loaded(uint8_t file) {
  IndexMem* m = Mem(file);
  return m != nullptr && m->loaded ? m : nullptr;
}

uint32_t* List(IndexMem* m, uint16_t key) { return m->keys.data() + static_cast<size_t>(key - 1) * m->keyRoom; }

uint32_t RoomFor(uint32_t n) { return (n / kIndexSlack + 1) * kIndexSlack; }

// Room for more entries when the key lists are full: they grow in memory by
// half (at least 64 entries) and reach the disk with a flush or a close. A
// run that ends before that leaves the stale mark, and the next open
// rebuilds the lists from the records.
void GrowKeys(IndexMem* m) {
  const uint32_t room = RoomFor(m->keyRoom + m->keyRoom / 2);
  std::vector<uint32_t> keys(static_cast<size_t>(room) * m->keyCount, 0);
  for (uint16_t k = 1; k <= m->keyCount; k++) {
    std::copy(List(m, k), List(m, k) + m->count, keys.data() + static_cast<size_t>(k - 1) * room);
  }
  m->keys.swap(keys);
  m->keyRoom = room;
}

void GrowFree(IndexMem* m) {
  m->freeRoom = RoomFor(m->freeRoom + m->freeRoom / 2);
  m->freeList.resize(m->freeRoom, 0);
}

void Release(IndexMem* m) {
  std::vector<uint32_t>().swap(m->keys);
  std::vector<uint32_t>().swap(m->freeList);
  m->loaded = false;
  m->dirty = false;
  m->keyRoom = m->freeRoom = 0;
}

uint32_t GetLE(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLE(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Reads `n` entries from the current position into `out`.
bool ReadEntries(uint16_t slot, uint32_t* out, uint32_t n) {
  std::vector<unsigned char> bytes(kChunk);
  while (n > 0) {
    uint32_t take = n * 4 < kChunk ? n * 4 : kChunk;
    uint16_t got = StreamRead(slot, kStreamHere, static_cast<uint16_t>(take),
                              reinterpret_cast<char*>(bytes.data()), static_cast<uint16_t>(take));
    if (got != take) return false;
    for (uint32_t i = 0; i < take / 4; i++) *out++ = GetLE(bytes.data() + 4 * i);
    n -= take / 4;
  }
  return true;
}

bool WriteEntries(uint16_t slot, uint32_t at, const uint32_t* in, uint32_t n) {
  std::vector<unsigned char> bytes(kChunk);
  while (n > 0) {
    uint32_t take = n * 4 < kChunk ? n * 4 : kChunk;
    for (uint32_t i = 0; i < take / 4; i++) PutLE(bytes.data() + 4 * i, *in++);
    StrSlice piece(reinterpret_cast<const char*>(bytes.data()), static_cast<uint16_t>(take));
    if (StreamWrite(slot, at, piece) != take) return false;
    at += take;
    n -= take / 4;
  }
  return true;
}

// Writes the lists when changed; they stay in memory.
ErrCode WriteLists(uint8_t file, IndexMem* m) {
  if (!m->dirty) return kOk;
  unsigned char head[8];
  PutLE(head, m->freeCount);
  PutLE(head + 4, m->count);
  bool ok = StreamWrite(m->stream, 0, StrSlice(reinterpret_cast<const char*>(head), 8)) == 8 &&
            WriteEntries(m->stream, 8, m->freeList.data(), m->freeCount);
  for (uint16_t k = 1; ok && k <= m->keyCount; k++) {
    uint64_t at = 8 + 4ull * m->freeCount + 4ull * m->count * (k - 1);
    ok = at < 0xFFFFFFFFull && WriteEntries(m->stream, static_cast<uint32_t>(at), List(m, k), m->count);
  }
  if (ok) ok = StreamSync(m->stream) == kOk;
  if (!ok) {
    StackFrame frame;
    return ErrFail(kModDataFile, kErrDiskIo, FilePath(file, kPathIndex));
  }
  m->dirty = false;
  return kOk;
}

// -1, 0 or +1: `value` against the first value.len bytes of record r's key.
// A record that cannot be read sorts after every value.
int CompareRecord(uint8_t file, uint16_t key, StrSlice value, uint32_t r) {
  const uint16_t len = RecordLength(file);
  g_idx.work.resize(len);
  uint64_t at = static_cast<uint64_t>(r) * len;
  uint16_t slot = DataFileStream(file);
  if (len == 0 || at + len > 0xFFFFFFFEull ||
      StreamRead(slot, static_cast<uint32_t>(at), len, g_idx.work.data(), len) != len) {
    return -1;
  }
  StackFrame frame;
  StrSlice rk = KeyFromRecord(file, key, StrSlice(g_idx.work.data(), len));
  if (!rk.ok()) return -1;
  uint16_t n = value.len < rk.len ? value.len : rk.len;
  int c = std::memcmp(value.text, rk.text, n);
  if (c != 0) return c < 0 ? -1 : 1;
  return value.len > rk.len ? 1 : 0;
}

// Records the data file holds, a partial last one included.
uint32_t SlotsOnDisk(uint8_t file) {
  const uint16_t len = RecordLength(file);
  const uint32_t size = StreamSize(DataFileStream(file));
  return len == 0 ? 0 : static_cast<uint32_t>((static_cast<uint64_t>(size) + len - 1) / len);
}

// A record number may take a new record only when nothing live is stored
// there: past the end of the data file, or a record with the deleted mark.
// An index left behind by a run that ended without writing it back can
// offer a number whose record is live (saved after the index was last
// written); such a record must not be overwritten. It stays in the data
// file, out of the lists, until a reorganisation takes it back in.
bool SlotIsFree(uint8_t file, uint32_t r) {
  const uint16_t len = RecordLength(file);
  const uint64_t at = static_cast<uint64_t>(r) * len;
  if (len == 0 || at >= StreamSize(DataFileStream(file))) return true;
  char first = 0;
  return StreamRead(DataFileStream(file), static_cast<uint32_t>(at), 1, &first, 1) == 1 && first == kDeletedMark;
}

// The search of IndexSearch without storing the position.
IndexHit Search(uint8_t file, IndexMem* m, uint16_t key, StrSlice value, MatchRule rule) {
  IndexHit hit;
  hit.position = m->count;
  if (key == 0 || key > m->keyCount || !value.ok()) return hit;
  StackFrame frame;
  if (value.len == 0) value = " ";
  uint16_t klen = KeyLength(file, key, kAllParts);
  if (value.len > klen) value.len = klen;
  const uint32_t* list = List(m, key);
  uint32_t lo = 0, hi = m->count, mid = 0, h = 0;
  int c = 1;
  while (lo < hi) {
    mid = lo + (hi - lo) / 2;
    c = CompareRecord(file, key, value, list[mid]);
    if (c > 0) {
      lo = mid + 1;
      h = mid + 1;
    } else if (c < 0) {
      hi = mid;
      h = mid;
    } else {
      break;
    }
  }
  if (m->count > 0 && c == 0 && lo < hi) {
    uint32_t p = mid;
    if (rule == MatchRule::kFirst) {
      while (p > 0 && CompareRecord(file, key, value, list[p - 1]) == 0) p--;
    } else {
      while (p + 1 < m->count && CompareRecord(file, key, value, list[p + 1]) == 0) p++;
    }
    hit.status = 0;
    hit.position = p;
    hit.record = list[p];
    return hit;
  }
  hit.position = h;
  if (h < m->count) {
    hit.status = 1;
    hit.record = list[h];
  } else {
    hit.status = 2;
  }
  return hit;
}

// Inserts `record` into key k's list after every entry with an equal key
// value (the current record's); gives the insertion point.
uint32_t InsertEntry(uint8_t file, IndexMem* m, uint16_t k, uint32_t record) {
  StackFrame frame;
  uint32_t at = m->count;   // a key of no bytes keeps arrival order
  if (KeyLength(file, k, kAllParts) > 0) {
    IndexHit hit = Search(file, m, k, CurrentKeyValue(file, k), MatchRule::kLast);
    at = hit.status == 0 ? hit.position + 1 : hit.position;
  }
  uint32_t* list = List(m, k);
  std::memmove(list + at + 1, list + at, static_cast<size_t>(m->count - at) * sizeof(uint32_t));
  list[at] = record;
  return at;
}

// Removes the entry holding `record` (at `hint` when it holds it) from key
// k's list of `n` entries; false when it is not there.
bool RemoveEntry(IndexMem* m, uint16_t k, uint32_t n, uint32_t record, uint32_t hint) {
  uint32_t* list = List(m, k);
  uint32_t at = hint < n && list[hint] == record ? hint : n;
  for (uint32_t i = 0; at == n && i < n; i++) {
    if (list[i] == record) at = i;
  }
  if (at == n) return false;
  std::memmove(list + at, list + at + 1, static_cast<size_t>(n - at - 1) * sizeof(uint32_t));
  return true;
}

uint16_t ListKey(uint8_t file, IndexMem* m) {
  uint16_t key = CurrentKey(file);
  return key >= 1 && key <= m->keyCount ? key : 0;
}

// Reads the lists from the index file; false (nothing loaded) when the file
// holds less than its header promises. A failed seek or header read counts
// as an empty index.
bool LoadLists(uint8_t file, IndexMem* m, bool fromStart) {
  Release(m);
  uint32_t F = 0, N = 0;
  unsigned char head[8];
  bool placed = !fromStart || StreamSeek(m->stream, 0) == kOk;
  if (placed && StreamRead(m->stream, kStreamHere, 8, reinterpret_cast<char*>(head), 8) == 8) {
    F = GetLE(head);
    N = GetLE(head + 4);
  }
  const uint16_t K = KeyCount(file);
  // A header promising more than the file holds is a broken index: refuse it
  // before any room is taken for it.
  uint64_t need = 8 + 4ull * F + 4ull * N * K;
  if ((F | N) != 0 && need > StreamSize(m->stream)) return false;
  m->keyCount = K;
  m->count = N;
  m->freeCount = F;
  m->keyRoom = RoomFor(N);
  m->freeRoom = RoomFor(F);
  m->keys.assign(static_cast<size_t>(m->keyRoom) * K, 0);
  m->freeList.assign(m->freeRoom, 0);
  bool ok = ReadEntries(m->stream, m->freeList.data(), F);
  for (uint16_t k = 1; ok && k <= K; k++) ok = ReadEntries(m->stream, List(m, k), N);
  if (!ok) {
    Release(m);
    m->count = m->freeCount = 0;
    return false;
  }
  m->loaded = true;
  return true;
}

}  // namespace

void IndexesInit() {
  for (IndexMem& m : g_idx.mem) m = IndexMem{};
  g_idx.work.clear();
}

void IndexesDone() {
  for (uint8_t f = 1; f <= kMaxFiles; f++) {
    if (g_idx.mem[f].stream != kStreamFail) StreamClose(g_idx.mem[f].stream);
    g_idx.mem[f] = IndexMem{};
  }
  std::string().swap(g_idx.work);
}

ErrCode IndexLoad(uint8_t file, bool fromStart) {
  IndexMem* m = Mem(file);
  if (m == nullptr) return kErrFileOutBound;
  if (LoadLists(file, m, fromStart)) return kOk;
  StackFrame frame;
  return ErrFail(kModDataFile, kErrDiskIo, FilePath(file, kPathIndex));
}

ErrCode IndexOpen(uint8_t file) {
  IndexMem* m = Mem(file);
  if (m == nullptr) return kErrFileOutBound;
  StackFrame frame;
  StrSlice path = FilePath(file, TemporaryMode() ? kPathTemp : kPathIndex);
  if (m->stream != kStreamFail) StreamClose(m->stream);
  *m = IndexMem{};
  m->stream = path.ok() ? StreamOpen(path, kStreamCreate) : kStreamFail;
  if (m->stream == kStreamFail) return 0xFFFF;
  if (TemporaryMode()) m->tempPath = path.str();
  if (!LoadLists(file, m, true)) {
    // A broken index is no reason to refuse the data: it starts empty and
    // the check on open rebuilds it from the data file.
    m->keyCount = KeyCount(file);
    m->keyRoom = m->freeRoom = kIndexSlack;
    m->keys.assign(static_cast<size_t>(m->keyRoom) * m->keyCount, 0);
    m->freeList.assign(m->freeRoom, 0);
    m->loaded = true;
    m->damaged = true;
  }
  return kOk;
}

ErrCode IndexWriteBack(uint8_t file) {
  IndexMem* m = Mem(file);
  if (m == nullptr || !m->loaded) return kOk;
  ErrCode rc = WriteLists(file, m);
  Release(m);
  return rc;
}

ErrCode IndexClose(uint8_t file) {
  IndexMem* m = Mem(file);
  if (m == nullptr) return kOk;
  ErrCode rc = IndexWriteBack(file);
  if (m->stream != kStreamFail) StreamClose(m->stream);
  if (!m->tempPath.empty()) DeleteFile(StrOf(m->tempPath));
  *m = IndexMem{};
  return rc;
}

ErrCode IndexSync(uint8_t file) {
  IndexMem* m = Loaded(file);
  if (m == nullptr) return kOk;
  ErrCode rc = WriteLists(file, m);
  if (rc != kOk) return rc;   // keep the lists: nothing of them is lost
  return IndexLoad(file, true);
}

IndexHit IndexSearch(uint8_t file, uint16_t key, StrSlice value, MatchRule rule) {
  IndexMem* m = Loaded(file);
  if (m == nullptr) return IndexHit{};
  IndexHit hit = Search(file, m, key, value, rule);
  if (key >= 1 && key <= m->keyCount) m->position = hit.position;
  return hit;
}

IndexHit IndexMove(uint8_t file, MoveDir direction) {
  IndexHit hit;
  IndexMem* m = Loaded(file);
  const uint16_t key = m == nullptr ? 0 : ListKey(file, m);
  if (m == nullptr || m->count == 0 || key == 0) {
    hit.position = m == nullptr ? 0 : m->position;
    return hit;   // status 2, record 0, position unchanged
  }
  const int64_t n = m->count;
  int64_t p = m->position;
  switch (direction) {
    case MoveDir::kFirst: p = 0; break;
    case MoveDir::kLast: p = n - 1; break;
    case MoveDir::kNext: p = p + 1; break;
    case MoveDir::kPrevious: p = p - 1; break;
    case MoveDir::kStay: break;
  }
  if (p < 0) {
    hit.status = 1;
    p = 0;
  } else if (p >= n) {
    hit.status = 2;
    p = n - 1;
  } else {
    hit.status = 0;
  }
  m->position = static_cast<uint32_t>(p);
  hit.position = m->position;
  hit.record = List(m, key)[p];
  return hit;
}

ErrCode IndexAdd(uint8_t file, uint32_t* record, bool* reused) {
  IndexMem* m = Loaded(file);
  if (m == nullptr) return kErrFileNotInit;
  if (m->count == 0xFFFFFFFEu) return kErrDataOutBound;
  if (m->keyRoom - m->count == 0) GrowKeys(m);
  *reused = false;
  *record = kNoRecord;
  while (m->freeCount > 0 && *record == kNoRecord) {
    const uint32_t r = m->freeList[--m->freeCount];
    m->dirty = true;
    if (SlotIsFree(file, r)) {
      *record = r;
      *reused = true;
    }
  }
  if (*record == kNoRecord) *record = SlotIsFree(file, m->count) ? m->count : SlotsOnDisk(file);
  const uint16_t current = ListKey(file, m);
  uint32_t at = m->position;
  for (uint16_t k = 1; k <= m->keyCount; k++) {
    uint32_t where = InsertEntry(file, m, k, *record);
    if (k == current) at = where;
  }
  m->count++;
  m->position = at;
  m->dirty = true;
  return kOk;
}

void IndexUndoAdd(uint8_t file, uint32_t record, bool reused) {
  IndexMem* m = Loaded(file);
  if (m == nullptr || m->count == 0) return;
  for (uint16_t k = 1; k <= m->keyCount; k++) RemoveEntry(m, k, m->count, record, m->position);
  m->count--;
  if (reused) m->freeList[m->freeCount++] = record;
  m->dirty = true;
}

ErrCode IndexRemove(uint8_t file, uint32_t* record) {
  IndexMem* m = Loaded(file);
  if (m == nullptr) return kErrFileNotInit;
  const uint16_t current = ListKey(file, m);
  if (current == 0 || m->position >= m->count) return kErrNoData;
  if (m->freeRoom - m->freeCount == 0) GrowFree(m);
  const uint32_t r = List(m, current)[m->position];
  for (uint16_t k = m->keyCount; k >= 1; k--) RemoveEntry(m, k, m->count, r, m->position);
  m->count--;
  m->freeList[m->freeCount++] = r;
  m->dirty = true;
  *record = r;
  return kOk;
}

ErrCode IndexRekey(uint8_t file) {
  IndexMem* m = Loaded(file);
  if (m == nullptr) return kErrFileNotInit;
  const uint16_t current = ListKey(file, m);
  if (current == 0 || m->position >= m->count) return kErrNoData;
  const uint32_t r = List(m, current)[m->position];
  for (uint16_t k = 1; k <= m->keyCount; k++) {
    StackFrame frame;
    StrSlice was = KeyFromRecord(file, k, RecordText(file, kRecordSaved));
    StrSlice now = KeyFromRecord(file, k, RecordText(file, kRecordCurrent));
    if (!was.ok() || !now.ok()) return CodeOr(StrErr(was), StrErr(now));
    if (StrEq(was, now)) continue;
    if (!RemoveEntry(m, k, m->count, r, k == current ? m->position : m->count)) return kErrInternal;
    m->count--;   // the list is one short while the entry finds its new place
    uint32_t at = InsertEntry(file, m, k, r);
    m->count++;
    if (k == current) m->position = at;
    m->dirty = true;
  }
  return kOk;
}

uint32_t CurrentRecordNumber(uint8_t file) {
  IndexMem* m = Loaded(file);
  const uint16_t key = m == nullptr ? 0 : ListKey(file, m);
  if (key == 0 || m->position >= m->count) return kNoRecord;
  return List(m, key)[m->position];
}

IndexPos IndexPosition(uint8_t file, uint32_t newPosition) {
  IndexPos out;
  IndexMem* m = Loaded(file);
  if (m == nullptr) return out;
  if (newPosition != kKeepPosition) m->position = newPosition;
  out.position = m->position;
  out.count = m->count;
  out.freeCount = m->freeCount;
  out.record = CurrentRecordNumber(file);
  return out;
}

IndexInfo IndexInfoOf(uint8_t file) {
  IndexInfo info;
  IndexMem* m = Mem(file);
  if (m == nullptr) return info;
  info.loaded = m->loaded;
  info.dirty = m->dirty;
  info.count = m->count;
  info.freeCount = m->freeCount;
  info.keySlack = m->keyRoom - m->count;
  info.freeSlack = m->freeRoom - m->freeCount;
  info.position = m->position;
  info.damaged = m->damaged;
  return info;
}

void IndexReplace(uint8_t file, const std::vector<std::vector<uint32_t>>& lists) {
  IndexMem* m = Loaded(file);
  assert(m != nullptr && lists.size() == static_cast<size_t>(m->keyCount) + 1);
  const uint32_t n = m->keyCount == 0 ? 0 : static_cast<uint32_t>(lists[1].size());
  const uint32_t f = static_cast<uint32_t>(lists[0].size());
  m->count = n;
  m->freeCount = f;
  m->keyRoom = RoomFor(n);
  m->freeRoom = RoomFor(f);
  m->keys.assign(static_cast<size_t>(m->keyRoom) * m->keyCount, 0);
  m->freeList.assign(m->freeRoom, 0);
  std::copy(lists[0].begin(), lists[0].end(), m->freeList.begin());
  for (uint16_t k = 1; k <= m->keyCount; k++) {
    assert(lists[k].size() == n);
    std::copy(lists[k].begin(), lists[k].end(), List(m, k));
  }
  if (m->position >= n) m->position = 0;
  m->damaged = false;
  m->dirty = true;
}

ErrCode IndexSave(uint8_t file) {
  IndexMem* m = Loaded(file);
  return m == nullptr ? kOk : WriteLists(file, m);
}

std::vector<uint32_t> IndexEntries(uint8_t file, uint16_t list) {
  IndexMem* m = Loaded(file);
  if (m == nullptr || list > m->keyCount) return {};
  if (list == 0) return std::vector<uint32_t>(m->freeList.begin(), m->freeList.begin() + m->freeCount);
  const uint32_t* l = List(m, list);
  return std::vector<uint32_t>(l, l + m->count);
}

StrSlice LockPath(uint8_t file) {
  StackFrame frame;
  StrSlice name = FilePath(file, kPathName);
  if (!name.ok()) return name;
  return frame.Return(StrConcat("\\", StrConcat(name, ".lock")));
}

bool LockExists(uint8_t file) {
  StackFrame frame;
  StrSlice path = LockPath(file);
  return path.ok() && DataPathExists(path);
}

ErrCode LockCreate(uint8_t file) {
  StackFrame frame;
  StrSlice path = LockPath(file);
  if (!path.ok()) return StrErr(path);
  return WriteFileText(path, 0, " ");
}

void LockDelete(uint8_t file) {
  StackFrame frame;
  StrSlice path = LockPath(file);
  if (path.ok()) DeleteFile(path);
}

}  // namespace gestor
