// The device's record store: data and index files.
#include "data/fd_store.h"

#include <algorithm>
#include <string>

#include "base/streams.h"
#include "data/data_env.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/index_repair.h"
#include "data/record_buffer.h"
#include "data/reorganise.h"
#include "expr/variables.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// What a control block does not say about a file open on the device.
struct FileExtra {
  std::string data_path;           // the data file as opened (temporary mode: its name)
  uint32_t loaded = kNoRecord;     // record number whose image is in the buffer
  bool lock_held = false;
  bool temporary = false;          // nobody else knows the name: deleted by the close
};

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
  uint32_t RecordNumber(uint8_t file) override {
    return FileHasIndex(file) ? CurrentRecordNumber(file, CurrentKey(file)) : kNoRecord;
  }
  FilePlace Tell(uint8_t file) override;
  void Seek(uint8_t file, const FilePlace& place) override;
  bool KeyTaken(uint8_t file, uint16_t key, StrSlice value) override;
  uint32_t Count(uint8_t file) override;
  ErrCode Reorganise(uint8_t file) override { return gestor::Reorganise(file, nullptr); }
  void Unlock(uint8_t file) override { LockDelete(file); }
};

struct FdState {
  FdStore store;
  FileExtra extra[kMaxFiles + 1];
};

FdState g_fd;

// The file is closed: its block and what the store kept go back to a
// closed file's.
void Forget(uint8_t file) {
  DataFileCtrlReset(file);
  g_fd.extra[file] = FileExtra{};
}

void SetStatus(uint8_t file, uint16_t status) { FileCtrl(file)->words[kCtrlStatus] = status; }

// The record at the position is the one whose image the buffer holds.
bool OnLoadedRecord(uint8_t file) {
  const uint32_t r = CurrentRecordNumber(file, CurrentKey(file));
  return r != kNoRecord && r == g_fd.extra[file].loaded;
}

}  // namespace

RecordStore& FdRecordStore() { return g_fd.store; }

ErrCode FdStore::Open(uint8_t file, uint8_t mode) {
  ErrCode rc = kOk;
  const bool lock = (mode & kOpenLocked) != 0 && !TemporaryMode();
  if (lock && LockExists(file)) {
    StackFrame frame;
    return ErrFail(kModDataFile, kErrPermission, LockPath(file));
  }
  if (FileIsOpen(file) || FileOpenMode(file) != 0) {
    const ErrCode closed = FileClose(file);
    if (closed != kOk) return closed;
  }
  Forget(file);
  FileExtra& extra = g_fd.extra[file];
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
    Forget(file);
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
    Forget(file);
    return ErrFail(kModDataFile, rc, path);
  }
  FileCtrl(file)->words[kCtrlStream] = slot;
  extra.data_path = path.str();
  extra.temporary = TemporaryMode();
  if ((mode & kOpenNoIndex) == 0) {
    rc = IndexOpen(file, slot, extra.temporary);
    IndexRepair repair;
    if (rc == kOk && !extra.temporary) rc = IndexCheckOnOpen(file, (mode & kOpenReadOnly) == 0, &repair);
    if (rc != kOk) {
      if (rc != 0xFFFF) IgnoreResult(IndexClose(file));
      IgnoreResult(StreamClose(slot));
      if (extra.lock_held) LockDelete(file);
      Forget(file);
      return rc == 0xFFFF ? kErrFileNotFound : rc;
    }
  }
  return kOk;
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
  if (FileHasIndex(file)) {
    const ErrCode index = IndexClose(file);
    if (rc == kOk && index == kOk && synced == kOk && !g_fd.extra[file].temporary) IndexStaleClear(file);
    rc = CodeOr(rc, index);
  }
  if (g_fd.extra[file].lock_held) LockDelete(file);
  if (g_fd.extra[file].temporary) IgnoreResult(DeleteFile(StrOf(g_fd.extra[file].data_path)));
  Forget(file);
  return rc;
}

