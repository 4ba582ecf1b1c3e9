// Data file control blocks and record operations.
#include "data/data_file.h"
#include "expr/variables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/data_env.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/index_repair.h"
#include "data/record_buffer.h"
#include "data/record_store.h"
#include "data/reorganise.h"
#include "data/sql_store.h"
#include "data/sql_link.h"
#include "base/streams.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {


// What a block does not say about an open file.
struct FileExtra {
  std::string data_path;           // the data file as opened (temporary mode: its name)
  uint32_t loaded = kNoRecord;     // record number whose image is in the buffer
  bool lock_held = false;
  bool temporary = false;          // nobody else knows the name: deleted by the close
};

// The device's data and index files.
class FdStore final : public RecordStore {
 public:
  ErrCode Open(uint8_t file, uint8_t mode) override;
  ErrCode Close(uint8_t file) override;
  ErrCode Flush(uint8_t file, ErrCode error) override;
  ErrCode Move(uint8_t file, uint16_t code) override;
  ErrCode Find(uint8_t file, uint16_t key, StrSlice value, uint16_t flags) override;
  ErrCode Insert(uint8_t file) override;
  ErrCode Update(uint8_t file) override;
  ErrCode Delete(uint8_t file, uint16_t flags) override;
  ErrCode Read(uint8_t file, uint32_t number, uint8_t target) override;
  ErrCode Write(uint8_t file, uint32_t number) override;
  uint32_t RecordNumber(uint8_t file) override { return HasIndexOpen(file) ? CurrentRecordNumber(file) : kNoRecord; }
  FilePlace Tell(uint8_t file) override;
  void Seek(uint8_t file, const FilePlace& place) override;
  bool KeyTaken(uint8_t file, uint16_t key, StrSlice value) override;
  uint32_t Count(uint8_t file) override;
  ErrCode Reorganise(uint8_t file) override { return gestor::Reorganise(file, nullptr); }
  void Unlock(uint8_t file) override { LockDelete(file); }

 private:
  static bool HasIndexOpen(uint8_t file);
};

FdStore g_fdStore;

struct DataFileState {
  DataFileCtrl ctrl[kMaxFiles + 1];
  FileExtra extra[kMaxFiles + 1];
  RecordStore* store[kMaxFiles + 1];   // the store of each open file
  std::vector<std::string> sets;   // the open-file set stack
};

DataFileState g_df;

// Resolves and validates a file argument.
ErrCode Resolve(uint8_t* file) {
  *file = CheckFile(*file);
  return CheckFileField(*file, kNoField);
}

bool IsOpen(uint8_t file) {
  return g_df.ctrl[file].words[kCtrlStream] != 0xFFFF || FileOpenMode(file) != 0;
}

RecordStore& StoreOf(uint8_t file) { return *g_df.store[file]; }

// Files open on the database in SQL mode, except the private files of the
// temporary mode.
RecordStore& StoreToOpen() {
  return SqlActive() && !TemporaryMode() ? SqlRecordStore() : g_fdStore;
}

bool HasIndex(uint8_t file) {
  uint8_t mode = FileOpenMode(file);
  return mode != 0 && (mode & kOpenNoIndex) == 0;
}

void SetStatus(uint8_t file, uint16_t status) { g_df.ctrl[file].words[kCtrlStatus] = status; }

// The record at the position is the one whose image the buffer holds.
bool OnLoadedRecord(uint8_t file) {
  uint32_t r = CurrentRecordNumber(file);
  return r != kNoRecord && r == g_df.extra[file].loaded;
}

ErrCode ApplySet(const std::string& set) {
  for (size_t i = FileCount(); i >= 1; i--) {
    uint8_t mode = i <= set.size() ? static_cast<uint8_t>(set[i - 1]) : 0;
    ErrCode rc = mode != 0 ? FileOpen(static_cast<uint8_t>(i), mode) : FileClose(static_cast<uint8_t>(i));
    if (IsError(rc)) return rc;
  }
  return kOk;
}

}  // namespace

