// In-memory indexes, keyed search and list maintenance, lock files.
#include "data/index.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <string>

#include "data/data_env.h"
#include "data/dictionary.h"
#include "data/key_values.h"
#include "data/order_list.h"
#include "data/record_buffer.h"
#include "base/streams.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

constexpr uint32_t kChunk = 0x8000;         // bytes per transfer of list data
constexpr uint32_t kKeyReadPiece = 0xFF00;  // bytes per read of records for their keys
constexpr uint32_t kLastStamp = 0xFFFFFFFFu;

// The values and stamps of kPageRecords consecutive record numbers.
constexpr uint32_t kPageShift = 12;
constexpr uint32_t kPageRecords = 1u << kPageShift;

struct KeyPage {
  std::vector<char> values;      // width bytes per record
  std::vector<uint32_t> stamp;   // per record: when it took its place
};

// One key: its order of record numbers and, once read, its values. The
// values live in pages made when a record of theirs is first read or
// written, so that a long stretch of free records (a hole of a sparse data
// file) takes no room.
struct KeyColumn {
  KeyShape shape;
  OrderList order;
  std::vector<std::unique_ptr<KeyPage>> pages;   // record r in page r >> kPageShift
  uint32_t clock = 0;                            // the next stamp
};

struct IndexMem {
  bool loaded = false;
  bool dirty = false;
  uint16_t stream = kStreamFail;
  uint16_t data = kStreamFail;   // the data file's stream, where record images are read
  std::string temp_path;  // temporary mode: the fresh file, deleted by the close
  uint32_t count = 0;     // N
  uint32_t position = 0;
  bool damaged = false;   // the file could not be read as an index: loaded empty
  // The key values and stamps are read from the data file when a search or
  // a change first needs them; positioning alone never reads a record.
  bool keys_read = false;
  uint32_t slots = 0;   // record numbers the values and stamps have room for
  std::vector<KeyColumn> keys;      // key k at k - 1
  std::vector<uint32_t> freeList;   // oldest first
};