ErrCode FdStore::Flush(uint8_t file, ErrCode error) {
  const uint8_t mode = FileOpenMode(file);
  const uint16_t old = DataFileStream(file);
  ErrCode synced = StreamSync(old);
  synced = CodeOr(synced, StreamClose(old));
  const uint16_t flags = (mode & kOpenReadOnly) != 0 ? kStreamCreate | kStreamReadOnly : kStreamCreate;
  const uint16_t slot = StreamOpen(StrOf(g_fd.extra[file].data_path), flags);
  FileCtrl(file)->words[kCtrlStream] = slot;
  if (FileHasIndex(file)) IndexDataStreamSet(file, slot);
  ErrCode index = FileHasIndex(file) ? IndexSync(file) : kOk;
  if (FileHasIndex(file) && index == kOk && synced == kOk && slot != kStreamFail && !g_fd.extra[file].temporary) {
    IndexStaleClear(file);
  }
  if (error != kOk) return error;
  if (slot == kStreamFail || ((mode & kOpenReadOnly) == 0 && synced != kOk)) return kErrFileIo;
  return index;
}

ErrCode FdStore::Move(uint8_t file, uint16_t code) {
  ErrCode rc = kOk;
  uint16_t status = kStatusCleared;
  IndexHit hit;
  if ((code & kActClear) == 0) {
    if (FileHasIndex(file)) hit = IndexMove(file, CurrentKey(file), ActionDirection(code));
    status = hit.status;
  }
  if (status == kStatusFound || (status == kStatusBefore && (code & kActReadBefore) != 0)) {
    rc = ReadRecord(file, hit.record, 3);
  } else {
    rc = ClearRecord(file, 0);
    g_fd.extra[file].loaded = kNoRecord;
  }
  SetStatus(file, status);
  return rc != kOk ? rc : ErrCode{status};
}

ErrCode FdStore::Find(uint8_t file, uint16_t key, StrSlice value, uint16_t flags) {
  ErrCode rc = kOk;
  // The value may live in the record buffer, which the read below replaces.
  std::string wanted = value.ok() ? value.str() : std::string();
  IndexHit hit = IndexSearch(file, key, StrOf(wanted), MatchRule::kFirst);
  if (hit.status == kStatusFound || (hit.status == kStatusBefore && (flags & kFindReadNext) != 0)) {
    rc = ReadRecord(file, hit.record, 3);
  } else if ((flags & kFindSeed) != 0) {
    rc = SeedFromKey(file, key, StrOf(wanted), flags);
    g_fd.extra[file].loaded = kNoRecord;
  }
  SetStatus(file, hit.status);
  return rc != kOk ? rc : ErrCode{hit.status};
}

ErrCode FdStore::Insert(uint8_t file) {
  ErrCode rc = kOk;
  if (!FileHasIndex(file) || !RecordBufferReady(file)) return kErrFileNotInit;
  const uint16_t key = CurrentKey(file);
  uint32_t record = 0;
  bool reused = false;
  rc = IndexAdd(file, key, &record, &reused);
  if (rc != kOk) return rc;
  rc = WriteRecord(file, record);
  if (rc != kOk) {
    IndexUndoAdd(file, record, reused);
    return rc;
  }
  g_fd.extra[file].loaded = record;
  SetStatus(file, kStatusFound);
  const bool check = FieldNumber(file, kLineField) == kNoField && (SysVarGet(kSysUpStat) & 64) == 0 &&
                     key >= 1 && key <= KeyCount(file);
  if (!check) return kOk;
  // The first record with the new key: the new one, or an older duplicate.
  IndexPos here = IndexPosition(file, key, kKeepPosition);
  IndexHit first;
  {
    StackFrame frame;
    first = IndexSearch(file, key, CurrentKeyValue(file, key), MatchRule::kFirst);
  }
  IndexPosition(file, key, here.position);   // stay on the new record
  return first.status == kStatusFound && first.record != record ? kInsertDuplicate : kOk;
}

ErrCode FdStore::Update(uint8_t file) {
  ErrCode rc = kOk;
  if (!FileHasIndex(file)) return kErrFileNotInit;
  if (!RecordChanged(file)) return kOk;
  if (!OnLoadedRecord(file)) return kErrNoData;
  rc = WriteRecord(file, CurrentRecordNumber(file, CurrentKey(file)));
  if (rc != kOk) return rc;
  return IndexRekey(file, CurrentKey(file));
}