void DataFilesInit() {
  for (uint8_t f = 0; f <= kMaxFiles; f++) DataFileCtrlReset(f);
  g_df.sets.clear();
}

ErrCode DataFilesDone() {
  ErrCode rc = kOk;
  for (uint8_t f = 1; f <= FileCount(); f++) {
    if (IsOpen(f)) rc = CodeOr(rc, FileClose(f));
  }
  for (uint8_t f = 0; f <= kMaxFiles; f++) DataFileCtrlReset(f);
  std::vector<std::string>().swap(g_df.sets);
  return rc;
}

DataFileCtrl* FileCtrl(uint8_t file) {
  if (file == 0 || file > FileCount()) {
    DataAssert(0, "DataFileCtrl");
    return nullptr;
  }
  return &g_df.ctrl[file];
}

void DataFileCtrlReset(uint8_t file) {
  if (file > kMaxFiles) return;
  DataFileCtrl& c = g_df.ctrl[file];
  for (uint16_t& w : c.words) w = 0;
  c.words[kCtrlKey] = 1;
  c.words[kCtrlStatus] = kStatusEnd;
  c.words[kCtrlStream] = 0xFFFF;
  c.words[3] = 0xFFFF;
  c.words[4] = 0xFFFF;
  c.words[kCtrlRelup] = 0xFFFF;
  g_df.extra[file] = FileExtra{};
  g_df.store[file] = &g_fdStore;
}

uint8_t FileOpenMode(uint8_t file) {
  if (file == 0 || file > kMaxFiles) return 0;
  return static_cast<uint8_t>(g_df.ctrl[file].words[kCtrlMode] & 0xFF);
}

uint16_t DataFileStream(uint8_t file) {
  if (file == 0 || file > kMaxFiles) return 0xFFFF;
  return g_df.ctrl[file].words[kCtrlStream];
}

bool TemporaryMode() { return (SysVarGet(kSysUpStat) & 2) != 0; }

MoveDir ActionDirection(uint16_t code) {
  switch (code & kActDirection) {
    case 0x24: return MoveDir::kFirst;
    case 0x20: return MoveDir::kLast;
    case 0x10: return MoveDir::kNext;
    case 0x14: return MoveDir::kPrevious;
    default: return MoveDir::kStay;
  }
}

ErrCode FileOpen(uint8_t file, uint8_t mode) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  if ((mode & kOpenCurrent) != 0) SetCurrentFile(file);
  if (mode == FileOpenMode(file)) return kOk;
  IgnoreResult(InitRecordBuffer(file));
  RecordStore& store = StoreToOpen();
  rc = store.Open(file, mode);
  if (rc != kOk) return rc;
  g_df.store[file] = &store;
  g_df.ctrl[file].words[kCtrlMode] = mode;
  ErrCode moved = FileMove(file, kActTop);
  return IsError(moved) ? moved : kOk;
}