struct IndexState {
  IndexMem mem[kMaxFiles + 1];
  std::vector<char> missing;   // the value of a record that could not be read:
                               // it sorts after every search value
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

void Release(IndexMem* m) {
  std::vector<KeyColumn>().swap(m->keys);
  std::vector<uint32_t>().swap(m->freeList);
  m->loaded = false;
  m->dirty = false;
  m->keys_read = false;
  m->slots = 0;
}

// Empty lists shaped for the file's keys.
void StartLists(uint8_t file, IndexMem* m) {
  const uint16_t keyCount = KeyCount(file);
  m->keys.clear();
  m->keys.resize(keyCount);
  for (uint16_t k = 1; k <= keyCount; k++) {
    m->keys[k - 1].shape = KeyShapeOf(file, k);
    // Room for the value of a record that cannot be read, wide enough for
    // every key, so that views of it stay valid.
    const size_t width = m->keys[k - 1].shape.width + 1u;
    if (g_idx.missing.size() < width) g_idx.missing.assign(width, '\xFF');
  }
  m->freeList.clear();
  m->count = 0;
  m->keys_read = false;
  m->slots = 0;
}

// Record r's page, null when none was made.
const KeyPage* PageOf(const IndexMem* m, const KeyColumn& c, uint32_t r) {
  const uint32_t p = r >> kPageShift;
  return r < m->slots && p < c.pages.size() ? c.pages[p].get() : nullptr;
}

// Record r's page, made when missing (values that sort as a record that
// cannot be read, stamps 0). REQUIRES: r < m->slots.
KeyPage& PageFor([[maybe_unused]] const IndexMem* m, KeyColumn* c, uint32_t r) {
  assert(r < m->slots);
  std::unique_ptr<KeyPage>& page = c->pages[r >> kPageShift];
  if (page == nullptr) {
    page = std::make_unique<KeyPage>();
    page->values.assign(static_cast<size_t>(kPageRecords) * c->shape.width, '\xFF');
    page->stamp.assign(kPageRecords, 0);
  }
  return *page;
}

const char* Value(const IndexMem* m, const KeyColumn& c, uint32_t r) {
  const KeyPage* page = PageOf(m, c, r);
  return page != nullptr ? page->values.data() + static_cast<size_t>(r & (kPageRecords - 1)) * c.shape.width
                         : g_idx.missing.data();
}

// Where record r's value is written. REQUIRES: r < m->slots.
char* ValueSlot(const IndexMem* m, KeyColumn* c, uint32_t r) {
  return PageFor(m, c, r).values.data() + static_cast<size_t>(r & (kPageRecords - 1)) * c->shape.width;
}

uint32_t Stamp(const IndexMem* m, const KeyColumn& c, uint32_t r) {
  const KeyPage* page = PageOf(m, c, r);
  return page != nullptr ? page->stamp[r & (kPageRecords - 1)] : 0;
}

void SetStamp(const IndexMem* m, KeyColumn* c, uint32_t r, uint32_t stamp) {
  PageFor(m, c, r).stamp[r & (kPageRecords - 1)] = stamp;
}

// Stamps in list order: equal values keep their order.
void StampInOrder(const IndexMem* m, KeyColumn* c) {
  uint32_t i = 0;
  c->order.ForEach([&](uint32_t r) {
    if (r < m->slots) SetStamp(m, c, r, i);
    i++;
  });
  c->clock = i;
}

uint32_t NextStamp(const IndexMem* m, KeyColumn* c) {
  if (c->clock == kLastStamp) StampInOrder(m, c);
  return c->clock++;
}

// Room in every column for record number r.
void Reserve(IndexMem* m, uint32_t r) {
  if (r < m->slots) return;
  const uint32_t slots = r + 1;
  for (KeyColumn& c : m->keys) c.pages.resize((static_cast<size_t>(slots) + kPageRecords - 1) >> kPageShift);
  m->slots = slots;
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

// Reads `n` entries from the current position.
bool ReadEntries(uint16_t slot, std::vector<uint32_t>* out, uint32_t n) {
  std::vector<unsigned char> bytes(kChunk);
  out->clear();
  out->reserve(n);
  while (n > 0) {
    uint32_t take = n * 4 < kChunk ? n * 4 : kChunk;
    uint16_t got = StreamRead(slot, kStreamHere, static_cast<uint16_t>(take),
                              reinterpret_cast<char*>(bytes.data()), static_cast<uint16_t>(take));
    if (got != take) return false;
    for (uint32_t i = 0; i < take / 4; i++) out->push_back(GetLE(bytes.data() + 4 * i));
    n -= take / 4;
  }
  return true;
}

// Writes entries one after the other from a starting offset, a chunk at a
// time.
class EntryWriter {
 public:
  EntryWriter(uint16_t slot, uint64_t at) : slot_(slot), at_(at) {}
  void Put(uint32_t v) {
    PutLE(bytes_ + used_, v);
    used_ += 4;
    if (used_ == kChunk) Flush();
  }
  // False when a write failed.
  bool Flush() {
    if (used_ > 0 && ok_) {
      ok_ = StreamWrite(slot_, at_, StrSlice(reinterpret_cast<const char*>(bytes_), static_cast<uint16_t>(used_))) ==
            used_;
      at_ += used_;
    }
    used_ = 0;
    return ok_;
  }

 private:
  uint16_t slot_;
  uint64_t at_;
  uint32_t used_ = 0;
  bool ok_ = true;
  unsigned char bytes_[kChunk];
};

// Writes the lists when changed; they stay in memory.
ErrCode WriteLists(uint8_t file, IndexMem* m) {
  if (!m->dirty) return kOk;
  const uint32_t F = static_cast<uint32_t>(m->freeList.size());
  unsigned char head[8];
  PutLE(head, F);
  PutLE(head + 4, m->count);
  bool ok = StreamWrite(m->stream, 0, StrSlice(reinterpret_cast<const char*>(head), 8)) == 8;
  if (ok) {
    auto out = std::make_unique<EntryWriter>(m->stream, 8);   // the lists follow one another
    for (uint32_t r : m->freeList) out->Put(r);
    // N entries per key, however the lists may have gone.
    for (const KeyColumn& c : m->keys) {
      uint32_t put = 0;
      c.order.ForEach([&](uint32_t r) {
        if (put++ < m->count) out->Put(r);
      });
      for (; put < m->count; put++) out->Put(kNoRecord);
    }
    ok = out->Flush();
  }
  if (ok) ok = StreamSync(m->stream) == kOk;
  if (!ok) {
    StackFrame frame;
    return ErrFail(kModDataFile, kErrDiskIo, FilePath(file, kPathIndex));
  }
  m->dirty = false;
  return kOk;
}

// Records the data file holds, a partial last one included (at most
// kMaxRecords: a number past them cannot be given).
uint32_t SlotsOnDisk(uint8_t file, const IndexMem* m) {
  const uint16_t len = RecordLength(file);
  const uint64_t size = StreamSize(m->data);
  return len == 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>((size + len - 1) / len, kMaxRecords));
}

// A record number may take a new record only when nothing live is stored
// there: past the end of the data file, or a free record (the deleted mark,
// or a hole never written). An index left behind by a run that ended
// without writing it back can offer a number whose record is live (saved
// after the index was last written); such a record must not be
// overwritten. It stays in the data file, out of the lists, until a
// reorganisation takes it back in.
bool SlotIsFree(uint8_t file, const IndexMem* m, uint32_t r) {
  const uint16_t len = RecordLength(file);
  const uint64_t at = static_cast<uint64_t>(r) * len;
  if (len == 0 || at >= StreamSize(m->data)) return true;
  std::string image(len, ' ');
  return StreamRead(m->data, at, len, image.data(), len) == len && RecordIsFree(StrOf(image));
}

// Reads the key values of every record of the data file in one pass and
// stamps the lists in their order. A record that cannot be read keeps a
// value that sorts after every search value.
void ReadKeys(uint8_t file, IndexMem* m) {
  if (m->keys_read) return;
  m->keys_read = true;
  const uint16_t len = RecordLength(file);
  const uint16_t slot = m->data;
  const uint32_t records =
      len == 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>(StreamSize(slot) / len, kMaxRecords));
  m->slots = 0;
  for (KeyColumn& c : m->keys) c.pages.clear();
  // Numbers past the data file and the counts belong to a broken index:
  // they get no room, and sort as records that cannot be read.
  const uint64_t room = std::max<uint64_t>(records, static_cast<uint64_t>(m->count) + m->freeList.size());
  if (room > 0) Reserve(m, static_cast<uint32_t>(std::min<uint64_t>(room, kNoRecord)) - 1);
  const uint32_t perRead = len == 0 ? 0 : std::max<uint32_t>(1, kKeyReadPiece / len);
  std::vector<char> buffer(static_cast<size_t>(perRead) * len);
  for (uint32_t first = 0; first < records; first += perRead) {
    // Records inside a hole of the file hold no key: they keep the value of
    // a record that cannot be read, unread.
    const uint64_t data = StreamDataFrom(slot, static_cast<uint64_t>(first) * len);
    if (data / len > first) {
      first = static_cast<uint32_t>(std::min<uint64_t>(data / len, records));
      if (first == records) break;
    }
    const uint32_t n = std::min(perRead, records - first);
    const uint16_t bytes = static_cast<uint16_t>(n * len);
    if (StreamRead(slot, static_cast<uint64_t>(first) * len, bytes, buffer.data(), bytes) != bytes) break;
    for (KeyColumn& c : m->keys) {
      for (uint32_t i = 0; i < n; i++) {
        CutKey(c.shape, buffer.data() + static_cast<size_t>(i) * len, ValueSlot(m, &c, first + i));
      }
    }
  }
  for (KeyColumn& c : m->keys) StampInOrder(m, &c);
}