ErrCode FdStore::Delete(uint8_t file, uint16_t flags) {
  ErrCode rc = kOk;
  if (!FileHasIndex(file)) return kErrFileNotInit;
  if (!OnLoadedRecord(file)) return kErrNoData;
  const uint16_t key = CurrentKey(file);
  std::string value;
  {
    StackFrame frame;
    value = KeyFromRecord(file, key, RecordText(file, kRecordSaved)).str();
  }
  uint32_t record = 0;
  rc = IndexRemove(file, key, &record);
  if (rc != kOk) return rc;
  g_fd.extra[file].loaded = kNoRecord;
  RecordData(file, kRecordCurrent)[0] = kDeletedMark;
  rc = WriteRecord(file, record);
  if (rc != kOk) return rc;
  if ((flags & kFindReadNext) == 0) return kOk;
  ErrCode found = FileFind(file, key, StrOf(value), flags);
  return IsError(found) ? found : kOk;
}

ErrCode FdStore::Read(uint8_t file, uint32_t number, uint8_t target) {
  if (!RecordBufferReady(file)) return kErrFileNotInit;
  const uint16_t len = RecordLength(file);
  const uint64_t at = static_cast<uint64_t>(number) * len;
  std::string bytes(len, ' ');
  if (!FileIsOpen(file) || (len > 0 && StreamRead(DataFileStream(file), at, len, bytes.data(), len) != len)) {
    return kErrRead;
  }
  IgnoreResult(SetRecordText(file, target == kRecordSaved ? kRecordSaved : kRecordCurrent, StrOf(bytes)));
  if (target == 3) IgnoreResult(SaveRecord(file));
  if (target != kRecordSaved) g_fd.extra[file].loaded = number;
  return kOk;
}

ErrCode FdStore::Write(uint8_t file, uint32_t number) {
  ErrCode rc = kOk;
  if (!RecordBufferReady(file)) return kErrFileNotInit;
  const uint16_t len = RecordLength(file);
  const uint64_t at = static_cast<uint64_t>(number) * len;
  // The lists on disk are older than the records from this write on.
  if (FileIsOpen(file) && !g_fd.extra[file].temporary && (rc = IndexStaleMark(file)) != kOk) return rc;
  StrSlice current = RecordText(file, kRecordCurrent);
  if (!FileIsOpen(file) || number >= kMaxRecords || StreamWrite(DataFileStream(file), at, current) != len) {
    StackFrame frame;
    return ErrFail(kModDataFile, kErrWrite, FilePath(file, kPathData));
  }
  return kOk;
}


// A file's place is its index position and the record whose image the
// buffer holds (the row): coming back to both leaves the record shown
// writable, as it was.
FilePlace FdStore::Tell(uint8_t file) {
  FilePlace place;
  if (FileHasIndex(file)) place.position = IndexPosition(file, CurrentKey(file), kKeepPosition).position;
  place.row = g_fd.extra[file].loaded;
  return place;
}

void FdStore::Seek(uint8_t file, const FilePlace& place) {
  if (FileHasIndex(file)) IndexPosition(file, CurrentKey(file), place.position);
  g_fd.extra[file].loaded = place.row >= 0 ? static_cast<uint32_t>(place.row) : kNoRecord;
}

bool FdStore::KeyTaken(uint8_t file, uint16_t key, StrSlice value) {
  return IndexSearch(file, key, value, MatchRule::kFirst).status == kStatusFound;
}

uint32_t FdStore::Count(uint8_t file) {
  if (FileHasIndex(file)) return IndexInfoOf(file).count;
  const uint16_t slot = DataFileStream(file);
  const uint16_t len = RecordLength(file);
  return StreamValid(slot) && len != 0 ? static_cast<uint32_t>(std::min<uint64_t>(StreamSize(slot) / len, kMaxRecords))
                                       : 0;
}

}  // namespace gestor