ErrCode FdStore::Open(uint8_t file, uint8_t mode) {
  ErrCode rc = kOk;
  const bool lock = (mode & kOpenLocked) != 0 && !TemporaryMode();
  if (lock && LockExists(file)) {
    StackFrame frame;
    return ErrFail(kModDataFile, kErrPermission, LockPath(file));
  }
  if (IsOpen(file) || FileOpenMode(file) != 0) {
    const ErrCode closed = FileClose(file);
    if (closed != kOk) return closed;
  }
  DataFileCtrlReset(file);
  FileExtra& extra = g_df.extra[file];
  if (lock) extra.lock_held = LockCreate(file) == kOk;

  StackFrame frame;
  StrSlice path = FilePath(file, TemporaryMode() ? kPathTemp : kPathData);
  const uint16_t flags = (mode & kOpenReadOnly) != 0 ? kStreamCreate | kStreamReadOnly : kStreamCreate;
  uint16_t slot = path.ok() ? StreamOpen(path, flags) : kStreamFail;
  if (slot == kStreamFail && path.ok() && (mode & kOpenReadOnly) != 0) {
    uint16_t made = StreamOpen(path, kStreamCreate);   // a read-only open creates a missing file
    IgnoreResult(StreamClose(made));
    slot = StreamOpen(path, flags);
  }
  if (slot == kStreamFail) {
    if (extra.lock_held) LockDelete(file);
    DataFileCtrlReset(file);
    // The stream layer has noted the file's name; the code is the one the
    // catalogue names (a missing folder or file), not a bare failure.
    return path.ok() ? kErrFileNotFound : StrErr(path);
  }
  // A file with more records than the index can number is refused before
  // anything reads, cuts or lists it.
  uint64_t size = 0;
  const uint16_t len = RecordLength(file);
  rc = StreamLength(slot, &size);
  if (rc == kOk && len != 0 && size / len > kMaxRecords) rc = kErrDataOutBound;
  if (rc != kOk) {
    IgnoreResult(StreamClose(slot));   // nothing was written through it
    if (extra.lock_held) LockDelete(file);
    DataFileCtrlReset(file);
    return ErrFail(kModDataFile, rc, path);
  }
  g_df.ctrl[file].words[kCtrlStream] = slot;
  extra.data_path = path.str();
  extra.temporary = TemporaryMode();
  if ((mode & kOpenNoIndex) == 0) {
    rc = IndexOpen(file);
    IndexRepair repair;
    if (rc == kOk && !extra.temporary) rc = IndexCheckOnOpen(file, (mode & kOpenReadOnly) == 0, &repair);
    if (rc != kOk) {
      if (rc != 0xFFFF) IgnoreResult(IndexClose(file));
      IgnoreResult(StreamClose(slot));
      if (extra.lock_held) LockDelete(file);
      DataFileCtrlReset(file);
      return rc == 0xFFFF ? kErrFileNotFound : rc;
    }
  }
  return kOk;
}

ErrCode FileClose(uint8_t file) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Close(file);
}

ErrCode FdStore::Close(uint8_t file) {
  ErrCode rc = kOk;
  const uint16_t slot = DataFileStream(file);
  ErrCode synced = kOk;
  if (slot != 0xFFFF) {
    // A failed write at close is reported like one at any other time.
    synced = StreamSync(slot);
    const ErrCode closed = StreamClose(slot);
    if ((FileOpenMode(file) & kOpenReadOnly) == 0 && (synced != kOk || closed != kOk)) {
      StackFrame frame;
      rc = ErrFail(kModDataFile, kErrDiskIo, FilePath(file, kPathData));
    }
  }
  if (HasIndex(file)) {
    const ErrCode index = IndexClose(file);
    if (rc == kOk && index == kOk && synced == kOk && !g_df.extra[file].temporary) IndexStaleClear(file);
    rc = CodeOr(rc, index);
  }
  if (g_df.extra[file].lock_held) LockDelete(file);
  if (g_df.extra[file].temporary) IgnoreResult(DeleteFile(StrOf(g_df.extra[file].data_path)));
  DataFileCtrlReset(file);
  return rc;
}

ErrCode FileFlush(uint8_t file, ErrCode error) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return CodeOr(error, rc);
  if (!IsOpen(file)) return error;
  return StoreOf(file).Flush(file, error);
}

ErrCode FdStore::Flush(uint8_t file, ErrCode error) {
  const uint8_t mode = FileOpenMode(file);
  const uint16_t old = DataFileStream(file);
  ErrCode synced = StreamSync(old);
  synced = CodeOr(synced, StreamClose(old));
  const uint16_t flags = (mode & kOpenReadOnly) != 0 ? kStreamCreate | kStreamReadOnly : kStreamCreate;
  const uint16_t slot = StreamOpen(StrOf(g_df.extra[file].data_path), flags);
  g_df.ctrl[file].words[kCtrlStream] = slot;
  ErrCode index = HasIndex(file) ? IndexSync(file) : kOk;
  if (HasIndex(file) && index == kOk && synced == kOk && slot != kStreamFail && !g_df.extra[file].temporary) {
    IndexStaleClear(file);
  }
  if (error != kOk) return error;
  if (slot == kStreamFail || ((mode & kOpenReadOnly) == 0 && synced != kOk)) return kErrFileIo;
  return index;
}