// The search of IndexSearch without storing the position.
IndexHit Search(uint8_t file, IndexMem* m, uint16_t key, StrSlice value, MatchRule rule) {
  IndexHit hit;
  hit.position = m->count;
  if (key == 0 || key > m->keys.size() || !value.ok()) return hit;
  ReadKeys(file, m);
  const KeyColumn& c = m->keys[key - 1];
  if (value.len == 0) value = " ";
  if (value.len > c.shape.declared) value.len = c.shape.declared;
  const uint16_t width = c.shape.width;
  // value against record r's value: -1, 0 or +1.
  const auto cmp = [&](uint32_t r) { return CompareKey(value.text, value.len, Value(m, c, r), width); };
  const uint32_t n = c.order.size();
  uint32_t p;
  if (rule == MatchRule::kFirst) {
    p = c.order.PartitionPoint([&](uint32_t r) { return cmp(r) > 0; });
    if (p < n && cmp(c.order.At(p)) == 0) hit.status = 0;
  } else {
    p = c.order.PartitionPoint([&](uint32_t r) { return cmp(r) >= 0; });
    if (p > 0 && cmp(c.order.At(p - 1)) == 0) {
      p--;
      hit.status = 0;
    }
  }
  hit.position = p;
  if (hit.status != 0) hit.status = p < n ? 1 : 2;
  if (p < n) hit.record = c.order.At(p);
  return hit;
}