ErrCode FileMove(uint8_t file, uint16_t code) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Move(file, code);
}

ErrCode FdStore::Move(uint8_t file, uint16_t code) {
  ErrCode rc = kOk;
  uint16_t status = kStatusCleared;
  IndexHit hit;
  if ((code & kActClear) == 0) {
    if (HasIndex(file)) hit = IndexMove(file, ActionDirection(code));
    status = hit.status;
  }
  if (status == kStatusFound || (status == kStatusBefore && (code & kActReadBefore) != 0)) {
    rc = ReadRecord(file, hit.record, 3);
  } else {
    rc = ClearRecord(file, 0);
    g_df.extra[file].loaded = kNoRecord;
  }
  SetStatus(file, status);
  return rc != kOk ? rc : ErrCode{status};
}

ErrCode FileFind(uint8_t file, uint16_t key, StrSlice value, uint16_t flags) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  if (!HasIndex(file)) return kErrFileNotInit;
  if (key == 0xFFFF) key = CurrentKey(file);
  if (key == 0 || key > KeyCount(file)) {
    StackFrame frame;
    return ErrFail(kModDataFile, kErrDataOutBound,
                    StrFormat(40, "(File:%u, Key:%u)", static_cast<unsigned>(file), static_cast<unsigned>(key)));
  }
  SelectKey(file, key);
  return StoreOf(file).Find(file, key, value, flags);
}

ErrCode FdStore::Find(uint8_t file, uint16_t key, StrSlice value, uint16_t flags) {
  ErrCode rc = kOk;
  // The value may live in the record buffer, which the read below replaces.
  std::string wanted = value.ok() ? value.str() : std::string();
  IndexHit hit = IndexSearch(file, key, StrOf(wanted), MatchRule::kFirst);
  if (hit.status == kStatusFound || (hit.status == kStatusBefore && (flags & kFindReadNext) != 0)) {
    rc = ReadRecord(file, hit.record, 3);
  } else if ((flags & kFindSeed) != 0) {
    rc = SeedFromKey(file, StrOf(wanted), flags);
    g_df.extra[file].loaded = kNoRecord;
  }
  SetStatus(file, hit.status);
  return rc != kOk ? rc : ErrCode{hit.status};
}

ErrCode FileInsert(uint8_t file) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Insert(file);
}

ErrCode FdStore::Insert(uint8_t file) {
  ErrCode rc = kOk;
  if (!HasIndex(file) || !RecordBufferReady(file)) return kErrFileNotInit;
  const uint16_t key = CurrentKey(file);
  uint32_t record = 0;
  bool reused = false;
  rc = IndexAdd(file, &record, &reused);
  if (rc != kOk) return rc;
  rc = WriteRecord(file, record);
  if (rc != kOk) {
    IndexUndoAdd(file, record, reused);
    return rc;
  }
  g_df.extra[file].loaded = record;
  SetStatus(file, kStatusFound);
  const bool check = FieldNumber(file, kLineField) == kNoField && (SysVarGet(kSysUpStat) & 64) == 0 &&
                     key >= 1 && key <= KeyCount(file);
  if (!check) return kOk;
  // The first record with the new key: the new one, or an older duplicate.
  IndexPos here = IndexPosition(file, kKeepPosition);
  IndexHit first;
  {
    StackFrame frame;
    first = IndexSearch(file, key, CurrentKeyValue(file, key), MatchRule::kFirst);
  }
  IndexPosition(file, here.position);   // stay on the new record
  return first.status == kStatusFound && first.record != record ? kInsertDuplicate : kOk;
}

ErrCode FileUpdate(uint8_t file) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Update(file);
}

ErrCode FdStore::Update(uint8_t file) {
  ErrCode rc = kOk;
  if (!HasIndex(file)) return kErrFileNotInit;
  if (!RecordChanged(file)) return kOk;
  if (!OnLoadedRecord(file)) return kErrNoData;
  rc = WriteRecord(file, CurrentRecordNumber(file));
  if (rc != kOk) return rc;
  return IndexRekey(file);
}

ErrCode FileDelete(uint8_t file, uint16_t flags) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Delete(file, flags);
}

ErrCode FdStore::Delete(uint8_t file, uint16_t flags) {
  ErrCode rc = kOk;
  if (!HasIndex(file)) return kErrFileNotInit;
  if (!OnLoadedRecord(file)) return kErrNoData;
  const uint16_t key = CurrentKey(file);
  std::string value;
  {
    StackFrame frame;
    value = KeyFromRecord(file, key, RecordText(file, kRecordSaved)).str();
  }
  uint32_t record = 0;
  rc = IndexRemove(file, &record);
  if (rc != kOk) return rc;
  g_df.extra[file].loaded = kNoRecord;
  RecordData(file, kRecordCurrent)[0] = kDeletedMark;
  rc = WriteRecord(file, record);
  if (rc != kOk) return rc;
  if ((flags & kFindReadNext) == 0) return kOk;
  ErrCode found = FileFind(file, key, StrOf(value), flags);
  return IsError(found) ? found : kOk;
}

ErrCode ReadRecord(uint8_t file, uint32_t number, uint8_t target) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Read(file, number, target);
}

ErrCode FdStore::Read(uint8_t file, uint32_t number, uint8_t target) {
  if (!RecordBufferReady(file)) return kErrFileNotInit;
  const uint16_t len = RecordLength(file);
  const uint64_t at = static_cast<uint64_t>(number) * len;
  std::string bytes(len, ' ');
  if (!IsOpen(file) || (len > 0 && StreamRead(DataFileStream(file), at, len, bytes.data(), len) != len)) {
    return kErrRead;
  }
  IgnoreResult(SetRecordText(file, target == kRecordSaved ? kRecordSaved : kRecordCurrent, StrOf(bytes)));
  if (target == 3) IgnoreResult(SaveRecord(file));
  if (target != kRecordSaved) g_df.extra[file].loaded = number;
  return kOk;
}

ErrCode WriteRecord(uint8_t file, uint32_t number) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  return StoreOf(file).Write(file, number);
}

ErrCode FdStore::Write(uint8_t file, uint32_t number) {
  ErrCode rc = kOk;
  if (!RecordBufferReady(file)) return kErrFileNotInit;
  const uint16_t len = RecordLength(file);
  const uint64_t at = static_cast<uint64_t>(number) * len;
  // The lists on disk are older than the records from this write on.
  if (IsOpen(file) && !g_df.extra[file].temporary && (rc = IndexStaleMark(file)) != kOk) return rc;
  StrSlice current = RecordText(file, kRecordCurrent);
  if (!IsOpen(file) || number >= kMaxRecords || StreamWrite(DataFileStream(file), at, current) != len) {
    StackFrame frame;
    return ErrFail(kModDataFile, kErrWrite, FilePath(file, kPathData));
  }
  return kOk;
}

ErrCode OpenFileSet(StrSlice text) {
  if (!text.ok()) return StrErr(text);
  if (StrEq(text, "RESTORE")) {
    if (g_df.sets.empty()) return ErrFail(kModDataFile, kErrInternal, "RESTORE");
    g_df.sets.pop_back();
    return ApplySet(g_df.sets.empty() ? std::string() : g_df.sets.back());
  }
  std::string set(FileCount(), '\0');
  const uint16_t n = ListCount(text, ',');
  ListWalker walk(text, ',');
  for (uint16_t i = 1; i <= n; i++) {
    StackFrame frame;
    StrSlice element = walk.Next();
    StrSlice name = StrTrimBlanks(ListItem(element, ';', 1), kTrimBoth);
    StrSlice modeText = ListItem(element, ';', 2);
    uint8_t file = FileNumber(name);
    if (file == 0 || file > FileCount()) return ErrFail(kModDataFile, kErrFileOpen, element);
    uint8_t mode = modeText.len > 0 ? static_cast<uint8_t>(StrToInt(modeText)) : (i < n ? kOpenReadOnly : 0);
    if (i == n) mode |= kOpenCurrent;
    set[file - 1] = static_cast<char>(mode);
  }
  g_df.sets.push_back(set);
  return ApplySet(set);
}