// Enters record r, whose value is in place, into key k's list after every
// entry with an equal value; gives the insertion point.
uint32_t InsertEntry(uint8_t file, IndexMem* m, uint16_t k, uint32_t r) {
  KeyColumn& c = m->keys[k - 1];
  SetStamp(m, &c, r, NextStamp(m, &c));
  const IndexHit hit =
      Search(file, m, k, StrSlice(Value(m, c, r), c.shape.width), MatchRule::kLast);
  const uint32_t at = hit.status == 0 ? hit.position + 1 : hit.position;
  c.order.Insert(at, r);
  return at;
}

// The position of record r in key k's list (`hint` when it holds r), the
// list's size when it is not there.
uint32_t FindEntry(IndexMem* m, uint16_t k, uint32_t r, uint32_t hint) {
  const KeyColumn& c = m->keys[k - 1];
  const uint32_t n = c.order.size();
  if (hint < n && c.order.At(hint) == r) return hint;
  const char* value = Value(m, c, r);
  const uint32_t stamp = Stamp(m, c, r);
  const uint16_t width = c.shape.width;
  const uint32_t p = c.order.PartitionPoint([&](uint32_t e) {
    const int d = width == 0 ? 0 : std::memcmp(Value(m, c, e), value, width);
    return d < 0 || (d == 0 && Stamp(m, c, e) < stamp);
  });
  if (p < n && c.order.At(p) == r) return p;
  return c.order.Find(r);   // a list out of order: look at every entry
}

// Removes record r from key k's list; false when it is not there.
bool RemoveEntry(IndexMem* m, uint16_t k, uint32_t r, uint32_t hint) {
  const uint32_t at = FindEntry(m, k, r, hint);
  if (at == m->keys[k - 1].order.size()) return false;
  m->keys[k - 1].order.Erase(at);
  return true;
}

// The list a position walks: `key` when the file has it, else none (0).
uint16_t ListKey(const IndexMem* m, uint16_t key) {
  return key >= 1 && key <= m->keys.size() ? key : 0;
}

uint32_t RecordAtPosition(const IndexMem* m, uint16_t key) {
  const uint16_t k = m == nullptr ? 0 : ListKey(m, key);
  if (k == 0 || m->position >= m->count) return kNoRecord;
  return m->keys[k - 1].order.At(m->position);
}

// Reads the lists from the index file; false (nothing loaded) when the file
// holds less than its header promises. A failed seek or header read counts
// as an empty index.
bool LoadLists(uint8_t file, IndexMem* m) {
  Release(m);
  uint32_t F = 0, N = 0;
  unsigned char head[8];
  bool placed = StreamSeek(m->stream, 0) == kOk;
  if (placed && StreamRead(m->stream, kStreamHere, 8, reinterpret_cast<char*>(head), 8) == 8) {
    F = GetLE(head);
    N = GetLE(head + 4);
  }
  const uint16_t K = KeyCount(file);
  // A header promising more than the file holds is a broken index: refuse it
  // before any room is taken for it.
  uint64_t need = 8 + 4ull * F + 4ull * N * K;
  if ((F | N) != 0 && need > StreamSize(m->stream)) return false;
  StartLists(file, m);
  bool ok = ReadEntries(m->stream, &m->freeList, F);
  std::vector<uint32_t> list;
  for (uint16_t k = 1; ok && k <= K; k++) {
    ok = ReadEntries(m->stream, &list, N);
    if (ok) m->keys[k - 1].order.Assign(list);
  }
  if (!ok) {
    Release(m);
    m->count = 0;
    return false;
  }
  m->count = N;
  m->loaded = true;
  return true;
}

}  // namespace

void IndexesInit() {
  for (IndexMem& m : g_idx.mem) m = IndexMem{};
}