uint16_t OpenFileSetDepth() { return static_cast<uint16_t>(g_df.sets.size()); }

uint16_t CurrentKey(uint8_t file) {
  file = CheckFile(file);
  if (file == 0 || file > FileCount()) return 0xFFFF;
  return g_df.ctrl[file].words[kCtrlKey];
}

uint16_t SelectKey(uint8_t file, uint16_t key) {
  file = CheckFile(file);
  if (file == 0 || file > FileCount()) return 0xFFFF;
  uint16_t& word = g_df.ctrl[file].words[kCtrlKey];
  if (key == 0xFFFF) key = word;
  if (key == 0) key = 1;
  word = key;
  return key;
}

uint16_t LastStatus(uint8_t file) {
  file = CheckFile(file);
  if (file == 0 || file > FileCount()) return kStatusEnd;
  return g_df.ctrl[file].words[kCtrlStatus];
}



uint32_t FileRecordNumber(uint8_t file) {
  if (Resolve(&file) != kOk) return kNoRecord;
  return StoreOf(file).RecordNumber(file);
}

FilePlace FileTell(uint8_t file) {
  if (Resolve(&file) != kOk) return FilePlace{};
  return StoreOf(file).Tell(file);
}

void FileSeek(uint8_t file, const FilePlace& place) {
  if (Resolve(&file) != kOk) return;
  StoreOf(file).Seek(file, place);
}

bool FileKeyTaken(uint8_t file, uint16_t key, StrSlice value) {
  if (Resolve(&file) != kOk || !HasIndex(file) || key == 0 || key > KeyCount(file)) return false;
  std::string wanted = value.ok() ? value.str() : std::string();
  return StoreOf(file).KeyTaken(file, key, StrOf(wanted));
}

uint32_t FileRecordCount(uint8_t file) {
  if (Resolve(&file) != kOk || !IsOpen(file)) return 0;
  return StoreOf(file).Count(file);
}

ErrCode FileReorganise(uint8_t file) {
  ErrCode rc = Resolve(&file);
  if (rc != kOk) return rc;
  if (IsOpen(file) && (rc = FileClose(file)) != kOk) return rc;
  return StoreToOpen().Reorganise(file);
}

void FileUnlock(uint8_t file) {
  if (Resolve(&file) != kOk) return;
  StoreToOpen().Unlock(file);
}

bool FileChangedElsewhere(uint8_t file) { return Resolve(&file) == kOk && IsOpen(file) && StoreOf(file).ChangedElsewhere(file); }

ErrCode FileWorkBegin() { return SqlBegin(); }

ErrCode FileWorkEnd(ErrCode result) { return SqlEnd(result); }

bool FdStore::HasIndexOpen(uint8_t file) { return HasIndex(file); }

// A file's place is its index position and the record whose image the
// buffer holds (the row): coming back to both leaves the record shown
// writable, as it was.
FilePlace FdStore::Tell(uint8_t file) {
  FilePlace place;
  if (HasIndex(file)) place.position = IndexPosition(file, kKeepPosition).position;
  place.row = g_df.extra[file].loaded;
  return place;
}

void FdStore::Seek(uint8_t file, const FilePlace& place) {
  if (HasIndex(file)) IndexPosition(file, place.position);
  g_df.extra[file].loaded = place.row >= 0 ? static_cast<uint32_t>(place.row) : kNoRecord;
}

bool FdStore::KeyTaken(uint8_t file, uint16_t key, StrSlice value) {
  return IndexSearch(file, key, value, MatchRule::kFirst).status == kStatusFound;
}

uint32_t FdStore::Count(uint8_t file) {
  if (HasIndex(file)) return IndexInfoOf(file).count;
  const uint16_t slot = DataFileStream(file);
  const uint16_t len = RecordLength(file);
  return StreamValid(slot) && len != 0 ? static_cast<uint32_t>(std::min<uint64_t>(StreamSize(slot) / len, kMaxRecords))
                                       : 0;
}

}  // namespace gestor