void IndexesDone() {
  for (uint8_t f = 1; f <= kMaxFiles; f++) {
    if (g_idx.mem[f].stream != kStreamFail) IgnoreResult(StreamClose(g_idx.mem[f].stream));
    g_idx.mem[f] = IndexMem{};
  }
  std::vector<char>().swap(g_idx.missing);
}

ErrCode IndexOpen(uint8_t file, uint16_t data_stream, bool temporary) {
  assert(StreamValid(data_stream));
  IndexMem* m = Mem(file);
  if (m == nullptr) return kErrFileOutBound;
  StackFrame frame;
  StrSlice path = FilePath(file, temporary ? kPathTemp : kPathIndex);
  if (m->stream != kStreamFail) IgnoreResult(StreamClose(m->stream));
  *m = IndexMem{};
  m->stream = path.ok() ? StreamOpen(path, kStreamCreate) : kStreamFail;
  if (m->stream == kStreamFail) return 0xFFFF;
  m->data = data_stream;
  if (temporary) m->temp_path = path.str();
  if (!LoadLists(file, m)) {
    // A broken index is no reason to refuse the data: it starts empty and
    // the check on open rebuilds it from the data file.
    StartLists(file, m);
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
  if (m->stream != kStreamFail) IgnoreResult(StreamClose(m->stream));
  if (!m->temp_path.empty()) IgnoreResult(DeleteFile(StrOf(m->temp_path)));
  *m = IndexMem{};
  return rc;
}

ErrCode IndexSync(uint8_t file) {
  IndexMem* m = Loaded(file);
  return m == nullptr ? kOk : WriteLists(file, m);
}

IndexHit IndexSearch(uint8_t file, uint16_t key, StrSlice value, MatchRule rule) {
  IndexMem* m = Loaded(file);
  if (m == nullptr) return IndexHit{};
  IndexHit hit = Search(file, m, key, value, rule);
  if (key >= 1 && key <= m->keys.size()) m->position = hit.position;
  return hit;
}

IndexHit IndexMove(uint8_t file, uint16_t list, MoveDir direction) {
  IndexHit hit;
  IndexMem* m = Loaded(file);
  const uint16_t key = m == nullptr ? 0 : ListKey(m, list);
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
  hit.record = m->keys[key - 1].order.At(m->position);
  return hit;
}

ErrCode IndexAdd(uint8_t file, uint16_t list, uint32_t* record, bool* reused) {
  IndexMem* m = Loaded(file);
  if (m == nullptr) return kErrFileNotInit;
  if (m->count >= kMaxRecords) return kErrDataOutBound;
  const StrSlice current = RecordText(file, kRecordCurrent);
  if (!current.ok() || current.len != RecordLength(file)) return kErrFileNotInit;
  ReadKeys(file, m);
  *reused = false;
  *record = kNoRecord;
  while (!m->freeList.empty() && *record == kNoRecord) {
    const uint32_t r = m->freeList.back();
    m->freeList.pop_back();
    m->dirty = true;
    if (SlotIsFree(file, m, r)) {
      *record = r;
      *reused = true;
    }
  }
  if (*record == kNoRecord) *record = SlotIsFree(file, m, m->count) ? m->count : SlotsOnDisk(file, m);
  if (*record >= kMaxRecords) return kErrDataOutBound;   // the data file is full
  Reserve(m, *record);
  const uint16_t currentKey = ListKey(m, list);
  uint32_t at = m->position;
  for (uint16_t k = 1; k <= m->keys.size(); k++) {
    KeyColumn& c = m->keys[k - 1];
    CutKey(c.shape, current.text, ValueSlot(m, &c, *record));
    const uint32_t where = InsertEntry(file, m, k, *record);
    if (k == currentKey) at = where;
  }
  m->count++;
  m->position = at;
  m->dirty = true;
  return kOk;
}

void IndexUndoAdd(uint8_t file, uint32_t record, bool reused) {
  IndexMem* m = Loaded(file);
  if (m == nullptr || m->count == 0) return;
  for (uint16_t k = 1; k <= m->keys.size(); k++) RemoveEntry(m, k, record, m->position);
  m->count--;
  if (reused) m->freeList.push_back(record);
  m->dirty = true;
}

ErrCode IndexRemove(uint8_t file, uint16_t list, uint32_t* record) {
  IndexMem* m = Loaded(file);
  if (m == nullptr) return kErrFileNotInit;
  const uint16_t current = ListKey(m, list);
  if (current == 0 || m->position >= m->count) return kErrNoData;
  ReadKeys(file, m);
  const uint32_t r = m->keys[current - 1].order.At(m->position);
  for (uint16_t k = static_cast<uint16_t>(m->keys.size()); k >= 1; k--) RemoveEntry(m, k, r, m->position);
  m->count--;
  m->freeList.push_back(r);
  m->dirty = true;
  *record = r;
  return kOk;
}

ErrCode IndexRekey(uint8_t file, uint16_t list) {
  IndexMem* m = Loaded(file);
  if (m == nullptr) return kErrFileNotInit;
  const uint16_t current = ListKey(m, list);
  if (current == 0 || m->position >= m->count) return kErrNoData;
  ReadKeys(file, m);
  const uint32_t r = m->keys[current - 1].order.At(m->position);
  Reserve(m, r);
  for (uint16_t k = 1; k <= m->keys.size(); k++) {
    StackFrame frame;
    StrSlice was = KeyFromRecord(file, k, RecordText(file, kRecordSaved));
    StrSlice now = KeyFromRecord(file, k, RecordText(file, kRecordCurrent));
    if (!was.ok() || !now.ok()) return CodeOr(StrErr(was), StrErr(now));
    if (StrEq(was, now)) continue;
    if (!RemoveEntry(m, k, r, k == current ? m->position : m->count)) return kErrInternal;
    KeyColumn& c = m->keys[k - 1];
    std::memcpy(ValueSlot(m, &c, r), now.text,
                std::min<size_t>(now.len, c.shape.width));
    const uint32_t at = InsertEntry(file, m, k, r);
    if (k == current) m->position = at;
    m->dirty = true;
  }
  return kOk;
}

uint32_t CurrentRecordNumber(uint8_t file, uint16_t list) { return RecordAtPosition(Loaded(file), list); }

void IndexDataStreamSet(uint8_t file, uint16_t data_stream) {
  if (IndexMem* m = Mem(file)) m->data = data_stream;
}

uint16_t IndexDataStream(uint8_t file) {
  const IndexMem* m = Mem(file);
  return m == nullptr ? kStreamFail : m->data;
}

IndexPos IndexPosition(uint8_t file, uint16_t list, uint32_t newPosition) {
  IndexPos out;
  IndexMem* m = Loaded(file);
  if (m == nullptr) return out;
  if (newPosition != kKeepPosition) m->position = newPosition;
  out.position = m->position;
  out.count = m->count;
  out.freeCount = static_cast<uint32_t>(m->freeList.size());
  out.record = RecordAtPosition(m, list);
  return out;
}

IndexInfo IndexInfoOf(uint8_t file) {
  IndexInfo info;
  IndexMem* m = Mem(file);
  if (m == nullptr) return info;
  info.loaded = m->loaded;
  info.dirty = m->dirty;
  info.count = m->count;
  info.freeCount = static_cast<uint32_t>(m->freeList.size());
  info.position = m->position;
  info.damaged = m->damaged;
  return info;
}

void IndexReplace(uint8_t file, std::vector<std::vector<uint32_t>> lists) {
  IndexMem* m = Loaded(file);
  assert(m != nullptr && lists.size() == m->keys.size() + 1);
  const uint32_t n = m->keys.empty() ? 0 : static_cast<uint32_t>(lists[1].size());
  StartLists(file, m);   // the values are read again when next needed
  m->count = n;
  m->freeList = std::move(lists[0]);
  for (uint16_t k = 1; k <= m->keys.size(); k++) {
    assert(lists[k].size() == n);
    m->keys[k - 1].order.Assign(lists[k]);
  }
  if (m->position >= n) m->position = 0;
  m->damaged = false;
  m->dirty = true;
}

std::vector<uint32_t> IndexEntries(uint8_t file, uint16_t list) {
  IndexMem* m = Loaded(file);
  if (m == nullptr || list > m->keys.size()) return {};
  if (list == 0) return m->freeList;
  return m->keys[list - 1].order.Entries();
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
  if (path.ok()) IgnoreResult(DeleteFile(path));
}

}  // namespace gestor
